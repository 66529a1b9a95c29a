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

// The delay in samples a sweep position gives.
float Flanger::delayFor (float position, const SweepValues& values) const noexcept
{
    const auto delayMs = (position * (values.maximum - values.minimum)) + values.minimum;
    return juce::jmax (minimumDelaySamples, delayMs * 0.001f * sampleRateFloat);
}

// Read before write: what comes out was written a delay's worth of samples earlier.
forcedinline float Flanger::tapStep (DelayLine& line, float delaySamples, float input, float feedbackAmount) noexcept
{
    line.setDelay (delaySamples);
    const auto output = line.read();
    line.push (input + feedbackAmount * output);
    return output;
}

// One side's wet samples over a chunk: a tap per sample, or the two barberpole taps mixed.
void Flanger::sideWet (std::array<DelayLine, 2>& lines, const SweepChunk& chunk, int side, const float* input, float* wet, int sweepMode) noexcept
{
    auto positions = [&] (int i) -> const std::array<float, 2>&
    {
        const auto& p = chunk.positions[(size_t) i];
        return side == 0 ? p.left : p.right;
    };

    if (sweepMode == SweepOscillator::normal)
    {
        for (int i = 0; i < chunk.length; ++i)
        {
            const auto& values = chunk.values[(size_t) i];
            wet[i] = tapStep (lines[0], delayFor (positions (i)[0], values), input[i], values.feedback);
        }
        return;
    }

    for (int i = 0; i < chunk.length; ++i)
    {
        const auto& values = chunk.values[(size_t) i];
        const auto& p = positions (i);
        const auto y0 = tapStep (lines[0], delayFor (p[0], values), input[i], values.feedback);
        const auto y1 = tapStep (lines[1], delayFor (p[1], values), input[i], values.feedback);
        wet[i] = SweepShapes::tapMix (p[0], y0, p[1], y1);
    }
}

void Flanger::chunkWet (const SweepChunk& chunk, const float* left, const float* right, float* wetLeft, float* wetRight, int sweepMode) noexcept
{
    sideWet (leftDelays, chunk, 0, left, wetLeft, sweepMode);
    if (right != nullptr)
        sideWet (rightDelays, chunk, 1, right, wetRight, sweepMode);
}

void Flanger::processStereo (float* left, float* right, int numSamples) noexcept
{
    processSwept (left, right, numSamples, [this] (auto&&... args)
                  { chunkWet (args...); });
}

void Flanger::processMono (float* samples, int numSamples) noexcept
{
    processSwept (samples, nullptr, numSamples, [this] (auto&&... args)
                  { chunkWet (args...); });
}
} // namespace zu::dsp
