/*
 * Fills an empty panel's area with a translucent background, a dashed border and the component's
 * name, which serves as the visible caption.
 */
#include "gui/shell/PanelPlaceholder.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
PanelPlaceholder::PanelPlaceholder (zuCustomLookAndFeel* lookAndFeelToUse, const juce::String& panelName)
    : lf (lookAndFeelToUse)
{
    setName (panelName);
}

void PanelPlaceholder::paint (juce::Graphics& g)
{
    // The inset leaves room for the outer half of the one-pixel stroke, which the component's edge
    // would otherwise clip.
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (lf->groupBkgColour.withAlpha (0.4f));
    g.fillRect (bounds);

    juce::Path outline;
    outline.addRectangle (bounds);
    const float dashes[] { 6.0f, 4.0f };
    juce::Path dashed;
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (lf->outlineColour);
    g.fillPath (dashed);

    g.setColour (lf->textColour.withAlpha (0.6f));
    g.setFont (lf->getDefaultFont());
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}
} // namespace zu::gui
