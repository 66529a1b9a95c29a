/*
 * Declares a panel that owns its widgets but only borrows the looper, the parameter store, the
 * look and feel, the settings and the desktop services, all of which must outlive it. Construct
 * it, call setup, then make it visible, which starts the timer that drives the display.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/SettingsManager.h"
#include "gui/loopers/LooperPanelSupport.h"
#include "gui/loopers/LooperWaveformComponent.h"
#include "gui/loopers/TransportButton.h"
#include "gui/shell/DesktopServices.h"
#include "gui/widgets/zuRandomizableSlider.h"

class zuCustomLookAndFeel;

namespace zu::dsp
{
class Looper;
}

namespace zu::gui
{
// The simple looper's panel in the bottom section: transport buttons that pulse the looper's
// momentary parameters, load and save, the time, the loop view and the gain knob.
class LooperComponent : public juce::Component, public juce::Timer
{
public:
    explicit LooperComponent (zuCustomLookAndFeel* lookAndFeel,
                              SettingsManager& settings = SettingsManager::getInstance(),
                              DesktopServices& services = DesktopServices::getDefault());
    ~LooperComponent() override;

    void lookAndFeelChanged() override;
    // Left empty because the child components do all the drawing.
    void paint (juce::Graphics&) override {}
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    void setup (dsp::Looper* looper, juce::AudioProcessorValueTreeState* store);
    void setHostParameterMenuCallback (looperpanel::TransportMenuCallback callback);
    int getLooperState() const;
    void applyThemeColours();

    void openLoadDialog();
    void openSaveDialog();

    juce::GroupComponent frame;
    TransportButton reverseButton, recordButton, playButton, halfSpeedButton, doubleSpeedButton;
    zuTextButton loadButton, saveButton;
    juce::Label timeLabel;
    zuRandomizableSlider gainKnob;
    LooperWaveformComponent waveformView;

private:
    void updateButtonStates();
    LooperWaveformComponent::DisplayState makeDisplayState() const;
    void setLoopStart (float value);
    void setLoopEnd (float value);

    dsp::Looper* looper = nullptr;
    // The transport buttons hold a reference to this pointer itself, so it must remain a member
    // that setup overwrites in place.
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    // Declared after gainKnob, so that it is also destroyed before the knob it listens to.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment;
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    SettingsManager& settings;
    DesktopServices& services;
    looperpanel::TransportMenuCallback transportMenuCallback;
    // What the buttons show now, compared on each tick. Speed index 2 is the row with neither
    // speed button filled.
    int lastShownState = 0;
    int lastShownSpeedIndex = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LooperComponent)
};
} // namespace zu::gui
