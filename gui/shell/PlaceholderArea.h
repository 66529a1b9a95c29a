#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class zuCustomLookAndFeel;

namespace zu::gui
{
// A marked empty area that holds the place of a part of the editor whose component is not built
// yet, so that the layout around it can be used and checked already.
class PlaceholderArea : public juce::Component
{
public:
    PlaceholderArea (zuCustomLookAndFeel& lf, juce::String areaName);

    void paint (juce::Graphics&) override;

    static void paintPlaceholder (juce::Graphics&, juce::Rectangle<int> area, const juce::String& name, zuCustomLookAndFeel& lf);

    const juce::String name;

private:
    zuCustomLookAndFeel& lookAndFeel;
};
} // namespace zu::gui
