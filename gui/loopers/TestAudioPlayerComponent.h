/*
 * Declares a panel that shows a test audio player it does not own. Construction builds and wires
 * the controls, setup attaches the player and the parameter store, and from then on the timer
 * carries player state to the controls while the panel is visible. Settings and desktop services
 * come in by reference, so another implementation can be passed in, and both must outlive the
 * panel.
 */
#pragma once

#include "core/SettingsManager.h"
#include "gui/loopers/LooperPanelSupport.h"
#include "gui/loopers/LooperWaveformComponent.h"
#include "gui/loopers/TransportButton.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/shell/DesktopServices.h"
#include "gui/widgets/zuFileLabelButton.h"

namespace zu
{
// A forward declaration is enough because the header holds just a pointer.
class TestAudioPlayer;
}

namespace zu::gui
{
// The Pre tab's test audio player panel: enable and gain on the panel frame, seven momentary
// transport buttons, load and save, the file label with its randomization lock, the loop view.
class TestAudioPlayerComponent : public EffectPanelFrame
{
public:
    explicit TestAudioPlayerComponent (zuCustomLookAndFeel& lookAndFeel,
                                       SettingsManager& settings = SettingsManager::getInstance(),
                                       DesktopServices& services = DesktopServices::getDefault());
    explicit TestAudioPlayerComponent (zuCustomLookAndFeel* lookAndFeel);
    ~TestAudioPlayerComponent() override;

    // May be called again to attach another player; the panel keeps the bare pointer, so the
    // player must stay alive while attached.
    void setup (TestAudioPlayer* player, juce::AudioProcessorValueTreeState* store);

    // The frame's host menu serves the enable switch and the gain knob; this one the transport.
    using EffectPanelFrame::setHostParameterMenuCallback;
    void setHostParameterMenuCallback (looperpanel::TransportMenuCallback callback);

    void applyThemeColours();

    void randomizeParameters (float amount = 1.0f) override;
    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override { return { "global", "audioPlayer" }; }
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;

    void visibilityChanged() override;
    void resized() override;
    void timerCallback() override;

    void openLoadDialog();
    void openSaveDialog();
    bool isFileRandomizable() const noexcept { return fileRandomizable; }

    TransportButton prevFileButton, reverseButton, recordButton, playButton, nextFileButton, halfSpeedButton, doubleSpeedButton;
    TransportButton loadButton, saveButton;
    zuFileLabelButton fileLabel;
    // Refers to the slider returned by the frame's addSlider, unlike the neighbouring controls,
    // which are members by value.
    zuRandomizableSlider& gainKnob;
    juce::Label timeLabel;
    LooperWaveformComponent waveformView;

private:
    void refreshFileLabel();
    // Reads the player without a null test, so callers check first.
    juce::String fileLabelText() const;
    void refreshTransportColours();
    void refreshSpeedButtons();
    void randomizeFile();
    void setFonts();
    LooperWaveformComponent::DisplayState makeDisplayState() const;

    TestAudioPlayer* player = nullptr;
    SettingsManager& settings;
    DesktopServices& services;
    // True lets randomizing change the file; a right-click on the file label flips it.
    bool fileRandomizable = true;
    looperpanel::TransportMenuCallback transportMenuCallback;
    // The speed index the buttons were last coloured for, which lets refreshSpeedButtons skip
    // unchanged ticks.
    int lastShownSpeedIndex = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestAudioPlayerComponent)
};
} // namespace zu::gui
