#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class zuCustomLookAndFeel;

namespace zu::gui
{
// The modulator editor's reset "i" and randomize "rnd" pair for one section. The editor acts on its
// own settings record, so the strip carries no registry: it only reports the two clicks.
class ModulatorSectionStrip : public juce::Component
{
public:
    ModulatorSectionStrip();

    std::function<void()> onReset;
    std::function<void()> onRandomize;

    // Width at the look-and-feel's scale: two small buttons, two gaps and the 40-pixel amount button.
    int getRequiredWidth() const;
    int getRequiredHeight() const;

    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getRandomizeButton() noexcept { return randomizeButton; }

    void resized() override;

private:
    float getScale() const;
    float getSmallButtonSize() const;

    juce::TextButton resetButton { "i" };
    juce::TextButton randomizeButton { "rnd" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSectionStrip)
};
} // namespace zu::gui
