#pragma once

#include "core/SettingsManager.h"
#include "gui/shell/DesktopServices.h"
#include "gui/theme/ColourRow.h"
#include "gui/theme/SliderRow.h"
#include "gui/widgets/ThemeColours.h"

#include <functional>
#include <memory>
#include <vector>

class zuCustomLookAndFeel;

namespace zu::gui
{
// Edits the process-wide theme record live: one row per theme value, and the bar of file actions.
// Every change goes into the record at once; the expensive re-theme of the whole editor follows at
// most once per 30 ms, so a slider drag does not re-theme the editor on every step.
class ThemeEditorComponent final : public juce::Component, private juce::Timer
{
public:
    explicit ThemeEditorComponent (zuCustomLookAndFeel& lookAndFeel,
                                   SettingsManager& settings = SettingsManager::getInstance(),
                                   DesktopServices& services = DesktopServices::getDefault());
    ~ThemeEditorComponent() override;

    std::function<void()> onThemeChanged;
    std::function<void (const juce::String&)> onDirectoryChanged;

    void applyThemeChange();
    void refreshFromTheme();
    void randomizeAll();
    void invertAll();
    void confirmDeleteTheme();
    void saveThemeAs();
    void loadTheme();
    void openThemeFolder();

    void paint (juce::Graphics&) override;
    void resized() override;
    // Runs the re-theme held back during the last interval; public so that tests step it.
    void timerCallback() override;

    static constexpr int rowHeight = 26, rowPitch = 28, firstRowY = 5, contentHeight = 766;

    juce::Random* random = &juce::Random::getSystemRandom();

    int getNumColourRows() const noexcept { return static_cast<int> (colourRows.size()); }
    ColourRow& getColourRow (int index) { return *colourRows[static_cast<size_t> (index)].row; }
    SliderRow& getDisabledAlphaRow() noexcept { return *disabledAlphaRow; }
    SliderRow& getGridAlphaRow() noexcept { return *gridAlphaRow; }
    juce::ToggleButton& getDitherToggle() noexcept { return ditherToggle; }
    juce::ToggleButton& getOutlineToggle() noexcept { return outlineToggle; }
    juce::TextButton& getButton (const juce::String& text);
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

private:
    struct ColourEntry
    {
        std::unique_ptr<ColourRow> row;
        juce::Colour ThemeColours::*member;
        int y;
    };

    ColourRow& addColourRow (const juce::String& label, juce::Colour ThemeColours::*member, int y);
    void reThemeEditor();
    void rememberFolder (const juce::File& chosen);
    juce::File startFolder() const;
    void writeTheme (const juce::File& target);

    zuCustomLookAndFeel& lookAndFeel;
    SettingsManager& settings;
    DesktopServices& services;
    std::vector<ColourEntry> colourRows;
    std::unique_ptr<SliderRow> disabledAlphaRow, gridAlphaRow;
    juce::ToggleButton ditherToggle { "d" }, outlineToggle { "Visualizer Outline" };
    std::array<juce::TextButton, 8> buttons;
    juce::Viewport viewport;
    juce::Component content;
    bool reThemePending = false;
};
} // namespace zu::gui
