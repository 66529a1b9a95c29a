#pragma once

#include "dsp/PolledAsyncUpdater.h"
#include "dsp/spectral/SpectralVoiceCore.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

namespace zu::dsp
{
// The pitch shifter's spectral algorithm: five voices (two octaves down .. two octaves up around the
// set transposition) from one analysis, each with its own level and a 5.8 ms on/off ramp, mixed
// with the dry input, which can be delayed by the engine's latency to line up with the voices.
//
// A block, interval or split change needs a new core. It is built off the audio thread (on the
// calling thread when that is the message thread, otherwise on the message thread) and published
// by an atomic swap; the audio thread keeps running the old core until the new one is ready, never
// waits, never allocates and never posts a message (it sets a flag that a message-thread timer
// polls), and the old core is freed on the message thread.
class SpectralPitchEngine : private PolledAsyncUpdater
{
public:
    static constexpr int numVoices = SpectralVoiceCore::numVoices;

    // The block length and interval that the settings give at a sample rate.
    struct Geometry
    {
        int blockSamples, intervalSamples;
    };

    // Seeds the cores' random time factors from the system; tests pass a seed of their own.
    SpectralPitchEngine();
    explicit SpectralPitchEngine (uint32_t randomSeed);
    ~SpectralPitchEngine() override;

    void prepare (double sampleRate, int maxBlockSize);

    // Processes one stereo block in place on the audio thread.
    void process (float* left, float* right, int numSamples) noexcept;

    // Restarts the spectral history and clears the dry delay (audio thread).
    void reset() noexcept;

    void setSemitones (float newSemitones) noexcept;
    void setBlockSamples (int samples);
    void setIntervalSamples (int samples);
    void setSplitComputation (bool shouldSplit);
    void setTonalityLimit (float hz) noexcept;
    void setFormantFactor (float factor) noexcept;
    void setFormantCompensate (bool shouldCompensate) noexcept;
    void setFormantBase (float hz) noexcept;

    // A core built for new settings that the audio thread has not yet taken up.
    bool hasCoreWaitingForTheAudio() const noexcept { return pending.load() != nullptr; }

    // The latency of the current block, interval and split settings at the prepared rate.
    int getLatencySamples() const noexcept { return latencySamples.load(); }

    // Runs a rebuild that the audio thread handed to the message thread, and frees replaced cores.
    using PolledAsyncUpdater::handleUpdateNowIfNeeded;

    static Geometry resolveGeometry (int blockSetting, int intervalSetting, double sampleRate) noexcept;
    static int latencyFor (Geometry geometry, bool split) noexcept;

    // Levels of the five voices (OctMinus2 .. OctPlus2), the dry level and the delayed-dry switch,
    // written by the pitch shifter and read once per block.
    std::array<std::atomic<float>, numVoices> voiceGains { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    std::atomic<float> dryGain { 0.0f };
    std::atomic<bool> delayDry { false };
    // Set while the host renders offline: it waits for each block, so a setting's new core is
    // built on the thread that changes it and is heard from the next block on.
    std::atomic<bool> buildsWhereChanged { false };

private:
    // A core with the dry delay that matches its latency.
    struct ConfiguredCore
    {
        explicit ConfiguredCore (uint32_t seed)
            : core (seed) {}

        SpectralVoiceCore core;
        juce::AudioBuffer<float> dryRing;
        int dryWritePosition = 0;
        int latencySamples = 0;
        float appliedSemitones = 0.0f, appliedTonalityLimit = 0.0f;
        bool transpositionApplied = false;
    };

    void handleAsyncUpdate() override;
    void requestRebuild();
    void buildRequestedCore();
    std::unique_ptr<ConfiguredCore> makeCore();
    void updateLatency() noexcept;
    void adoptPendingCore() noexcept;
    void applySettings (ConfiguredCore& configured) noexcept;
    void processSlice (ConfiguredCore& configured, float* left, float* right, int numSamples) noexcept;
    void applyDryOnly (float* left, float* right, int numSamples, float gain) const noexcept;
    void mix (ConfiguredCore& configured, float* left, float* right, int numSamples, const std::array<float, numVoices>& gains, float dry, bool delayed) noexcept;

    // Owned by the audio thread (and by prepare, which never runs alongside it).
    std::unique_ptr<ConfiguredCore> active;
    // A built core waiting for the audio thread, and one it has replaced, waiting to be freed.
    std::atomic<ConfiguredCore*> pending { nullptr };
    std::atomic<ConfiguredCore*> retired { nullptr };
    // Serialises the builders (prepare and the message thread); the audio thread never takes it.
    juce::CriticalSection buildLock;
    std::atomic<uint64_t> rebuildRequests { 0 };
    uint64_t builtRequests = 0;
    std::atomic<bool> prepared { false };
    std::mt19937 seedSource;

    std::array<juce::AudioBuffer<float>, numVoices> voiceOutputs;
    std::array<float, numVoices> voiceLevel {};
    std::array<float, numVoices> voiceTarget {};
    // The last audible level of each voice, which its fade-out uses.
    std::array<float, numVoices> fadeGain {};
    float rampStep = 1.0f / 256.0f;

    std::atomic<float> semitones { 0.0f };
    std::atomic<int> blockSamplesSetting { 0 };
    std::atomic<int> intervalSamplesSetting { 0 };
    std::atomic<bool> splitComputation { false };
    std::atomic<float> tonalityLimitHz { 0.0f };
    std::atomic<float> formantFactor { 1.0f };
    std::atomic<bool> formantCompensate { false };
    std::atomic<float> formantBaseHz { 0.0f };

    std::atomic<double> sampleRate { 44100.0 };
    int maxBlockSize = 512;
    std::atomic<int> latencySamples { 0 };
};
} // namespace zu::dsp
