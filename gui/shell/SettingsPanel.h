#pragma once

#include "gui/shell/zuHeader.h"
#include "gui/widgets/zuComboBox.h"

// The editor-wide settings. It holds none of its own: the header fills it from its mirror and
// every change leaves through the callbacks.
class zuHeader::SettingsPanel : public juce::Component
{
public:
    static constexpr int baseWidth = 300;
    static constexpr int baseHeight = 370;

    explicit SettingsPanel (zuCustomLookAndFeel* lookAndFeelToUse);

    void paint (juce::Graphics&) override;
    void resized() override;

    // The UI-scale item for a scale (id 0 with the percentage as text when none matches). A larger
    // scale chosen than the screen allowed is named beside the one taken: "200% (110% fits)".
    void showUiScale (float scale, float chosenBeyondScreen = 0.0f);
    static float factorForUiScaleId (int id) noexcept;

    juce::ToggleButton parameterArtToggle { "Parameter Art" };
    juce::ToggleButton adaaToggle { "ADAA" };
    juce::ToggleButton largeIconsToggle { "Looper Large Icons" };
    juce::ToggleButton signalLevelsToggle { "Display Signal Levels" };
    zuComboBox oversamplingBox;
    juce::Label oversamplingLabel;
    juce::Label uiScaleLabel;
    zuComboBox uiScaleBox;
    juce::Label looperModeLabel;
    zuComboBox looperModeBox;

    std::function<void (int)> onLooperModeChanged;
    std::function<void (bool)> onParameterArtChanged;
    std::function<void (bool)> onAdaaChanged;
    std::function<void (bool)> onLooperLargeIconsChanged;
    std::function<void (int)> onOversamplingChanged;
    std::function<void (float)> onUiScaleChanged;
    std::function<void (bool)> onDisplaySignalLevelsChanged;

private:
    zuCustomLookAndFeel* lf;

public:
    juce::Label titleLabel;

private:
    void setUpRowLabel (juce::Label&, const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
