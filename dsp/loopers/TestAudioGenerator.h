#pragma once

#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

#include "BandLimitedTone.h"

namespace zu
{
// Synthetic test signals (noises, band-limited tones, sweeps, impulse, DC step) added to the head of
// the chain. No parameter listener: it reads its parameters' raw values once per block.
class TestAudioGenerator
{
public:
    TestAudioGenerator();

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void attach (juce::AudioProcessorValueTreeState* tree);
    void process (float* left, float* right, int numSamples, float gainDb, float frequency) noexcept;

    // Reseeds every noise and random interval, so tests can reproduce a run.
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    static juce::StringArray getTypeNames();
    static juce::StringArray getSweepDirectionNames();

    // Written by the panel.
    std::atomic<bool> impulsePending { false };
    std::atomic<bool> stepOn { false };
    std::atomic<int> sweepDirection { 0 };
    std::atomic<bool> meteringEnabled { false };
    // Read by the panel.
    std::atomic<float> outputPeak { 0.0f };

    float getCurrentFrequency() const noexcept { return frequencyHz.load (std::memory_order_relaxed); }

private:
    float nextSample (int type, float frequency) noexcept;
    float white() noexcept { return 2.0f * random.nextFloat() - 1.0f; }
    float pink() noexcept;
    float grey() noexcept;
    float black() noexcept;
    float velvet() noexcept;
    float vinyl() noexcept;
    float tone (BandLimitedTone::Shape shape, float frequency) noexcept;
    float sweep (bool logarithmic) noexcept;
    void advancePhase (double increment) noexcept;
    void advanceSweep() noexcept;

    struct VinylEvent
    {
        int counter = 0, interval = 0;
        float amplitude = 0.0f;
    };
    float vinylEvent (VinylEvent& event, float spacing, int spread, int minimum, float floor, float range, float h, float decay) noexcept;

    double sampleRate = 44100.0;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::atomic<float>* typeValue = nullptr;
    std::atomic<float>* frequencyValue = nullptr;
    std::atomic<float>* gainValue = nullptr;
    std::atomic<float>* sweepTimeValue = nullptr;
    std::atomic<float>* sweepDirectionValue = nullptr;
    std::atomic<float>* vinylWearValue = nullptr;

    int currentType = 0;
    juce::Random random;
    std::atomic<float> frequencyHz { 440.0f };
    std::atomic<float> frequencyTarget { 440.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> frequencySmoother;
    double phase = 0.0;
    std::atomic<float> sweepTime { 1.0f };
    double sweepPosition = 0.0;
    bool sweepRising = true;
    double sweepFade = 1.0;
    bool sweepFadingOut = false;

    std::array<float, 7> pinkRows {};
    int pinkCounter = 0;
    float pinkSum = 0.0f;
    float previousWhite = 0.0f;
    float brownState = 0.0f;
    float previousDifference = 0.0f;
    float greyA = 0.0f, greyC = 0.0f, greyE = 0.0f;
    float greenBand = 0.0f, greenLow = 0.0f;
    std::array<float, 512> orangeLine {};
    int orangeIndex = 0;
    int blackCounter = 0, blackInterval = 0;
    int velvetCounter = 0, velvetInterval = 0;
    float vinylHiss = 0.0f, vinylRumble = 0.0f;
    VinylEvent ticks, pops, crackles;

    float defaultGainDb = 0.0f;
    std::atomic<float> gainTarget { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother;
    // The first block after a reset starts at its own gain instead of ramping from unity.
    bool gainPrimed = false;

    BandLimitedTone tones;
};
} // namespace zu
