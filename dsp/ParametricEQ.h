#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/EqSpectrumAnalyser.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/ParametricFilterBank.h"

#include <array>
#include <atomic>
#include <utility>

namespace zu::dsp
{
// The node-based EQ of an EQ slot: up to 32 bands of eleven kinds with a global Q multiplier, a
// global gain range, an output level and a pre/post spectrum analyser. One class serves both
// slots through the prefixes ("peq1"/"eq1", "peq2"/"eq2").
class ParametricEQ : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int maxBands = ParametricFilterBank::maxBands;

    struct Band
    {
        std::atomic<int> type { (int) EqBandType::peak };
        ModulatedParameter frequency { 1000.0f };
        ModulatedParameter gain { 0.0f };
        ModulatedParameter q { 0.5f };
        std::atomic<bool> active { true };
        std::atomic<bool> needsUpdate { true };
    };

    ParametricEQ();
    ~ParametricEQ() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix, const juce::String& newSlotPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels = 2);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    // Clears the filter states only (the chain's filter reset, on the audio thread).
    void reset() noexcept;

    // Message thread: band index+1 and above move down one place; the last used band is cleared.
    void removeBand (int index);

    int getNumBands() const noexcept { return numBands.load(); }
    int getBandType (int index) const noexcept;
    float getBandFrequency (int index) const noexcept;
    float getBandGain (int index) const noexcept;
    float getBandQ (int index) const noexcept;
    float getBandGainDb (int index) const noexcept;
    bool isBandActive (int index) const noexcept;
    float getGlobalQ() const noexcept { return globalQ.baseValue.load(); }
    float getGlobalGain() const noexcept { return globalGain.baseValue.load(); }

    // The rate of the last prepare; the panels derive the spectrum's bin width from it.
    double getSampleRate() const noexcept { return sampleRate; }

    // Linear magnitude of the whole EQ from the current (modulated) settings; touches no filter.
    void getMagnitudeResponse (const float* frequencies, float* magnitudes, int count) const noexcept;

    bool isSpectrumEnabled() const noexcept { return fftMode.load() > 0; }
    void copyPreSpectrum (float* destination) const noexcept { analyser.copyPreSpectrum (destination); }
    void copyPostSpectrum (float* destination) const noexcept { analyser.copyPostSpectrum (destination); }
    bool hasNewPreSpectrum() const noexcept { return analyser.hasNewPreSpectrum(); }
    bool hasNewPostSpectrum() const noexcept { return analyser.hasNewPostSpectrum(); }
    bool clearNewPreSpectrum() noexcept { return analyser.clearNewPreSpectrum(); }
    bool clearNewPostSpectrum() noexcept { return analyser.clearNewPostSpectrum(); }

    std::array<Band, maxBands> bands;
    std::atomic<int> numBands { 0 };
    ModulatedParameter globalQ { 1.0f };
    ModulatedParameter globalGain { 24.0f };
    ModulatedParameter output { 0.0f };
    std::atomic<int> fftMode { 0 };

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }
    // The slot's own IDs (switch and spectrum), which follow the EQ-slot prefix.
    const ParameterBinding& getSlotBinding() const noexcept { return slotBinding; }

private:
    ParametricBandSettings settingsOf (int index) const noexcept;
    ParametricBandSettings settingsOf (int index, float gainRange, float qMultiplier) const noexcept;
    void runBands (float* left, float* right, int numSamples) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    void setGlobal (ModulatedParameter& value, float newValue) noexcept;
    void setBandValue (int index, int field, float newValue) noexcept;

    // The four globals, then five rows per band, band by band.
    static constexpr int numGlobalRows = 4;
    static constexpr int numBandFields = 5;
    static constexpr int numRows = numGlobalRows + maxBands * numBandFields;
    template <size_t... rows>
    static constexpr std::array<ParameterEntry<ParametricEQ>, sizeof...(rows)> bandRows (std::index_sequence<rows...>);
    template <size_t row>
    static constexpr ParameterEntry<ParametricEQ> bandRow();
    static const std::array<ParameterEntry<ParametricEQ>, numRows> parameterTable;
    static const std::array<ParameterEntry<ParametricEQ>, 2> slotTable;

    ParameterBinding binding { *this };
    ParameterBinding slotBinding { *this };
    ParametricFilterBank bank;
    EqSpectrumAnalyser analyser { EqSpectrumAnalyser::Window::periodicHann };

    // Odd while removeBand rewrites the bands: the audio thread then keeps last block's bands.
    std::atomic<unsigned> editGeneration { 0 };
    std::array<bool, maxBands> ranLastBlock {};
    int lastBlockBandCount = 0;

    double sampleRate = 44100.0;
    int channels = 2;
};
} // namespace zu::dsp
