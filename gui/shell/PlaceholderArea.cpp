/*
 * Draws a translucent box with a dashed frame and a centred label; paint hands its bounds to the
 * static painter, which other code can also call with its own Graphics and area.
 */
#include "gui/shell/PlaceholderArea.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
PlaceholderArea::PlaceholderArea (zuCustomLookAndFeel& lf, juce::String areaName)
    : name (std::move (areaName)), lookAndFeel (lf)
{
    // Neither this component nor its children take clicks, so the mouse reaches whatever lies
    // behind.
    setInterceptsMouseClicks (false, false);
}

void PlaceholderArea::paint (juce::Graphics& g)
{
    paintPlaceholder (g, getLocalBounds(), name, lookAndFeel);
}

void PlaceholderArea::paintPlaceholder (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name, zuCustomLookAndFeel& lf)
{
    if (area.isEmpty())
        return;

    // The half-pixel inset keeps the one-pixel stroke inside the area: a width of 100 gives a line
    // centred on 0.5 and 99.5.
    const auto outline = area.toFloat().reduced (0.5f);
    g.setColour (lf.groupBkgColour.withAlpha (0.35f));
    g.fillRect (outline);

    // Dashed, so that an empty place never passes for a finished panel.
    const float dashes[] = { 6.0f, 4.0f };
    juce::Path frame;
    frame.addRectangle (outline);
    juce::Path dashed;
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
    g.setColour (lf.outlineColour);
    g.fillPath (dashed);

    g.setColour (lf.textColour.withAlpha (0.7f));
    g.setFont (lf.getDefaultFont());
    g.drawFittedText (name + " (not available yet)", area.reduced (4), juce::Justification::centred, 2);
}
} // namespace zu::gui
