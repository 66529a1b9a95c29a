#include "dsp/SweepOscillator.h"

namespace zu::dsp
{
namespace
{
    // A quarter of a cycle (pi/2 of 2 pi), in float as the lead was always computed.
    constexpr float quarterCycle = (1.0f * juce::MathConstants<float>::halfPi) / juce::MathConstants<float>::twoPi;
    constexpr int maximumTapLead = 48000;
} // namespace

SweepOscillator::SweepOscillator() noexcept = default;

int SweepOscillator::tapLeadSamples (double sampleRate, float rate) noexcept
{
    const auto lead = (sampleRate / (double) rate) * (double) quarterCycle;
    // A rate of 0 or less, or one so slow that the lead passes the cap, starts at the cap.
    return lead >= 0.0 && lead < (double) maximumTapLead ? (int) lead : maximumTapLead;
}

void SweepOscillator::prepare (double sampleRate, int, float leftRate, float rightRate)
{
    for (auto* phase : { &leftRamps[0], &leftRamps[1], &leftLfo })
    {
        phase->prepare (sampleRate);
        phase->jumpToFrequency (leftRate);
    }
    for (auto* phase : { &rightRamps[0], &rightRamps[1], &rightLfo })
    {
        phase->prepare (sampleRate);
        phase->jumpToFrequency (rightRate);
    }

    for (int i = tapLeadSamples (sampleRate, leftRate); --i >= 0;)
        leftRamps[1].advance();
    for (int i = tapLeadSamples (sampleRate, rightRate); --i >= 0;)
        rightRamps[1].advance();
}

void SweepOscillator::setShape (int waveform) noexcept
{
    if (auto newShape = SweepShapes::sweepShape (waveform))
        lfoShape = newShape;
}

void SweepOscillator::setRate (LfoPhase& lfo, std::array<LfoPhase, 2>& ramps, float rate) noexcept
{
    lfo.setFrequency (rate);
    ramps[0].setFrequency (rate);
    ramps[1].setFrequency (rate);
}

void SweepOscillator::setRates (float leftRate, float rightRate) noexcept
{
    setRate (leftLfo, leftRamps, leftRate);
    setRate (rightLfo, rightRamps, rightRate);
}

void SweepOscillator::setLeftRate (float leftRate) noexcept
{
    setRate (leftLfo, leftRamps, leftRate);
}
} // namespace zu::dsp
