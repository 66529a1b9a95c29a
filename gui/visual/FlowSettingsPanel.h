/*
 * Keeps the panel's controls as a list of keyed rows, each with a label and, except for headers, a
 * control. The add methods fill the list, and the key is how the layout and callers find a row
 * again. A row's Shown value ties its visibility to the current mode or pivot mode.
 */
#pragma once

#include "gui/visual/FlowSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class zuCustomLookAndFeel;

namespace zu::gui
{
// Edits one parameter-art view's flow settings in place; every edit calls the view's change callback.
class FlowSettingsPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 640;
    static constexpr int panelHeight = 920;

    enum class Kind
    {
        slider,
        combo,
        toggle,
        header
    };

    // isRowVisible() checks these against the settings: flowLinesOnly needs mode 0, isolinesOnly
    // mode 1 and customPivotOnly pivotMode 2.
    enum class Shown
    {
        always,
        flowLinesOnly,
        isolinesOnly,
        customPivotOnly
    };

    struct Row
    {
        juce::String key; // the settings field, or the header's text
        Kind kind = Kind::header;
        Shown shown = Shown::always;
        std::unique_ptr<juce::Label> label;
        // Null for headers.
        std::unique_ptr<juce::Component> control;
    };

    FlowSettingsPanel (FlowSettings*, std::function<void()> onChange, zuCustomLookAndFeel*);
    ~FlowSettingsPanel() override;

    // Rows by settings field ("lineCount", "smoothDisableSnapping") or by header text ("Line Curviness:").
    Row* findRow (const juce::String& key);
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    using Setter = std::function<void (double)>;

    Row& addRow (const juce::String& key, Kind, Shown, const juce::String& labelText);
    Row& addSlider (const juce::String& key, const juce::String& name, double low, double high, double interval, double value, Setter, Shown = Shown::always);
    Row& addCombo (const juce::String& key, const juce::String& labelText, const juce::StringArray& items, int value, const juce::String& tooltip, Setter, std::function<void()> extra = {}, Shown = Shown::always);
    Row& addToggle (const juce::String& key, const juce::String& labelText, bool value, const juce::String& tooltip, Setter, Shown);
    Row& addHeader (const juce::String& text, Shown = Shown::always);
    void applyModeVisibility();
    void applyPivotVisibility();
    void refreshStatus();
    bool isRowVisible (const Row&) const;
    void layoutColumn (const std::vector<juce::String>& steps, juce::Rectangle<int> column);

    // Not owned; the controls' setters hold references into it, so it must outlive the panel.
    FlowSettings* settings;
    std::function<void()> onChange;
    zuCustomLookAndFeel* lookAndFeel;

    juce::Label titleLabel, statusLabel;
    // Each Row has its own allocation, so pointers and references to it survive growth of the
    // list.
    std::vector<std::unique_ptr<Row>> rows;
    // Points into rows; the constructor sets it before the first resized() call, which uses it
    // without a test.
    Row* modeRow = nullptr;
};
} // namespace zu::gui
