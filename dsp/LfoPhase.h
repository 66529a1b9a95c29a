#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zu::dsp
{
// A phase running over 0..2 pi at a frequency that glides over 50 ms, stepped with exactly the
// arithmetic of juce::dsp::Oscillator (whose samples the sweeps and the tremolo were recorded with),
// but with the shape left to the caller and the step divided out once while the frequency stands.
class LfoPhase
{
public:
    // Back to phase 0, the glide timed for the rate; the frequency stays where it was.
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = (float) newSampleRate;
        phase = 0.0f;
        if (sampleRate > 0.0f)
            frequency.reset ((double) sampleRate, 0.05);
        updateSteadyIncrement();
    }

    // Glides to the frequency.
    void setFrequency (float hz) noexcept
    {
        frequency.setTargetValue (hz);
        updateSteadyIncrement();
    }

    // Goes to the frequency at once.
    void jumpToFrequency (float hz) noexcept
    {
        frequency.setCurrentAndTargetValue (hz);
        updateSteadyIncrement();
    }

    // The phase before this step, less pi: the shapes' argument.
    float advance() noexcept
    {
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;
        const auto increment = frequency.isSmoothing() ? twoPi * frequency.getNextValue() / sampleRate : steadyIncrement;
        const auto last = phase;
        auto next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
        return last - juce::MathConstants<float>::pi;
    }

private:
    // The same bits as the gliding step gives once the glide has reached its target.
    void updateSteadyIncrement() noexcept { steadyIncrement = juce::MathConstants<float>::twoPi * frequency.getTargetValue() / sampleRate; }

    juce::SmoothedValue<float> frequency { 440.0f };
    float sampleRate = 44100.0f;
    float phase = 0.0f;
    float steadyIncrement = 0.0f;
};
} // namespace zu::dsp
