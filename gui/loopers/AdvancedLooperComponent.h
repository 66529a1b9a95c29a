#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

#include "core/SettingsManager.h"
#include "gui/loopers/LooperPanelSupport.h"
#include "gui/loopers/LooperWaveformComponent.h"
#include "gui/loopers/TransportButton.h"
#include "gui/shell/DesktopServices.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/zuComboBox.h"
#include "gui/widgets/zuLevelMeter.h"
#include "gui/widgets/zuRandomizableSlider.h"

class zuCustomLookAndFeel;

namespace zu::dsp
{
class AdvancedLooper;
}

namespace zu::gui
{
// The six-slot looper's panel in the bottom section: slot selector with ring indicators, the
// active slot's transport, load, the three save modes, send-to-input, link, slot and main gain.
class AdvancedLooperComponent : public juce::Component, public juce::Timer
{
public:
    explicit AdvancedLooperComponent (zuCustomLookAndFeel* lookAndFeel,
                                      SettingsManager& settings = SettingsManager::getInstance(),
                                      DesktopServices& services = DesktopServices::getDefault());
    ~AdvancedLooperComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    void setup (dsp::AdvancedLooper* looper, juce::AudioProcessorValueTreeState* store);
    void setHostParameterMenuCallback (looperpanel::TransportMenuCallback callback);
    int getLooperState() const;
    void applyThemeColours();
    void attachSlotGain();

    void openLoadDialog();
    void saveCurrentSlot();
    void saveAllToFolder();
    void saveAllMixed();

    // Choosing the item already selected still reports a change, so a save mode can run twice.
    class SaveOptionsBox : public zuComboBox
    {
    public:
        void showPopup() override;
        void chooseFromPopup (int itemId);
    };

    juce::GroupComponent frame;
    TransportButton recordButton, playButton, reverseButton, halfSpeedButton, doubleSpeedButton, clearButton, prevSlotButton, nextSlotButton, loadButton;
    SaveOptionsBox saveOptionsBox;
    TransportButton sendButton;
    SvgIconButton linkButton;
    juce::Label timeLabel;
    zuRandomizableSlider mainGainKnob, slotGainKnob;
    LooperWaveformComponent waveformView;
    zu::zuLevelMeter slotMeter;

    juce::Rectangle<int> getSlotIndicatorArea() const noexcept { return slotIndicatorArea; }
    int getSeparatorX() const noexcept { return separatorX; }

private:
    // What the slot indicators draw, read from the looper: the tick compares it with the one drawn.
    struct SlotIndicators
    {
        enum Ring
        {
            none,
            recorded,
            forward,
            reversed
        };
        static constexpr int slotCount = 6;
        std::array<Ring, slotCount> rings {};
        std::array<float, slotCount> proportions {}; // of the arcs; 0 for other rings
        int active = -1;

        bool operator== (const SlotIndicators&) const = default;
    };

    void updateButtonStates();
    SlotIndicators readSlotIndicators() const;
    void drawSlotIndicators (juce::Graphics&) const;
    bool isOverIndicators (juce::Point<int> position) const noexcept;
    void runSaveOption();
    void clearAllSlots();
    void toggleSend();
    void refreshDisplay (int slot);
    void refreshSlotMeter (int slot);
    juce::File startFolder() const;
    bool anySlotRecorded() const;
    // Both "save all" modes need a looper and a recorded slot; says so when none is recorded.
    bool canSaveAll();
    void report (bool ok, const juce::String& success, const juce::String& failureTitle, const juce::String& failure);

    dsp::AdvancedLooper* looper = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mainGainAttachment, slotGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> linkAttachment;
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    SettingsManager& settings;
    DesktopServices& services;
    looperpanel::TransportMenuCallback transportMenuCallback;
    juce::Rectangle<int> slotIndicatorArea;
    int separatorX = 0;
    int lastActiveSlot = -1;
    SlotIndicators shownIndicators;
    int lastShownState = 0;
    int lastShownSpeedIndex = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedLooperComponent)
};
} // namespace zu::gui
