#pragma once

#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"
#include "dsp/loopers/AudioFileLoader.h"
#include "dsp/loopers/LoopPlayback.h"
#include "dsp/loopers/LoopStorage.h"
#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace zu::dsp
{
// 0 idle, 1 recording, 2 playing, 3 playing reversed.
using LooperState = int;

// The simple looper of the final stage: records up to the maximum length into one loop buffer,
// plays it forwards or backwards at five speeds inside a region, and fades out when stopped.
// Its transport follows rising edges of button parameters.
class Looper : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr LooperState idle = 0, recording = 1, playing = 2, playingReversed = 3;
    static constexpr int initialLoadSamples = 44100;

    Looper() = default;
    ~Looper() override;

    // A new rate or length empties the loop; the same ones keep it, so a host re-activation
    // does not throw away a take.
    void prepare (double newSampleRate, double maxSeconds);
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    bool loadFile (const juce::File& file);
    bool saveRecording (const juce::File& file);
    void computeWaveformDisplay (int numColumns);

    double getPositionSeconds() const noexcept;
    float getPositionProportion() const noexcept { return (float) getPrecisePositionProportion(); }
    double getPrecisePositionProportion() const noexcept;
    void setGainDb (float dB) noexcept;

    static double speedFactor (int index) noexcept { return loop::speedFactor (index); }
    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    std::atomic<bool> waveformDirty { true };
    std::vector<float> waveformMin, waveformMax;
    int waveformColumns = 0;
    loop::WaveformScan waveformScan;

private:
    // Row order: the five transport buttons, then the gain.
    static const std::array<ParameterEntry<Looper>, 6> parameterTable;
    template <size_t which>
    static constexpr ParameterEntry<Looper> transportEntry (const char* id);
    void handleTransportParameter (size_t which, float newValue, ValueSource source);
    void applyTransportRequests();
    void setTransportState (LooperState newState);
    void recordBlock (const float* left, const float* right, int numSamples) noexcept;
    loop::LoopSource source() const noexcept;
    void process (float* left, float* right, int numSamples) noexcept;

    ParameterBinding binding { *this };
    std::array<std::atomic<float>, 5> lastTransportValues {};
    std::atomic<bool> recordRequested { false }, playRequested { false }, reverseRequested { false };

public:
    // Declared before the view and the loader that write into it.
    loop::LoopStorage storage;
    // A view of the reserved loop memory: only samples below the committed count exist.
    juce::AudioBuffer<float>& loopBuffer = storage.audio();
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<LooperState> state { idle };
    std::atomic<int> recordPosition { 0 };
    std::atomic<double> playPosition { 0.0 };
    std::atomic<int> recordedLength { 0 };
    std::atomic<int> maxLoopLength { 0 };

private:
    loop::StopFade tail;
    loop::Continuation continuation;
    bool playAfterWrap = false; // guarded by the lock, like every position change

public:
    std::atomic<int> playbackSpeedIndex { 2 };
    std::atomic<float> loopStart { 0.0f }, loopEnd { 1.0f };
    std::atomic<float> gainDb { 0.0f }, gainLinear { 1.0f };
    // Set when a recording stopped because no more memory could be committed; the panel takes it.
    std::atomic<bool> recordingOutOfMemory { false };

    juce::CriticalSection lock;
    zu::AudioFileLoader fileLoader;

private:
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (Looper)
};
} // namespace zu::dsp
