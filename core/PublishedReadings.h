#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/NoteAnalyzer.h"
#include "dsp/TryLockedValue.h"
#include "dsp/TunerReading.h"
#include "dsp/YinPitchDetector.h"

#include <array>
#include <atomic>
#include <memory>

namespace zu::core
{
// What the audio thread publishes for the editor: the four level meters, the scope ring, the tuner's
// reading and the processing-time figures. The editor reads them from its timers; the audio thread
// never waits for a reader. The processor derives from it, so the members keep their names there.
class PublishedReadings
{
public:
    struct CpuLoadStats
    {
        float averagePercent = 0.0f;
        double averageMs = 0.0;
    };

    static constexpr int scopeRingSize = 16384;
    static constexpr int tunerWindow = 4096;
    static constexpr int processingTimeBlocks = 30;

    PublishedReadings();

    // Copies the newest count samples of each scope channel, oldest first; count at most the ring.
    void readScopeSamples (float* left, float* right, int count) const;
    CpuLoadStats getCpuLoadStats() const { return cpuLoadStats.read(); }
    zu::dsp::TunerReading getTunerReading() const { return tunerReading.read(); }

    // The largest absolute sample over channels 0..numChannels-1 (0 for no channel).
    static float blockPeak (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    std::atomic<bool> tunerActive { false };
    zu::dsp::YinPitchDetector pitchDetector;
    zu::dsp::NoteAnalyzer noteAnalyzer;
    std::atomic<float> inputLevel { 0.0f }, gainedInputLevel { 0.0f }, preOutputLevel { 0.0f }, outputLevel { 0.0f };

protected:
    void prepareReadings (double sampleRate, int maximumBlockSize);

    // Peak-hold with a slow fall: a higher block peak is taken at once, a lower one blends in.
    static void updateMeter (std::atomic<float>& meter, float peak) noexcept;
    static void updateMeter (std::atomic<float>& meter, const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;
    // The output meter falls by block length and never shows more than full scale.
    void updateOutputMeter (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;

    // While the tuner is active: channel 0 into the analysis window, one reading per full window.
    void feedTuner (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;
    void writeScope (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;
    // Moving average of the last 30 blocks' processing times, as ms and as a share of a block.
    void publishProcessingTime (int64_t startTicks) noexcept;

private:
    zu::dsp::TryLockedValue<zu::dsp::TunerReading> tunerReading;
    zu::dsp::TryLockedValue<CpuLoadStats> cpuLoadStats;

    juce::AudioBuffer<float> tunerRing { 1, tunerWindow };
    int tunerRingPosition = 0;
    // Atomic samples let the editor copy the ring while the audio thread writes it, without waiting.
    std::array<std::unique_ptr<std::atomic<float>[]>, 2> scopeRing;
    std::atomic<int> scopeWritePosition { 0 };

    double blockDurationMs = 0.0;
    std::array<double, processingTimeBlocks> blockTimesMs {};
    double blockTimeSum = 0.0;
    int blockTimeIndex = 0;
    bool blockTimeRingFull = false;
};
} // namespace zu::core
