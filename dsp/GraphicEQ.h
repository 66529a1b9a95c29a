#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/EqSpectrumAnalyser.h"
#include "dsp/GraphicEQBands.h"
#include "dsp/GraphicEqFilterBank.h"
#include "dsp/LatestValueExchange.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/PolledAsyncUpdater.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// The fixed-band EQ of an EQ slot: 10 to 121 peaking sections on standard centres, each set by a
// band value in -1..1 scaled by a common strength, with a common Q, an output level, a spectrum
// analyser, random and matched band shapes and a text form of the values ("seeds").
//
// The band values live here, edited off the audio thread; every edit publishes a complete copy of
// the band set, which the audio thread picks up at the start of its next block.
class GraphicEQ : public EffectContract, public juce::AudioProcessorValueTreeState::Listener, private PolledAsyncUpdater
{
public:
    static constexpr int maxBands = GraphicEqBands::maxBands;

    GraphicEQ();
    ~GraphicEQ() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix, const juce::String& newSlotPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels = 2);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    // Clears the section states (the chain's filter reset, on the audio thread).
    void reset() noexcept;

    // Any thread, the audio thread included: snaps to 10, 15, 31, 61 or 121 bands and resamples the
    // values; called off the message thread, the change is made on the message thread shortly after,
    // unless onThisThread asks for it now (a thread that may wait for the edit lock: an offline render).
    void setNumBands (int count, bool onThisThread = false);
    int getNumBands() const noexcept { return numBands.load(); }
    // Message thread: applies a band count set off it now (tests; a timer does it otherwise).
    using PolledAsyncUpdater::handleUpdateNowIfNeeded;

    // Message thread (or a thread loading state, never the audio thread).
    void randomizeBands();
    void randomizeBandsBy (float amount);
    void resetBands();
    void setBandValueNearFrequency (float frequency, float value);
    // False, with the bands unchanged, for a file that is missing, unreadable, empty or invalid.
    bool matchImpulseResponse (const juce::File& file);
    juce::String getSeedsString() const;
    void setSeedsFromString (const juce::String& text);
    void setRandomSeed (juce::int64 seed);

    // The rate of the last prepare; the panels derive the spectrum's bin width from it.
    double getSampleRate() const noexcept { return sampleRate; }

    // Summed response of the used bands in dB, for the curve graph.
    float getResponseDbAt (float frequency) const noexcept;

    int getSpectrumMode() const noexcept { return fftMode.load(); }
    bool isSpectrumEnabled() const noexcept { return getSpectrumMode() > 0; }
    bool hasNewPreSpectrum() const noexcept { return analyser.hasNewPreSpectrum(); }
    bool hasNewPostSpectrum() const noexcept { return analyser.hasNewPostSpectrum(); }
    bool clearNewPreSpectrum() noexcept { return analyser.clearNewPreSpectrum(); }
    bool clearNewPostSpectrum() noexcept { return analyser.clearNewPostSpectrum(); }
    void copyPreSpectrum (float* destination) const noexcept { analyser.copyPreSpectrum (destination); }
    void copyPostSpectrum (float* destination) const noexcept { analyser.copyPostSpectrum (destination); }

    ModulatedParameter strength { 12.0f };
    ModulatedParameter q { 8.0f };
    ModulatedParameter output { 0.0f };

    // The band set as edited; the curve graph reads it on the message thread.
    std::array<float, maxBands> bandFrequencies {};
    std::array<float, maxBands> bandValues {};
    std::atomic<int> numBands { 31 };

    std::atomic<int> fftMode { 0 };

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }
    // The slot's own IDs (switch and spectrum), which follow the EQ-slot prefix.
    const ParameterBinding& getSlotBinding() const noexcept { return slotBinding; }

private:
    void handleAsyncUpdate() override;
    void applyBandCount (int count);
    void useBandCount (int count);
    void publish (bool resetStates);
    void runBands (float* left, float* right, int numSamples) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    static const std::array<ParameterEntry<GraphicEQ>, 3> parameterTable;
    static const std::array<ParameterEntry<GraphicEQ>, 2> slotTable;

    ParameterBinding binding { *this };
    ParameterBinding slotBinding { *this };
    GraphicEqFilterBank bank;
    LatestValueExchange<GraphicEqBands::BandSet> published;
    EqSpectrumAnalyser analyser { EqSpectrumAnalyser::Window::symmetricHann };

    // Serialises the editing threads (message and state loading); the audio thread never takes it.
    juce::CriticalSection editLock;
    unsigned resetGeneration = 0;
    std::atomic<int> requestedBands { 31 };
    juce::Random random;

    double sampleRate = 44100.0;
    int channels = 2;
};
} // namespace zu::dsp
