/*
 * Trims the stock selector to a plain background, colour space and sliders, and listens to its own
 * resizes to widen the sliders once the base class has laid them out.
 */
#include "gui/theme/CompactColourSelector.h"

namespace zu::gui
{
CompactColourSelector::CompactColourSelector()
    : juce::ColourSelector (juce::ColourSelector::showColourspace | juce::ColourSelector::showSliders, 4, 4)
{
    addComponentListener (this);
}

CompactColourSelector::~CompactColourSelector()
{
    removeComponentListener (this);
}

void CompactColourSelector::paint (juce::Graphics& g)
{
    // No slider captions: the colour space and the sliders say enough.
    g.fillAll (findColour (juce::ColourSelector::backgroundColourId));
}

void CompactColourSelector::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    // At 290 wide the sliders become 282 wide with 4 free on either side; their rows stay where
    // the base class put them.
    for (auto* child : getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            slider->setBounds (4, slider->getY(), getWidth() - 8, slider->getHeight());
}
} // namespace zu::gui
