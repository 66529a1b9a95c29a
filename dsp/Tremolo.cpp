#include "dsp/Tremolo.h"
#include "dsp/SignalGuards.h"
#include "dsp/SweepShapes.h"

#include <array>

namespace zu::dsp
{
namespace
{
constexpr std::array<const char*, 6> parameterIDs { "tremoloLeftRate", "tremoloRightRate", "tremoloDepth",
                                                    "tremoloWaveform", "tremoloEnabled", "tremoloRateLinked" };

enum class Id
{
    leftRate,
    rightRate,
    depth,
    waveform,
    enabled,
    rateLinked
};

constexpr double gainSmoothingSeconds = 0.005;
} // namespace

Tremolo::Tremolo()
{
    leftLfo.initialise (&SweepShapes::sine);
    rightLfo.initialise (&SweepShapes::sine);
}

Tremolo::~Tremolo()
{
    detach();
}

void Tremolo::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void Tremolo::bindParameters()
{
    binding.setSuffixes (parameterIDs);
    binding.addListeners();
    binding.readValues ([this] (size_t index, float value) { store (index, value); });

    leftRate.attach (binding.getTree(), parameterIDs[(size_t) Id::leftRate]);
    rightRate.attach (binding.getTree(), parameterIDs[(size_t) Id::rightRate]);
    depth.attach (binding.getTree(), parameterIDs[(size_t) Id::depth]);

    leftLfo.setFrequency (leftRate.getModulatedValue());
    rightLfo.setFrequency (rightRate.getModulatedValue());
    waveformChanged = true;
}

void Tremolo::detach()
{
    binding.detach();
}

void Tremolo::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = binding.indexOf (parameterID); index >= 0)
        store ((size_t) index, newValue);
}

void Tremolo::store (size_t index, float value) noexcept
{
    switch ((Id) index)
    {
        case Id::leftRate:   leftRate.baseValue = value; break;
        case Id::rightRate:  rightRate.baseValue = value; break;
        case Id::depth:      depth.baseValue = value; break;
        case Id::enabled:    enableCrossfade.enabled = value > 0.5f; break;
        case Id::rateLinked: rateLinked = value > 0.5f; break;
        case Id::waveform:
            waveform = juce::jlimit (0, 2, (int) value);
            waveformChanged = true;
            break;
    }
}

void Tremolo::prepare (double sampleRate, int maximumBlockSize)
{
    enableCrossfade.prepare (maximumBlockSize);
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 1 };
    restartLfos();
    prepared = true;

    for (auto* gain : { &leftGain, &rightGain })
    {
        gain->reset (sampleRate, gainSmoothingSeconds);
        gain->setCurrentAndTargetValue (1.0f);
    }
}

void Tremolo::restartLfos() noexcept
{
    // Preparing again with the same block size resizes nothing, so this is safe on the audio thread.
    leftLfo.prepare (spec);
    rightLfo.prepare (spec);
    applyRates();
}

void Tremolo::applyRates() noexcept
{
    leftLfo.setFrequency (leftRate.getModulatedValue());
    rightLfo.setFrequency (rightRate.getModulatedValue());
}

void Tremolo::updateWaveform() noexcept
{
    if (auto shape = SweepShapes::tremoloShape (waveform))
    {
        leftLfo.initialise (shape);
        rightLfo.initialise (shape);
    }
    if (prepared)
        restartLfos();
}

float Tremolo::gainFor (float lfoOutput, float depthAmount) noexcept
{
    return 1.0f - (1.0f - SweepShapes::position (lfoOutput)) * depthAmount;
}

void Tremolo::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (waveformChanged.exchange (false))
        updateWaveform();
    if (! prepared || ! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);

    applyRates();
    const auto d = depth.getModulatedValue();
    const bool linked = rateLinked.load();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gL = gainFor (leftLfo.processSample (0.0f), d);
        const auto rightOutput = rightLfo.processSample (0.0f);
        const auto gR = linked ? gL : gainFor (rightOutput, d);
        leftGain.setTargetValue (gL);
        rightGain.setTargetValue (gR);
        left[i] *= leftGain.getNextValue();
        right[i] *= rightGain.getNextValue();
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}

void Tremolo::processMono (float* samples, int numSamples) noexcept
{
    if (waveformChanged.exchange (false))
        updateWaveform();
    if (! prepared || ! enableCrossfade.beginBlock (samples, numSamples, nullptr))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, samples, nullptr, numSamples);

    leftLfo.setFrequency (leftRate.getModulatedValue());
    const auto d = depth.getModulatedValue();

    for (int i = 0; i < numSamples; ++i)
    {
        leftGain.setTargetValue (gainFor (leftLfo.processSample (0.0f), d));
        samples[i] *= leftGain.getNextValue();
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}
} // namespace zu::dsp
