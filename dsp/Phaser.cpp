#include "dsp/Phaser.h"
#include "core/NoteValues.h"
#include "dsp/SignalGuards.h"
#include "dsp/SweepShapes.h"

#include <cmath>
#include <utility>

namespace zu::dsp
{
namespace
{
// Listener IDs in the order they are registered and compared.
enum class Suffix
{
    minFrequency,
    maxFrequency,
    feedback,
    mix,
    stages,
    waveform,
    leftRate,
    rightRate,
    mode,
    enabled,
    tempoSync,
    leftNoteValue,
    rightNoteValue,
    rateLinked
};

constexpr std::array<const char*, 14> suffixes { "MinFrequency", "MaxFrequency", "Feedback", "Mix", "Stages",
                                                 "Waveform", "LeftRate", "RightRate", "Mode", "Enabled",
                                                 "TempoSync", "LeftNoteValue", "RightNoteValue", "RateLinked" };

constexpr double smoothingSeconds = 0.005;
} // namespace

Phaser::Phaser()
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
    binding.setSuffixes (suffixes);
    binding.addListeners();
    binding.readValues ([this] (size_t index, float value) { store ((int) index, value, false); });

    auto idOf = [this] (Suffix suffix) { return binding.getID ((size_t) suffix); };
    minFrequency.parameter.attach (binding.getTree(), idOf (Suffix::minFrequency));
    maxFrequency.parameter.attach (binding.getTree(), idOf (Suffix::maxFrequency));
    feedback.parameter.attach (binding.getTree(), idOf (Suffix::feedback));
    mix.parameter.attach (binding.getTree(), idOf (Suffix::mix));
    leftRate.attach (binding.getTree(), idOf (Suffix::leftRate));
    rightRate.attach (binding.getTree(), idOf (Suffix::rightRate));
}

void Phaser::detach()
{
    binding.detach();
}

void Phaser::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = binding.indexOf (parameterID); index >= 0)
        store (index, newValue, true);
}

// `fromHost` is false while binding: the stored values then trigger neither a sync nor a shape switch.
void Phaser::store (int index, float value, bool fromHost) noexcept
{
    switch ((Suffix) index)
    {
        case Suffix::minFrequency: minFrequency.parameter.baseValue = value; break;
        case Suffix::maxFrequency: maxFrequency.parameter.baseValue = value; break;
        case Suffix::feedback:     feedback.parameter.baseValue = value; break;
        case Suffix::mix:          mix.parameter.baseValue = value; break;
        case Suffix::stages:       stageCount = (int) value; break;
        case Suffix::leftRate:     leftRate.baseValue = value; break;
        case Suffix::rightRate:    rightRate.baseValue = value; break;
        case Suffix::mode:         mode = (int) value; break;
        case Suffix::enabled:      enableCrossfade.enabled = value > 0.5f; break;
        case Suffix::rateLinked:   rateLinked = value > 0.5f; break;
        case Suffix::waveform:
            waveform = (int) value;
            if (fromHost)
                waveformChanged = true;
            break;
        case Suffix::tempoSync:
            tempoSync = value > 0.5f;
            if (fromHost && tempoSync)
                updateSyncedRates();
            break;
        case Suffix::leftNoteValue:
            leftNoteIndex = (int) value;
            if (fromHost && tempoSync)
                updateSyncedRates();
            break;
        case Suffix::rightNoteValue:
            rightNoteIndex = (int) value;
            if (fromHost && tempoSync)
                updateSyncedRates();
            break;
    }
}

void Phaser::setBpm (double newBpm) noexcept
{
    if (! (std::isfinite (newBpm) && newBpm > 0.0))
        return;

    bpm = newBpm;
    if (tempoSync)
        updateSyncedRates();
}

void Phaser::updateSyncedRates() noexcept
{
    const auto tempo = bpm.load();
    leftRate.baseValue = (float) syncedRateHz (leftNoteIndex, tempo);
    rightRate.baseValue = (float) syncedRateHz (rightNoteIndex, tempo);
}

void Phaser::updateWaveform() noexcept
{
    sweep.setShape (waveform);
}

void Phaser::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    sampleRateFloat = (float) newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);

    sweep.prepare (sampleRate, maximumBlockSize, leftRate.getModulatedValue(), rightRate.getModulatedValue());
    updateWaveform();

    for (auto* chain : { &leftStages[0], &leftStages[1], &rightStages[0], &rightStages[1] })
        chain->reset();

    for (auto* value : { &minFrequency, &maxFrequency, &feedback, &mix })
        value->reset (sampleRate, smoothingSeconds);

    prepared = true;
}

float Phaser::cornerFrequency (float position, float minimum, float maximum, double rate) noexcept
{
    const auto corner = (position * (maximum - minimum)) + minimum;
    return (float) juce::jlimit (20.0, rate * 0.49, (double) corner);
}

// The TPT all-pass coefficient G = g / (1 + g) with g = tan (pi fc / fs).
float Phaser::coefficientFor (float position, const SweepValues& values) const noexcept
{
    const auto corner = cornerFrequency (position, values.minFrequency, values.maxFrequency, sampleRate);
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
                                                float feedbackAmount, int numStages) noexcept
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

Phaser::SweepValues Phaser::nextSweepValues() noexcept
{
    SweepValues values;
    values.feedback = feedback.getNextValue();
    values.mix = mix.getNextValue();
    values.minFrequency = minFrequency.getNextValue();
    values.maxFrequency = maxFrequency.getNextValue();
    return values;
}

std::pair<float, float> Phaser::stereoWet (const SweepOscillator::Positions& p, float left, float right,
                                           int sweepMode, int numStages, const SweepValues& values) noexcept
{
    // Linked sides share their positions, and so their coefficients: the tangents are not repeated.
    const auto leftCoefficient0 = coefficientFor (p.left[0], values);
    auto rightCoefficient = [&] (size_t tap, float leftCoefficient)
    { return p.right[tap] == p.left[tap] ? leftCoefficient : coefficientFor (p.right[tap], values); };

    if (sweepMode == SweepOscillator::normal)
    {
        const auto y = runChains<2> ({ &leftStages[0], &rightStages[0] }, { left, right },
                                     { leftCoefficient0, rightCoefficient (0, leftCoefficient0) }, values.feedback,
                                     numStages);
        return { y[0], y[1] };
    }

    const auto leftCoefficient1 = coefficientFor (p.left[1], values);
    const auto y = runChains<4> ({ &leftStages[0], &leftStages[1], &rightStages[0], &rightStages[1] },
                                 { left, left, right, right },
                                 { leftCoefficient0, leftCoefficient1, rightCoefficient (0, leftCoefficient0),
                                   rightCoefficient (1, leftCoefficient1) },
                                 values.feedback, numStages);
    return { SweepShapes::tapMix (p.left[0], y[0], p.left[1], y[1]),
             SweepShapes::tapMix (p.right[0], y[2], p.right[1], y[3]) };
}

float Phaser::monoWet (const SweepOscillator::Positions& p, float input, int sweepMode, int numStages,
                       const SweepValues& values) noexcept
{
    if (sweepMode == SweepOscillator::normal)
        return runChains<1> ({ &leftStages[0] }, { input }, { coefficientFor (p.left[0], values) }, values.feedback,
                             numStages)[0];

    const auto y = runChains<2> ({ &leftStages[0], &leftStages[1] }, { input, input },
                                 { coefficientFor (p.left[0], values), coefficientFor (p.left[1], values) },
                                 values.feedback, numStages);
    return SweepShapes::tapMix (p.left[0], y[0], p.left[1], y[1]);
}

void Phaser::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! prepared || ! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);
    // Non-finite input would stay in the recursive state long after it passed.
    SignalGuards::scrubNonFinite (left, numSamples);
    SignalGuards::scrubNonFinite (right, numSamples);

    if (waveformChanged.exchange (false))
        updateWaveform();
    const auto sweepMode = mode.load();
    const auto numStages = juce::jlimit (0, maximumStages, stageCount.load());
    sweep.setRates (leftRate.getModulatedValue(), rightRate.getModulatedValue());
    const bool linked = rateLinked.load();

    SweepOscillator::Positions positions;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto values = nextSweepValues();
        sweep.nextStereo (sweepMode, linked, positions);
        const auto xL = left[i], xR = right[i];
        const auto [wetL, wetR] = stereoWet (positions, xL, xR, sweepMode, numStages, values);
        left[i] = values.mix * wetL + (1.0f - values.mix) * xL;
        right[i] = values.mix * wetR + (1.0f - values.mix) * xR;
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}

void Phaser::processMono (float* samples, int numSamples) noexcept
{
    if (! prepared || ! enableCrossfade.beginBlock (samples, numSamples, nullptr))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, samples, nullptr, numSamples);
    SignalGuards::scrubNonFinite (samples, numSamples);

    if (waveformChanged.exchange (false))
        updateWaveform();
    const auto sweepMode = mode.load();
    const auto numStages = juce::jlimit (0, maximumStages, stageCount.load());
    sweep.setLeftRate (leftRate.getModulatedValue());

    SweepOscillator::Positions positions;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto values = nextSweepValues();
        sweep.nextLeft (sweepMode, positions);
        const auto x = samples[i];
        const auto wet = monoWet (positions, x, sweepMode, numStages, values);
        samples[i] = values.mix * wet + (1.0f - values.mix) * x;
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}
} // namespace zu::dsp
