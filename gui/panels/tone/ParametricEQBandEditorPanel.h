#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/RandomizableStates.h"
#include "gui/widgets/zuExpandablePanelHost.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

namespace zu
{
class RandomizationManager;
}

namespace zu::gui
{
// The floating editor of the band selected in a parametric EQ panel: type, frequency, Q and gain
// multipliers bound straight to that band's parameters, and a strip that randomizes or resets the
// band through the owning panel. The panel rebinds the same editor when the selection moves.
class ParametricEQBandEditorPanel : public zuAdvancedPanel
{
public:
    explicit ParametricEQBandEditorPanel (zuCustomLookAndFeel* lookAndFeel);
    ~ParametricEQBandEditorPanel() override;

    // A negative index leaves the editor unbound.
    void setBand (int index, juce::AudioProcessorValueTreeState* store, const juce::String& peqPrefix);
    void detachBand();
    void connectHandlers();

    void updateSizeForScale() override;
    void resized() override;

    int getBandIndex() const noexcept { return bandIndex; }
    const juce::String& getTitle() const noexcept { return title; }

    std::function<void()> onRandomizeBand, onResetBand, onFrequencyChanged, onQChanged, onGainChanged, onTypeChanged;

    RandomizableStateMap* stateMap = nullptr;
    RandomizationManager* randomizationManager = nullptr;

    zuRandomizationControlStrip randomizationStrip;
    zuRandomizableComboBox typeCombo;
    zuRandomizableSlider freqKnob, qxKnob, gxKnob;

    static const juce::StringArray typeNames;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    juce::String peqPrefix;
    int bandIndex = -1;
    std::unique_ptr<ComboBoxAttachment> typeAttachment;
    std::unique_ptr<SliderAttachment> freqAttachment, qAttachment, gainAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricEQBandEditorPanel)
};
} // namespace zu::gui
