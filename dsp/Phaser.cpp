#include "dsp/Phaser.h"
#include "core/NoteValues.h"
#include "dsp/SignalGuards.h"
#include "dsp/SweepShapes.h"

#include <cmath>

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
    if (parameters != nullptr)
        detach();

    parameters = tree;
    prefix = newPrefix;

    if (parameters != nullptr)
        bindParameters();
}

void Phaser::bindParameters()
{
    parameterIDs.clear();
    for (auto* suffix : suffixes)
        parameterIDs.push_back (prefix + suffix);

    for (size_t i = 0; i < parameterIDs.size(); ++i)
    {
        parameters->addParameterListener (parameterIDs[i], this);
        if (auto* raw = parameters->getRawParameterValue (parameterIDs[i]))
            store ((int) i, raw->load(), false);
    }

    auto idOf = [this] (Suffix suffix) { return parameterIDs[(size_t) suffix]; };
    minFrequency.parameter.attach (parameters, idOf (Suffix::minFrequency));
    maxFrequency.parameter.attach (parameters, idOf (Suffix::maxFrequency));
    feedback.parameter.attach (parameters, idOf (Suffix::feedback));
    mix.parameter.attach (parameters, idOf (Suffix::mix));
    leftRate.attach (parameters, idOf (Suffix::leftRate));
    rightRate.attach (parameters, idOf (Suffix::rightRate));
}

void Phaser::detach()
{
    if (parameters == nullptr)
        return;
    for (const auto& id : parameterIDs)
        parameters->removeParameterListener (id, this);
    parameters = nullptr;
}

void Phaser::parameterChanged (const juce::String& parameterID, float newValue)
{
    for (size_t i = 0; i < parameterIDs.size(); ++i)
    {
        if (parameterID == parameterIDs[i])
        {
            store ((int) i, newValue, true);
            return;
        }
    }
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
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * (double) corner / sampleRate);
    return g / (1.0f + g);
}

void Phaser::AllPassChain::reset() noexcept
{
    states.fill (0.0f);
    feedbackState = 0.0f;
}

float Phaser::AllPassChain::process (float input, float coefficient, float feedbackAmount, int numStages) noexcept
{
    auto v = input - feedbackState;
    for (int i = 0; i < numStages; ++i)
    {
        auto& s = states[(size_t) i];
        const auto a = coefficient * (v - s);
        const auto lowPass = a + s;
        s = lowPass + a;
        v = 2.0f * lowPass - v;
    }
    feedbackState = feedbackAmount * v;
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

float Phaser::sideOutput (std::array<AllPassChain, 2>& chains, const std::array<float, 2>& positions, float input,
                          int sweepMode, int numStages, const SweepValues& values) noexcept
{
    if (sweepMode == SweepOscillator::normal)
        return chains[0].process (input, coefficientFor (positions[0], values), values.feedback, numStages);

    const auto y0 = chains[0].process (input, coefficientFor (positions[0], values), values.feedback, numStages);
    const auto y1 = chains[1].process (input, coefficientFor (positions[1], values), values.feedback, numStages);
    return SweepShapes::tapMix (positions[0], y0, positions[1], y1);
}

void Phaser::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! prepared || ! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    SignalGuards::scrubNonFinite (left, numSamples);
    SignalGuards::scrubNonFinite (right, numSamples);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);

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
        const auto wetL = sideOutput (leftStages, positions.left, xL, sweepMode, numStages, values);
        const auto wetR = sideOutput (rightStages, positions.right, xR, sweepMode, numStages, values);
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

    SignalGuards::scrubNonFinite (samples, numSamples);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, samples, nullptr, numSamples);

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
        const auto wet = sideOutput (leftStages, positions.left, x, sweepMode, numStages, values);
        samples[i] = values.mix * wet + (1.0f - values.mix) * x;
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}
} // namespace zu::dsp
