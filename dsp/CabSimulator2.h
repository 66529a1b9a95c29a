#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/TransitionFade.h"
#include "dsp/tone/CabinetEngine.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// The cabinet simulator at the end of the tone stage ("cab" parameters): binds its parameters,
// redesigns its sections from the modulated values at the start of every block and runs them
// with the enable crossfade and its own transition fade.
class CabSimulator2 : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numPeaks = tone::CabinetEngine::numPeaks;

    CabSimulator2();
    ~CabSimulator2() override;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    void reset() noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Designs every section from the current modulated values.
    void updateSections() noexcept;

    // 1, 2, 4 or 8 sections for the choice index (clamped to 0..3).
    static int sectionsForChoice (float choiceIndex) noexcept;

    const tone::CabinetEngine& getEngine() const noexcept { return engine; }
    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    TransitionFade transitionFade;
    ModulatedParameter highPassFrequency { 60.0f }, highPassQ { 0.8f };
    std::atomic<int> highPassSections { 2 };
    ModulatedParameter lowShelfFrequency { 120.0f }, lowShelfGain { 3.0f }, lowShelfQ { 0.7f };
    std::array<ModulatedParameter, numPeaks> peakFrequency, peakGain, peakQ;
    ModulatedParameter highShelfFrequency { 3600.0f }, highShelfGain { 3.0f }, highShelfQ { 0.707f };
    ModulatedParameter lowPassFrequency { 5200.0f }, lowPassQ { 0.8f };
    std::atomic<int> lowPassSections { 4 };
    ModulatedParameter volume { 0.0f };

private:
    // The five sections before the peaks, every peak's frequency, gain and Q, the rest, the switch.
    static constexpr size_t numRows = 5 + 3 * numPeaks + 9;
    static const std::array<ParameterEntry<CabSimulator2>, numRows> parameterTable;
    void processSlice (float* left, float* right, int numSamples) noexcept;

    ParameterBinding binding { *this };
    tone::CabinetEngine engine;
    int maximumBlock = 0;
};
} // namespace zu::dsp
