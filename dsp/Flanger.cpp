#include "dsp/Flanger.h"
#include "dsp/SweepShapes.h"

namespace zu::dsp
{
namespace
{
    // 66 ms of line, the 32-bit constant widened to double: 2911 samples at 44.1 kHz, 3168 at 48 kHz.
    constexpr float maximumDelaySeconds = 0.066f;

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
    : SweptEffect ({ 20.0, 300.0, 0.01, 20.0 }, minDelay, maxDelay, feedback, mix)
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

void Flanger::prepare (double newSampleRate, int maximumBlockSize)
{
    prepareSweep (newSampleRate, maximumBlockSize);

    const auto lineLength = 1 + (int) (sampleRate * (double) maximumDelaySeconds);
    for (auto* line : { &leftDelays[0], &leftDelays[1], &rightDelays[0], &rightDelays[1] })
        line->prepare (lineLength);

    prepared = true;
}

// Read before write: what comes out was written a delay's worth of samples earlier.
float Flanger::tapStep (DelayLine& line, float position, float input, const SweepValues& values) noexcept
{
    const auto delayMs = (position * (values.maximum - values.minimum)) + values.minimum;
    const auto delaySamples = juce::jmax (minimumDelaySamples, delayMs * 0.001f * sampleRateFloat);
    line.setDelay (delaySamples);
    const auto output = line.read();
    line.push (input + values.feedback * output);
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
    processSweptStereo (left, right, numSamples, [this] (const SweepOscillator::Positions& positions, float xL, float xR, int sweepMode, const SweepValues& values)
                        { return std::pair { sideOutput (leftDelays, positions.left, xL, sweepMode, values),
                                             sideOutput (rightDelays, positions.right, xR, sweepMode, values) }; });
}

void Flanger::processMono (float* samples, int numSamples) noexcept
{
    processSweptMono (samples, numSamples, [this] (const SweepOscillator::Positions& positions, float x, int sweepMode, const SweepValues& values)
                      { return sideOutput (leftDelays, positions.left, x, sweepMode, values); });
}
} // namespace zu::dsp
