#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/panels/pre/SignalsmithPanel.h"
#include "gui/widgets/zuExpandablePanelHost.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

namespace zu::dsp
{
class PitchShifter;
}

namespace zu::gui
{
// The pitch shifter's floating settings, one page per algorithm: the resampling crossfade for
// "Octaver", the spectral engine's page for "Signalsmith". Built for the algorithm selected when
// it opens; the panel rebuilds it when the algorithm changes.
class PitchShifterAdvancedPanel : public zu::zuAdvancedPanel
{
public:
    static constexpr int octaver = 0, signalsmith = 1;

    explicit PitchShifterAdvancedPanel (zuCustomLookAndFeel* lookAndFeel);
    ~PitchShifterAdvancedPanel() override;

    void setup (dsp::PitchShifter* effect, juce::AudioProcessorValueTreeState* store, int algorithm);
    // Registers the page of the current algorithm; without map or registry the controls stay bound only.
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry);

    void updateSizeForScale() override;
    void resized() override;

    int getAlgorithm() const noexcept { return algorithm; }
    const juce::String& getTitle() const noexcept { return title; }
    dsp::PitchShifter* getEffect() const noexcept { return effect; }
    RandomizableStateMap* getStateMap() const noexcept { return stateMap; }

    zuRandomizableSlider crossfadeKnob;
    pitchshift::SignalsmithPanel spectralPage;
    zu::zuRandomizationControlStrip strip;

private:
    int stripHeight() const;

    dsp::PitchShifter* effect = nullptr;
    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    RandomizableStateMap* stateMap = nullptr;
    int algorithm = octaver;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> crossfadeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterAdvancedPanel)
};
} // namespace zu::gui
