#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"

#include <array>
#include <atomic>
#include <cmath>

namespace zu::dsp
{
// Feed-forward/feedback compressor with a peak/RMS detector blend, soft knee, automatic make-up,
// automatic attack on sudden rises, program-dependent release and a parallel mix. One class serves
// both instances through the ID prefix ("comp", "comp2").
class Compressor : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int maximumRmsWindow = 512;
    static constexpr int numParameters = 13;

    Compressor();
    ~Compressor() override;

    void prepare (double newSampleRate, int maxBlockSize);
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Any thread that sets a parameter: recomputes the make-up gain from the current settings.
    void updateMakeup();
    void updateBallistics();

    // Gain reduction in dB (0 or positive) for a level in dB, with the current knee, threshold and ratio.
    float computeGainReduction (float levelDb) const noexcept;
    static float gainReductionFor (float levelDb, float kneeDb, float thresholdDb, float ratioValue) noexcept;

    int getRmsWindow() const noexcept { return rmsWindow; }
    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    ModulatedParameter threshold { -20.0f };
    ModulatedParameter ratio { 4.0f };
    ModulatedParameter attack { 10.0f };
    ModulatedParameter release { 100.0f };
    ModulatedParameter knee { 6.0f };
    // Its base value is the make-up in force (automatic or manual), written by updateMakeup.
    ModulatedParameter makeup { 0.0f };
    std::atomic<float> makeupGain { 1.0f };
    std::atomic<float> manualMakeupDb { 0.0f };
    std::atomic<bool> autoMakeup { true };
    ModulatedParameter feedforwardBackward { 0.0f };
    ModulatedParameter peakRms { 0.5f };
    ModulatedParameter parallelMix { 1.0f };
    std::atomic<bool> programRelease { false };
    std::atomic<bool> autoAttack { false };

    // Published every block whatever meteringEnabled says, like inputPeak and outputPeak: the
    // latest sample's values.
    std::atomic<float> gainReductionDb { 0.0f };

private:
    struct Settings
    {
        float feedback, rmsBlend, releaseMs, attackMs, thresholdDb, thresholdGain, mix, makeupGain;
        float kneeDb, ratio;
        // An envelope below this level lies safely under the knee's foot: no reduction.
        float unreducedBelow;
        // The gain computer in natural-log units of the envelope, so that the gain's exponent
        // follows from the logarithm in two or three steps: the slope, the threshold, the knee's
        // foot and the knee's curvature.
        float slope, thresholdNepers, kneeFootNepers, kneeCurvature;
        // The RMS term's weight with the window's normalisation folded in.
        float rmsWeight;
        bool programRelease, autoAttack;
    };

    // The detector's recurrence state, held in registers over a run of samples and written back
    // to the members after it.
    struct Detector
    {
        float gain, reduction, envelope, previous, rmsSum, windowSum;
        int rmsIndex;
    };

    Settings readSettings() const noexcept;
    Detector loadDetector() const noexcept;
    void storeDetector (const Detector& detector) noexcept;
    float releaseTimeFor (float detector, const Settings& settings) noexcept;
    // timesVary: the automatic attack or the program release may change the envelope's times
    // from sample to sample (or the settings are read anew for each sample); otherwise the
    // follower holds the block's times already.
    template <bool timesVary>
    float nextGain (Detector& detector, float level, const Settings& settings) noexcept;
    template <bool timesVary>
    void gainsFor (const float* levels, float* gains, int numSamples, const Settings& settings) noexcept;
    void setBallisticsTimes (float attackMs, float releaseMs) noexcept;
    void compressMono (float* samples, int numSamples) noexcept;
    void compressStereo (float* left, float* right, int numSamples) noexcept;
    void publish (float lastInput, float lastOutput, float lastReduction) noexcept;

    static const std::array<ParameterEntry<Compressor>, numParameters> parameterTable;
    ParameterBinding binding { *this };

    // The peak envelope follower, with juce::dsp::BallisticsFilter's arithmetic (so the same
    // samples) but inline in the detector loop: every sample's gain waits on it.
    struct Envelope
    {
        double expFactor = 0.0;
        float attack = 0.0f, release = 0.0f, level = 0.0f;

        void prepare (double rate) noexcept { expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / rate; }
        float coefficientFor (float timeMs) const noexcept { return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs); }
    };

    Envelope ballistics;
    // The times whose coefficients the follower holds. The attack keeps two, as the automatic
    // attack switches between the set time and a shorter one from sample to sample.
    std::array<float, 2> ballisticsAttackMs { -1.0f, -1.0f }, attackCoefficients {};
    float ballisticsReleaseMs = -1.0f;

    double sampleRate = 44100.0;
    float lastGain = 1.0f;
    float lastReductionDb = 0.0f;
    float previousDetector = 0.0f;
    float programReleaseAmount = 0.0f;
    int rmsWindow = 64;
    float rmsScale = 0.125f; // 1 / sqrt (rmsWindow)
    std::array<float, maximumRmsWindow> rmsRing {};
    int rmsIndex = 0;
    float rmsSum = 0.0f;
    float windowSum = 0.0f; // this window's entries so far
};
} // namespace zu::dsp
