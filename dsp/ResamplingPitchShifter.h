#pragma once

#include <array>
#include <atomic>

namespace zu::dsp
{
// Time-domain transposition: two read heads move through a ring of the input at the transposition
// ratio; when the playing head comes too close to the write head (or falls too far behind), the
// other one starts at a point chosen by correlation and the two crossfade with an equal-power law.
class ResamplingPitchShifter
{
public:
    static constexpr int ringSize = 16384;

    void prepare (double sampleRate, int maxBlockSize);

    // Both setters may run on any thread; they touch only the atomics below.
    void setSemitones (float newSemitones);
    void setCrossfadeMs (float milliseconds);

    void process (float* left, float* right, int numSamples) noexcept;

    // The splice window W in samples: the distance a new head starts behind the write head, and so
    // the delay this engine adds.
    std::atomic<int> window { 1024 };

private:
    struct Voice
    {
        float readPosition = 0.0f;
        float gain = 0.0f;
        bool active = false;
    };

    static constexpr int ringMask = ringSize - 1;

    void recomputeWindow() noexcept;
    void updateCrossfadeSamples() noexcept;
    void stepCrossfade (float fadeStep) noexcept;
    void readVoices (float& outLeft, float& outRight) noexcept;
    bool spliceDue (int crossfadeLength, float targetRatioForBlock) const noexcept;
    void startSplice (int windowLength, int crossfadeLength) noexcept;
    float findSplicePoint (int centre, float currentPosition, int crossfadeLength) const noexcept;

    std::array<float, ringSize> bufferLeft {}, bufferRight {};
    int writeIndex = 0;
    std::array<Voice, 2> voices;
    int currentVoice = 0;
    float crossfadeProgress = 0.0f;
    bool crossfading = false;
    std::atomic<float> semitones { 0.0f };
    std::atomic<float> crossfadeMs { 5.0f };
    std::atomic<float> targetRatio { 1.0f };
    float smoothedRatio = 1.0f;
    float smoothingCoefficient = 0.995f;
    float currentRatio = 1.0f;
    std::atomic<int> crossfadeSamples { 220 };
    double sampleRate = 44100.0;
};
} // namespace zu::dsp
