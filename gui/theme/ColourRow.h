#pragma once

#include "gui/theme/ColourSelectorPanel.h"

#include <array>
#include <functional>

namespace zu::gui
{
// One theme colour: randomise, restore, invert, a swatch that opens the selector and a screen pick.
// The row knows nothing of the theme; it reports each change it makes through onColourChanged.
class ColourRow final : public juce::Component
{
public:
    ColourRow (const juce::String& name, juce::Colour colour, juce::Colour labelTextColour, zuCustomLookAndFeel* lookAndFeel);
    ~ColourRow() override;

    void updateSwatch();
    void openSelector();

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void (juce::Colour)> onColourChanged;
    juce::Colour colour;
    const juce::Colour initialColour;
    bool randomizable = true;

    // Replaced by tests; launches the screen colour picker.
    std::function<void (std::function<void (juce::Colour)>)> launchPicker;
    juce::Random* random = &juce::Random::getSystemRandom();

    juce::TextButton& getButton (int index) noexcept { return *buttons[static_cast<size_t> (index)]; }
    juce::TextButton& getSwatch() noexcept { return swatch; }
    juce::Label& getLabel() noexcept { return label; }
    juce::CallOutBox* getOpenSelector() const noexcept { return callOut.getComponent(); }

private:
    class ColourChangeListener final : public juce::ChangeListener
    {
    public:
        explicit ColourChangeListener (ColourRow& r)
            : row (r) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

    private:
        ColourRow& row;
    };

    void setAndReport (juce::Colour newColour);
    int markThickness() const;

    const juce::String name;
    juce::Label label;
    juce::TextButton randomButton { "r" }, initialButton { "i" }, invertButton { "inv" }, swatch, pickButton { "+" };
    std::array<juce::TextButton*, 5> buttons { &randomButton, &initialButton, &invertButton, &swatch, &pickButton };
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    ColourChangeListener colourChangeListener { *this };
    juce::Component::SafePointer<juce::CallOutBox> callOut;
};
} // namespace zu::gui
