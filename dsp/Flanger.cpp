#include "dsp/Flanger.h"
#include "core/NoteValues.h"
#include "dsp/SignalGuards.h"
#include "dsp/SweepShapes.h"

namespace zu::dsp
{
namespace
{
// Listener IDs in the order they are registered and compared.
enum class Suffix
{
    minDelay,
    maxDelay,
    feedback,
    mix,
    waveform,
    enabled,
    leftRate,
    rightRate,
    mode,
    tempoSync,
    leftNoteValue,
    rightNoteValue,
    rateLinked
};

constexpr std::array<const char*, 13> suffixes { "MinDelay", "MaxDelay", "Feedback", "Mix", "Waveform",
                                                 "Enabled", "LeftRate", "RightRate", "Mode", "TempoSync",
                                                 "LeftNoteValue", "RightNoteValue", "RateLinked" };

// 66 ms of line, the 32-bit constant widened to double: 2911 samples at 44.1 kHz, 3168 at 48 kHz.
constexpr float maximumDelaySeconds = 0.066f;
constexpr double smoothingSeconds = 0.005;

// A delay under one sample would read the slot the same step is about to overwrite, which holds
// audio one whole line old.
constexpr float minimumDelaySamples = 1.0f;
} // namespace

Flanger::Flanger()
{
    updateWaveform();
}

Flanger::~Flanger()
{
    detach();
}

void Flanger::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void Flanger::bindParameters()
{
    binding.setSuffixes (suffixes);
    binding.addListeners();
    binding.readValues ([this] (size_t index, float value) { store ((int) index, value, false); });

    auto idOf = [this] (Suffix suffix) { return binding.getID ((size_t) suffix); };
    minDelay.parameter.attach (binding.getTree(), idOf (Suffix::minDelay));
    maxDelay.parameter.attach (binding.getTree(), idOf (Suffix::maxDelay));
    feedback.parameter.attach (binding.getTree(), idOf (Suffix::feedback));
    mix.parameter.attach (binding.getTree(), idOf (Suffix::mix));
    leftRate.attach (binding.getTree(), idOf (Suffix::leftRate));
    rightRate.attach (binding.getTree(), idOf (Suffix::rightRate));
}

void Flanger::detach()
{
    binding.detach();
}

void Flanger::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = binding.indexOf (parameterID); index >= 0)
        store (index, newValue, true);
}

// `fromHost` is false while binding: the stored values then trigger neither a sync nor a shape switch.
void Flanger::store (int index, float value, bool fromHost) noexcept
{
    switch ((Suffix) index)
    {
        case Suffix::minDelay:  minDelay.parameter.baseValue = value; break;
        case Suffix::maxDelay:  maxDelay.parameter.baseValue = value; break;
        case Suffix::feedback:  feedback.parameter.baseValue = value; break;
        case Suffix::mix:       mix.parameter.baseValue = value; break;
        case Suffix::enabled:   enableCrossfade.enabled = value > 0.5f; break;
        case Suffix::leftRate:  leftRate.baseValue = value; break;
        case Suffix::rightRate: rightRate.baseValue = value; break;
        case Suffix::mode:      mode = (int) value; break;
        case Suffix::rateLinked: rateLinked = value > 0.5f; break;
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

void Flanger::setBpm (double newBpm) noexcept
{
    if (! (std::isfinite (newBpm) && newBpm > 0.0))
        return;

    bpm = juce::jlimit (20.0, 300.0, newBpm);
    if (tempoSync)
        updateSyncedRates();
}

void Flanger::updateSyncedRates() noexcept
{
    const auto tempo = bpm.load();
    auto syncedRate = [tempo] (int noteIndex)
    { return (float) juce::jlimit (0.01, 20.0, syncedRateHz (noteIndex, tempo)); };

    leftRate.baseValue = syncedRate (leftNoteIndex);
    rightRate.baseValue = syncedRate (rightNoteIndex);
}

void Flanger::updateWaveform() noexcept
{
    sweep.setShape (waveform);
}

void Flanger::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    sampleRateFloat = (float) newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);

    sweep.prepare (sampleRate, maximumBlockSize, leftRate.getModulatedValue(), rightRate.getModulatedValue());

    const auto lineLength = 1 + (int) (sampleRate * (double) maximumDelaySeconds);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 1 };
    for (auto* line : { &leftDelays[0], &leftDelays[1], &rightDelays[0], &rightDelays[1] })
    {
        line->setMaximumDelayInSamples (lineLength);
        line->prepare (spec);
        line->reset();
    }

    for (auto* value : { &minDelay, &maxDelay, &feedback, &mix })
        value->reset (sampleRate, smoothingSeconds);

    updateWaveform();
    prepared = true;
}

Flanger::SweepValues Flanger::nextSweepValues() noexcept
{
    SweepValues values;
    values.feedback = feedback.getNextValue();
    values.mix = mix.getNextValue();
    values.minDelay = minDelay.getNextValue();
    values.maxDelay = maxDelay.getNextValue();
    return values;
}

// Read before write: what comes out was written a delay's worth of samples earlier.
float Flanger::tapStep (DelayLine& line, float position, float input, const SweepValues& values) noexcept
{
    const auto delayMs = (position * (values.maxDelay - values.minDelay)) + values.minDelay;
    const auto delaySamples = juce::jmax (minimumDelaySamples, delayMs * 0.001f * sampleRateFloat);
    const auto output = line.popSample (0, delaySamples);
    line.pushSample (0, input + values.feedback * output);
    return output;
}

float Flanger::sideOutput (std::array<DelayLine, 2>& lines, const std::array<float, 2>& positions, float input,
                           int sweepMode, const SweepValues& values) noexcept
{
    if (sweepMode == SweepOscillator::normal)
        return tapStep (lines[0], positions[0], input, values);

    const auto y0 = tapStep (lines[0], positions[0], input, values);
    const auto y1 = tapStep (lines[1], positions[1], input, values);
    return SweepShapes::tapMix (positions[0], y0, positions[1], y1);
}

void Flanger::processStereo (float* left, float* right, int numSamples) noexcept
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
    sweep.setRates (leftRate.getModulatedValue(), rightRate.getModulatedValue());
    const bool linked = rateLinked.load();

    SweepOscillator::Positions positions;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto values = nextSweepValues();
        sweep.nextStereo (sweepMode, linked, positions);
        const auto xL = left[i], xR = right[i];
        const auto wetL = sideOutput (leftDelays, positions.left, xL, sweepMode, values);
        const auto wetR = sideOutput (rightDelays, positions.right, xR, sweepMode, values);
        left[i] = (1.0f - values.mix) * xL + values.mix * wetL;
        right[i] = (1.0f - values.mix) * xR + values.mix * wetR;
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}

void Flanger::processMono (float* samples, int numSamples) noexcept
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
    sweep.setLeftRate (leftRate.getModulatedValue());

    SweepOscillator::Positions positions;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto values = nextSweepValues();
        sweep.nextLeft (sweepMode, positions);
        const auto x = samples[i];
        const auto wet = sideOutput (leftDelays, positions.left, x, sweepMode, values);
        samples[i] = (1.0f - values.mix) * x + values.mix * wet;
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}
} // namespace zu::dsp
