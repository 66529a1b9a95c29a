/*
 * Stores readings in a ring buffer and draws them as a curve beside two text labels. showReading
 * writes a sample, advances the index and refits the vertical range, which historyY then uses to
 * place points for paint. resized computes historyArea, on which both painting and repaint
 * requests depend. Sizes follow the custom look-and-feel's scale, or 1 when another look-and-feel
 * is in use.
 */
#include "gui/modulation/ModulationReadout.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace zu::gui
{
namespace
{
    // A history spanning less than this counts as flat, so tiny variations are not stretched to
    // the full chart height.
    constexpr float flatRangeLimit = 0.001f;
    constexpr float flatRange = 0.01f;
} // namespace

ModulationReadout::ModulationReadout()
{
    for (auto* label : { &baseLabel, &modLabel })
    {
        label->setJustificationType (juce::Justification::centredLeft);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
}

void ModulationReadout::setTarget (const juce::String& id)
{
    parameterID = id;
    clearHistory();
}

void ModulationReadout::clearHistory()
{
    // The buffer keeps no fill count: slots not yet written are plotted as zeros.
    modulationHistory.fill (0.0f);
    historyWriteIndex = 0;
}

void ModulationReadout::showReading (const ModulationReading& reading)
{
    // When either is missing the labels keep their previous text, as the reading then carries
    // none.
    if (reading.hasManager && reading.hasParameter)
    {
        baseLabel.setText (reading.baseText, juce::dontSendNotification);
        modLabel.setText (reading.modText, juce::dontSendNotification);
    }
    if (reading.hasManager)
    {
        // The new sample overwrites the oldest one. After the step the index points at the oldest
        // remaining sample, which getHistoryValue relies on: writing slot 255 wraps the index to
        // 0, and age 0 then reads slot 0.
        modulationHistory[(size_t) historyWriteIndex] = reading.normalisedModulation;
        historyWriteIndex = (historyWriteIndex + 1) % historySize;
        updateRange();
    }
    repaint (historyArea);
}

void ModulationReadout::updateRange()
{
    const auto [lowest, highest] = std::minmax_element (modulationHistory.begin(), modulationHistory.end());
    historyMinimum = *lowest;
    historyMaximum = *highest;
    // An all-zero history gets the window -0.01 to 0.01, which puts its line at mid-height.
    if (historyMaximum - historyMinimum < flatRangeLimit)
    {
        historyMinimum = -flatRange;
        historyMaximum = flatRange;
    }
}

zuCustomLookAndFeel* ModulationReadout::getCustomLookAndFeel() const
{
    return dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
}

float ModulationReadout::getScale() const
{
    auto* lf = getCustomLookAndFeel();
    return lf != nullptr ? lf->uiScale : 1.0f;
}

int ModulationReadout::getScaleMargin() const noexcept
{
    // Space kept free at the chart's right for the two range numbers: 28 pixels at scale 1, 42 at
    // scale 1.5.
    return static_cast<int> (28.0f * getScale());
}

float ModulationReadout::historyY (float value) const noexcept
{
    auto span = historyMaximum - historyMinimum;
    if (span < flatRangeLimit)
        span = 0.2f;
    const auto h = static_cast<float> (historyArea.getHeight());
    // Pixel y grows downwards, so the fraction is subtracted from the bottom edge. With a range of
    // -0.1 to 0.1 and a height of 60, the value 0.05 is at 0.75 of the span and lands 15 pixels
    // below the top.
    return static_cast<float> (historyArea.getY()) + h - h * juce::jlimit (0.0f, 1.0f, (value - historyMinimum) / span);
}

const juce::Font& ModulationReadout::getScaleFont (zuCustomLookAndFeel& lf)
{
    const auto height = 9.0f * lf.uiScale;
    // The font is rebuilt only when its height changes; the initial height of -1 forces a build on
    // first use.
    if (height != scaleFontHeight)
    {
        scaleFont = lf.getScaledFont (height);
        scaleFontHeight = height;
    }
    return scaleFont;
}

void ModulationReadout::paint (juce::Graphics& g)
{
    auto* lf = getCustomLookAndFeel();
    if (lf == nullptr || historyArea.isEmpty())
        return;

    const auto area = historyArea.toFloat();
    g.setColour (lf->buttonTrackColour);
    g.fillRect (historyArea);
    if (historyArea.getWidth() <= 3 || historyArea.getHeight() <= 3)
        return;

    const auto m = getScaleMargin();
    const auto curveWidth = area.getWidth() - static_cast<float> (m);
    // Zero outside the range would be clamped to an edge and drawn there as a misleading axis.
    if (historyMinimum <= 0.0f && 0.0f <= historyMaximum)
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        // On whole pixels, so the line stays crisp.
        g.drawHorizontalLine (static_cast<int> (std::floor (historyY (0.0f))), area.getX(), area.getX() + curveWidth);
    }

    juce::Path curve;
    curve.preallocateSpace (3 * historySize);
    for (int i = 0; i < historySize; ++i)
    {
        // The oldest sample is at the left. 256 points have 255 gaps between them, so the newest
        // lands exactly on the curve's right end.
        const juce::Point<float> point (area.getX() + curveWidth / (float) (historySize - 1) * (float) i, historyY (getHistoryValue (i)));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (lf->modulationColour);
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    const auto s = lf->uiScale;
    const auto labelHeight = static_cast<int> (10.0f * s);
    const auto labelX = historyArea.getRight() - m + 2;
    g.setFont (getScaleFont (*lf));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawText (scaleText (historyMaximum), labelX, historyArea.getY() + 2, m - 4, labelHeight, juce::Justification::centredLeft, false);
    g.drawText (scaleText (historyMinimum), labelX, historyArea.getBottom() - labelHeight - 2, m - 4, labelHeight, juce::Justification::centredLeft, false);
}

// Inside the editor's centre row: the two lines beside the centre knob, the chart to their right.
void ModulationReadout::resized()
{
    const auto s = getScale();
    const auto k = [s] (float v)
    { return static_cast<int> (v * s); };
    baseLabel.setBounds (0, k (15.0f), k (80.0f), k (16.0f));
    modLabel.setBounds (0, k (30.0f), k (80.0f), k (16.0f));
    // The floor at zero gives a too narrow component an empty chart area, which paint skips.
    historyArea = { k (85.0f), 0, std::max (0, getWidth() - k (85.0f)), getHeight() };
}

void ModulationReadout::lookAndFeelChanged()
{
    auto* lf = getCustomLookAndFeel();
    if (lf == nullptr)
        return;
    const auto font = lf->getScaledFont (12.0f * lf->uiScale);
    for (auto* label : { &baseLabel, &modLabel })
    {
        label->setFont (font);
        label->setColour (juce::Label::textColourId, lf->textColour.withAlpha (0.7f));
    }
    // The layout depends on the scale, so it is redone even though the bounds have not changed.
    resized();
}
} // namespace zu::gui
