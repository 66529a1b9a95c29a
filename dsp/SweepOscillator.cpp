#include "dsp/SweepOscillator.h"
#include "dsp/SweepShapes.h"

namespace zu::dsp
{
namespace
{
    // A quarter of a cycle (pi/2 of 2 pi), in float as the lead was always computed.
    constexpr float quarterCycle = (1.0f * juce::MathConstants<float>::halfPi) / juce::MathConstants<float>::twoPi;
    constexpr int maximumTapLead = 48000;

    void prepareOscillator (juce::dsp::Oscillator<float>& oscillator, const juce::dsp::ProcessSpec& spec, float rate)
    {
        oscillator.prepare (spec);
        oscillator.setFrequency (rate, true);
    }
} // namespace

SweepOscillator::SweepOscillator()
{
    for (auto* ramp : { &leftRamps[0], &leftRamps[1], &rightRamps[0], &rightRamps[1] })
        ramp->initialise (&SweepShapes::sawtooth);
    leftLfo.initialise (&SweepShapes::sine);
    rightLfo.initialise (&SweepShapes::sine);
}

int SweepOscillator::tapLeadSamples (double sampleRate, float rate) noexcept
{
    const auto lead = (sampleRate / (double) rate) * (double) quarterCycle;
    // A rate of 0 or less, or one so slow that the lead passes the cap, starts at the cap.
    return lead >= 0.0 && lead < (double) maximumTapLead ? (int) lead : maximumTapLead;
}

void SweepOscillator::prepare (double sampleRate, int maximumBlockSize, float leftRate, float rightRate)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 1 };

    prepareOscillator (leftRamps[0], spec, leftRate);
    prepareOscillator (leftRamps[1], spec, leftRate);
    prepareOscillator (rightRamps[0], spec, rightRate);
    prepareOscillator (rightRamps[1], spec, rightRate);
    prepareOscillator (leftLfo, spec, leftRate);
    prepareOscillator (rightLfo, spec, rightRate);

    for (int i = tapLeadSamples (sampleRate, leftRate); --i >= 0;)
        leftRamps[1].processSample (0.0f);
    for (int i = tapLeadSamples (sampleRate, rightRate); --i >= 0;)
        rightRamps[1].processSample (0.0f);
}

void SweepOscillator::setShape (int waveform) noexcept
{
    if (auto shape = SweepShapes::sweepShape (waveform))
    {
        leftLfo.initialise (shape);
        rightLfo.initialise (shape);
    }
}

void SweepOscillator::setRate (Oscillator& lfo, std::array<Oscillator, 2>& ramps, float rate) noexcept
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

float SweepOscillator::rampPosition (float rampOutput, int mode) noexcept
{
    return SweepShapes::position (mode == barberpoleDown ? -rampOutput : rampOutput);
}

void SweepOscillator::nextStereo (int mode, bool linked, Positions& positions) noexcept
{
    if (mode == normal)
    {
        const auto left = leftLfo.processSample (0.0f);
        const auto right = rightLfo.processSample (0.0f);
        positions.left[0] = SweepShapes::position (left);
        positions.right[0] = SweepShapes::position (linked ? left : right);
        return;
    }

    for (size_t k = 0; k < 2; ++k)
    {
        const auto left = leftRamps[k].processSample (0.0f);
        const auto right = rightRamps[k].processSample (0.0f);
        positions.left[k] = rampPosition (left, mode);
        positions.right[k] = rampPosition (linked ? left : right, mode);
    }
}

void SweepOscillator::nextLeft (int mode, Positions& positions) noexcept
{
    if (mode == normal)
    {
        positions.left[0] = SweepShapes::position (leftLfo.processSample (0.0f));
        return;
    }

    for (size_t k = 0; k < 2; ++k)
        positions.left[k] = rampPosition (leftRamps[k].processSample (0.0f), mode);
}
} // namespace zu::dsp
