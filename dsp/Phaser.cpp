#include "dsp/Phaser.h"
#include "dsp/FilterDesignLimits.h"
#include "dsp/SweepShapes.h"

#include <cmath>
#include <utility>

namespace zu::dsp
{
const std::array<ParameterEntry<Phaser>, 14> Phaser::parameterTable = joinTables (
    std::array<ParameterEntry<Phaser>, 6> { {
        modulatedEntry<Phaser, &Phaser::minFrequency> (ids::phaser::minFrequency),
        modulatedEntry<Phaser, &Phaser::maxFrequency> (ids::phaser::maxFrequency),
        modulatedEntry<Phaser, &Phaser::feedback> (ids::phaser::feedback),
        modulatedEntry<Phaser, &Phaser::mix> (ids::phaser::mix),
        storedEntry<Phaser> (ids::phaser::stages, [] (Phaser& p, float v, ValueSource)
                             { p.stageCount = (int) v; }),
        enableEntry<Phaser> (ids::phaser::enabled),
    } },
    sweepEntries<Phaser>());

Phaser::Phaser()
    : SweptEffect (unlimited, minFrequency, maxFrequency, feedback, mix)
{
    updateWaveform();
}

Phaser::~Phaser()
{
    detach();
}

void Phaser::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void Phaser::bindParameters()
{
    binding.bind<Phaser> (*this, parameterTable);
}

void Phaser::detach()
{
    binding.detach();
}

void Phaser::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Phaser> (*this, parameterTable, parameterID, newValue);
}

void Phaser::prepare (double newSampleRate, int maximumBlockSize)
{
    prepareSweep (newSampleRate, maximumBlockSize);
    highestCorner = highestCornerAt (sampleRate);

    for (auto* chain : { &leftStages[0], &leftStages[1], &rightStages[0], &rightStages[1] })
        chain->reset();

    prepared = true;
}

float Phaser::cornerFrequency (float position, float minimum, float maximum, double rate) noexcept
{
    return limitedCorner (position, minimum, maximum, highestCornerAt (rate));
}

// The limits in float give what they give in double: 20 is a float, and a float corner lies above
// the highest corner in double exactly when it lies above that corner rounded to float (or equals it).
float Phaser::highestCornerAt (double rate) noexcept
{
    return (float) (rate * highestDesignShare);
}

float Phaser::limitedCorner (float position, float minimum, float maximum, float highest) noexcept
{
    const auto corner = (position * (maximum - minimum)) + minimum;
    return juce::jlimit (20.0f, highest, corner);
}

// The TPT all-pass coefficient G = g / (1 + g) with g = tan (pi fc / fs).
float Phaser::coefficientFor (float position, const SweepValues& values) const noexcept
{
    const auto corner = limitedCorner (position, values.minimum, values.maximum, highestCorner);
    const auto g = std::tan (juce::MathConstants<float>::pi * corner / sampleRateFloat);
    return g / (1.0f + g);
}

void Phaser::AllPassChain::reset() noexcept
{
    states.fill (0.0f);
    feedbackState = 0.0f;
}

// The TPT all-pass step (v = G (x - s), lp = v + s, s' = lp + v, y = 2 lp - x) rearranged so that
// each stage puts only one multiply and one add on the chain's critical path:
// y = (2G - 1) x + 2 (1 - G) s and s' = 2G x + (1 - 2G) s.
template <size_t numChains>
std::array<float, numChains> Phaser::runChains (const std::array<AllPassChain*, numChains>& chains,
                                                const std::array<float, numChains>& inputs,
                                                const std::array<float, numChains>& coefficients,
                                                float feedbackAmount,
                                                int numStages) noexcept
{
    struct Step
    {
        float outputFromInput, outputFromState, stateFromInput, stateFromState;
    };
    std::array<Step, numChains> steps;
    std::array<float, numChains> v;
    for (size_t c = 0; c < numChains; ++c)
    {
        const auto g = coefficients[c];
        steps[c] = { 2.0f * g - 1.0f, 2.0f - 2.0f * g, 2.0f * g, 1.0f - 2.0f * g };
        v[c] = inputs[c] - chains[c]->feedbackState;
    }

    auto stage = [&] (size_t c, float& s)
    {
        const auto x = v[c];
        v[c] = steps[c].outputFromInput * x + steps[c].outputFromState * s;
        s = steps[c].stateFromInput * x + steps[c].stateFromState * s;
    };

    // The chains are expanded at compile time within each stage, which keeps them in registers.
    for (size_t i = 0; i < (size_t) numStages; ++i)
        [&]<size_t... c> (std::index_sequence<c...>) { (stage (c, chains[c]->states[i]), ...); }
    (std::make_index_sequence<numChains>());

    for (size_t c = 0; c < numChains; ++c)
        chains[c]->feedbackState = feedbackAmount * v[c];
    return v;
}

std::pair<float, float> Phaser::stereoWet (const SweepOscillator::Positions& p, float left, float right, int sweepMode, int numStages, const SweepValues& values) noexcept
{
    // Linked sides share their positions, and so their coefficients: the tangents are not repeated.
    const auto leftCoefficient0 = coefficientFor (p.left[0], values);
    auto rightCoefficient = [&] (size_t tap, float leftCoefficient)
    { return p.right[tap] == p.left[tap] ? leftCoefficient : coefficientFor (p.right[tap], values); };

    if (sweepMode == SweepOscillator::normal)
    {
        const auto y = runChains<2> ({ &leftStages[0], &rightStages[0] }, { left, right }, { leftCoefficient0, rightCoefficient (0, leftCoefficient0) }, values.feedback, numStages);
        return { y[0], y[1] };
    }

    const auto leftCoefficient1 = coefficientFor (p.left[1], values);
    const auto y = runChains<4> ({ &leftStages[0], &leftStages[1], &rightStages[0], &rightStages[1] },
                                 { left, left, right, right },
                                 { leftCoefficient0, leftCoefficient1, rightCoefficient (0, leftCoefficient0), rightCoefficient (1, leftCoefficient1) },
                                 values.feedback,
                                 numStages);
    return { SweepShapes::tapMix (p.left[0], y[0], p.left[1], y[1]),
             SweepShapes::tapMix (p.right[0], y[2], p.right[1], y[3]) };
}

float Phaser::monoWet (const SweepOscillator::Positions& p, float input, int sweepMode, int numStages, const SweepValues& values) noexcept
{
    if (sweepMode == SweepOscillator::normal)
        return runChains<1> ({ &leftStages[0] }, { input }, { coefficientFor (p.left[0], values) }, values.feedback, numStages)[0];

    const auto y = runChains<2> ({ &leftStages[0], &leftStages[1] }, { input, input }, { coefficientFor (p.left[0], values), coefficientFor (p.left[1], values) }, values.feedback, numStages);
    return SweepShapes::tapMix (p.left[0], y[0], p.left[1], y[1]);
}

void Phaser::processStereo (float* left, float* right, int numSamples) noexcept
{
    const auto numStages = juce::jlimit (0, maximumStages, stageCount.load());
    processSweptStereo (left, right, numSamples, [this, numStages] (const SweepOscillator::Positions& positions, float xL, float xR, int sweepMode, const SweepValues& values)
                        { return stereoWet (positions, xL, xR, sweepMode, numStages, values); });
}

void Phaser::processMono (float* samples, int numSamples) noexcept
{
    const auto numStages = juce::jlimit (0, maximumStages, stageCount.load());
    processSweptMono (samples, numSamples, [this, numStages] (const SweepOscillator::Positions& positions, float x, int sweepMode, const SweepValues& values)
                      { return monoWet (positions, x, sweepMode, numStages, values); });
}
} // namespace zu::dsp
