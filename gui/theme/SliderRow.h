#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zu::gui
{
// One theme number (an alpha value): a label and a horizontal slider reporting every change.
class SliderRow final : public juce::Component
{
public:
    SliderRow (const juce::String& name, float value, float minimum, float maximum, juce::Colour labelTextColour);

    void resized() override;

    std::function<void (float)> onValueChanged;
    float value = 0.0f;

    juce::Slider& getSlider() noexcept { return slider; }
    juce::Label& getLabel() noexcept { return label; }

private:
    const juce::String name;
    const float minimum, maximum;
    juce::Label label;
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
};
} // namespace zu::gui
