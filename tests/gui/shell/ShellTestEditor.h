#pragma once

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::test
{
// A bare processor editor to host a shell component: the header finds it as its editor, and the
// overlays attach to it, as they do to the real editor.
class ShellTestEditor : public juce::AudioProcessorEditor
{
public:
    explicit ShellTestEditor (ZuEffectAudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        addAndMakeVisible (content);
        setSize (1400, 930);
    }

    void resized() override { content.setBounds (getLocalBounds()); }

    juce::Component content;
};

// Paints a component with its children into an image, as a window would.
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Counts the pixels of an image that differ from the first one.
inline int countNonUniformPixels (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                ++count;
    return count;
}

// A left press at a position of a component, through the component's own mouseDown.
inline void pressAt (juce::Component& component, juce::Point<int> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (source, position.toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position.toFloat(), now, 1, false);
    component.mouseDown (event);
}
} // namespace zu::test
