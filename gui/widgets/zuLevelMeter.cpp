/*
 * Smooths the incoming level, maps it to a bar height and repaints only when the picture would
 * differ. The release advances once per setLevel call, so its speed depends on how often the
 * caller feeds the meter.
 */
#include "gui/widgets/zuLevelMeter.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>

namespace zu
{
void zuLevelMeter::setLevel (float dB)
{
    // A NaN would stick in the smoothed level and freeze the meter for good.
    if (std::isnan (dB))
        return;

    // From 0 dB, an input of -60 gives -9, then -16.65.
    level = dB > level ? dB : level + (dB - level) * releaseCoefficient;

    // 0 dB maps to 60 / 66, about 0.91 of the height.
    const auto n = juce::jlimit (0.0f, 1.0f, (level - minimum) / (maximum - minimum));
    // Judged on the smoothed level, so red outlasts the peak: from 6 dB with input at -10 the
    // level goes 3.6, 1.56, -0.17 and clears on the third call.
    const auto nowClipping = level > 0.0f;
    const auto height = static_cast<float> (getHeight());
    // Compared in whole pixels, before the old values are overwritten: at height 100, 0.501 and
    // 0.508 both give 50.
    const auto changed = static_cast<int> (height * n) != static_cast<int> (height * normalisedLevel)
                         || nowClipping != clip;

    normalisedLevel = n;
    clip = nowClipping;
    if (changed)
        repaint();
}

void zuLevelMeter::paint (juce::Graphics& g)
{
    auto* custom = dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
    const auto background = custom != nullptr ? custom->meterBkgColour : juce::Colour (0xFF333333);
    const auto fill = custom != nullptr ? custom->fillColour : juce::Colour (0xFF00CC88);

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (bounds, 1.0f);

    if (normalisedLevel > 0.0f)
    {
        const auto h = bounds.getHeight();
        const auto barHeight = juce::jmin (h, normalisedLevel * h);
        g.setColour (clip ? juce::Colour (0xFFFF0000) : fill);
        g.fillRoundedRectangle (bounds.withTop (bounds.getY() + h - barHeight), 1.0f);
    }
}
} // namespace zu
