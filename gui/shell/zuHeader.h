#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/shell/MakerBrand.h"
#include "gui/widgets/RandomizableControl.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/zuLevelMeter.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"
#include "gui/widgets/zuTextButton.h"

#include <functional>
#include <memory>

class zuAbout;
class zuCustomLookAndFeel;
class zuDesktopTooltip;
class zuModalOverlay;

namespace zu::modulation
{
class zuModulationManager;
}

// The strip across the top of the editor: input meters and gain, learn, tuner, the global
// modulation controls and randomization strip, undo/redo, presets, settings, About and tooltips.
// The editor assigns the button handlers and the settings callbacks; the header owns the settings
// panel and the About box and shows each over the editor in a modal overlay.
class zuHeader : public juce::Component,
                 private juce::Timer
{
public:
    class SettingsPanel;

    static constexpr int baseHeight = 70;

    explicit zuHeader (zuCustomLookAndFeel* lookAndFeelToUse);
    ~zuHeader() override;

    void setRandomizationContext (zu::RandomizationManager* registry, zu::RandomizableStateMap* map);
    void setTooltipWindow (zuDesktopTooltip* window) { tooltipWindow = window; }
    void setModulationManager (zu::modulation::zuModulationManager* manager);
    void attachParameters (juce::AudioProcessorValueTreeState* store);
    void setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback callback);
    void setLevelSources (std::function<float()> input, std::function<float()> gainedInput);
    void setLearningLabelVisible (bool visible) { learningLabel.setVisible (visible); }

    void setParameterArtEnabled (bool enabled);
    void setAdaaEnabled (bool enabled);
    void setLooperLargeIcons (bool large);
    void setDisplaySignalLevels (bool display);
    void setOversamplingIndex (int index);
    void setLooperMode (int mode);

    void showSettingsPanel();
    void showAboutBox();
    // What choosing a UI scale in the settings panel does: set the scale and resize the editor.
    void applyUiScale (float scale);
    // The scale asked for when the screen let the window take only the smaller current one (0 when
    // it took it): the settings panel then names both.
    void setUiScaleChosenBeyondScreen (float chosen);
    juce::AudioProcessorEditor* findEditor() const;

    static const juce::StringArray& getNoteValueNames();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    // Driven directly by tests instead of waiting for the 30 Hz tick.
    void timerCallback() override;

    std::function<void (bool)> onParameterArtChanged;
    std::function<void (bool)> onAdaaChanged;
    std::function<void (bool)> onLooperLargeIconsChanged;
    std::function<void (int)> onOversamplingChanged;
    std::function<void (bool)> onDisplaySignalLevelsChanged;
    std::function<void (int)> onLooperModeChanged;

    // Where the maker's link sends its address; tests replace it so that no program is started.
    zu::gui::brand::LinkOpener openLink = zu::gui::brand::openInBrowser;

    SettingsPanel* getSettingsPanel() const noexcept { return settingsPanel.get(); }
    zuModalOverlay* getSettingsOverlay() const noexcept { return settingsOverlay.get(); }
    zuAbout* getAboutBox() const noexcept { return aboutBox.get(); }
    zuModalOverlay* getAboutOverlay() const noexcept { return aboutOverlay.get(); }
    bool isTempoSyncOn() const noexcept { return tempoSyncOn; }

    struct SettingsMirror
    {
        bool parameterArtEnabled = true;
        bool adaaEnabled = true;
        bool looperLargeIcons = false;
        int oversamplingIndex = 2;
        bool displaySignalLevels = true;
        int looperMode = 1;
    };
    const SettingsMirror& getSettingsMirror() const noexcept { return mirror; }

private:
    zuCustomLookAndFeel* lf;

public:
    zu::zuRandomizationControlStrip randomizationStrip;
    juce::TextButton undoButton { "undo" }, redoButton { "redo" }, saveButton { "save" }, loadButton { "load" },
        settingsButton { "settings" }, aboutButton { "about" };
    juce::ToggleButton tooltipsToggle { "tooltips" };
    juce::HyperlinkButton makerLink;
    zuTextButton tunerButton, learnButton;
    juce::Label learningLabel;
    juce::Slider inputGainKnob;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> tunerAttachment;
    std::unique_ptr<zuAbout> aboutBox;
    std::unique_ptr<zuModalOverlay> aboutOverlay;
    std::unique_ptr<SettingsPanel> settingsPanel;
    std::unique_ptr<zuModalOverlay> settingsOverlay;
    zuDesktopTooltip* tooltipWindow = nullptr;
    SettingsMirror mirror;
    float uiScaleBeyondScreen = 0.0f;
    juce::Typeface::Ptr titleTypeface;
    zu::modulation::zuModulationManager* modulationManager = nullptr;
    juce::AudioProcessorValueTreeState* parameterStore = nullptr;

public:
    zuRandomizableSlider rateKnob, smoothingKnob, noteValueKnob;
    zu::gui::SvgIconButton tempoSyncButton { "tempoSync" };

private:
    bool tempoSyncOn = false;
    std::unique_ptr<juce::SliderParameterAttachment> rateAttachment, smoothingAttachment, noteValueAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> tempoSyncAttachment;

public:
    zu::zuLevelMeter inputMeter, gainedInputMeter;

private:
    std::function<float()> inputLevelSource, gainedInputLevelSource;
    zu::gui::HostParameterMenuCallback hostMenuCallback;

    void setUpButtons();
    void setUpGlobalKnob (zuRandomizableSlider&, const char* name, double maximum, double step, double value, const char* suffix, const char* tooltip);
    void onTempoSyncClicked();
    void onTooltipsToggled();
    void showRateOrNoteKnob();
    void syncSettingsPanelFromMirror();
    const juce::Typeface::Ptr& getTitleTypeface();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuHeader)
};
