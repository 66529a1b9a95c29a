#include "dsp/Flanger.h"
#include "dsp/SweepShapes.h"

namespace zu::dsp
{
namespace
{
// 66 ms of line, the 32-bit constant widened to double: 2911 samples at 44.1 kHz, 3168 at 48 kHz.
constexpr float maximumDelaySeconds = 0.066f;
constexpr double smoothingSeconds = 0.005;

// A delay under one sample would read the slot the same step is about to overwrite, which holds
// audio one whole line old.
constexpr float minimumDelaySamples = 1.0f;
} // namespace

const std::array<ParameterEntry<Flanger>, 13> Flanger::parameterTable = joinTables (
    std::array<ParameterEntry<Flanger>, 5> { {
        modulatedEntry<Flanger, &Flanger::minDelay> (ids::flanger::minDelay),
        modulatedEntry<Flanger, &Flanger::maxDelay> (ids::flanger::maxDelay),
        modulatedEntry<Flanger, &Flanger::feedback> (ids::flanger::feedback),
        modulatedEntry<Flanger, &Flanger::mix> (ids::flanger::mix),
        enableEntry<Flanger> (ids::flanger::enabled),
    } },
    sweepEntries<Flanger>());

Flanger::Flanger()
    : SweepControls ({ 20.0, 300.0, 0.01, 20.0 })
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
    binding.bind<Flanger> (*this, parameterTable);
}

void Flanger::detach()
{
    binding.detach();
}

void Flanger::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Flanger> (*this, parameterTable, parameterID, newValue);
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

float Flanger::sideOutput (std::array<DelayLine, 2>& lines, const std::array<float, 2>& positions, float input, int sweepMode, const SweepValues& values) noexcept
{
    if (sweepMode == SweepOscillator::normal)
        return tapStep (lines[0], positions[0], input, values);

    const auto y0 = tapStep (lines[0], positions[0], input, values);
    const auto y1 = tapStep (lines[1], positions[1], input, values);
    return SweepShapes::tapMix (positions[0], y0, positions[1], y1);
}

void Flanger::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! prepared)
        return;

    runBlock (left, right, numSamples, {}, [&]
              {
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
        } });
}

void Flanger::processMono (float* samples, int numSamples) noexcept
{
    if (! prepared)
        return;

    runBlock (samples, nullptr, numSamples, {}, [&]
              {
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
        } });
}
} // namespace zu::dsp
