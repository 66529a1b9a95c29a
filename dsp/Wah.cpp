#include "dsp/Wah.h"
#include "dsp/SignalGuards.h"

#include <array>

namespace zu::dsp
{
namespace
{
enum class Suffix
{
    position,
    q,
    minFreq,
    maxFreq,
    mix,
    enabled
};

constexpr std::array<const char*, 6> suffixes { "Position", "Q", "MinFreq", "MaxFreq", "Mix", "Enabled" };

constexpr float lowestCentre = 20.0f;
constexpr float highestCentre = 20000.0f;
// Centres at or above Nyquist turn the band-pass unstable; at rates under 40.8 kHz this limit
// lies below highestCentre.
constexpr double highestCentreOfRate = 0.49;
constexpr float glide = 0.1f;
} // namespace

Wah::Wah() : coefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f))
{
    filterLeft.coefficients = coefficients;
    filterRight.coefficients = coefficients;
    updateFilter();
    // Sizes the filters' states for the band-pass order here, not on the first processed sample.
    filterLeft.reset();
    filterRight.reset();
}

Wah::~Wah()
{
    detach();
}

void Wah::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void Wah::bindParameters()
{
    binding.setSuffixes (suffixes);
    binding.addListeners();
    binding.bindModulated (modulatedValues());

    if (auto* raw = binding.getRawValue ((size_t) Suffix::enabled))
        enableCrossfade.enabled = raw->load() > 0.5f;
}

void Wah::detach()
{
    binding.detach();
}

void Wah::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = binding.indexOf (parameterID);
    if (index < 0)
        return;

    if ((Suffix) index == Suffix::enabled)
        enableCrossfade.enabled = newValue > 0.5f;
    else
        modulatedValues()[(size_t) index]->baseValue = newValue;
}

// In the order of their suffixes.
std::array<ModulatedParameter*, 5> Wah::modulatedValues() noexcept
{
    return { &position, &q, &minFreq, &maxFreq, &mix };
}

void Wah::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);
    updateFilter();
    filterLeft.reset();
    filterRight.reset();
}

void Wah::updateFilter() noexcept
{
    const auto lo = minFreq.getModulatedValue();
    const auto hi = maxFreq.getModulatedValue();
    const auto target = lo + position.getModulatedValue() * (hi - lo);

    const auto highest = juce::jmin (highestCentre, (float) (sampleRate * highestCentreOfRate));
    centreFrequency = juce::jlimit (lowestCentre, highest, glide * target + (1.0f - glide) * centreFrequency);

    // The same band-pass JUCE's factory makes, written into the existing object: no allocation here.
    *coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, centreFrequency,
                                                                             q.getModulatedValue());
}

bool Wah::stepUpdateCounter() noexcept
{
    const bool due = updateCounter == 0;
    updateCounter = (updateCounter + 1) % updateInterval;
    return due;
}

void Wah::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);
    // Non-finite input would stay in the recursive state long after it passed.
    SignalGuards::scrubNonFinite (left, numSamples);
    SignalGuards::scrubNonFinite (right, numSamples);

    const auto wet = mix.getModulatedValue();
    for (int i = 0; i < numSamples; ++i)
    {
        if (stepUpdateCounter())
            updateFilter();
        const auto xL = left[i], xR = right[i];
        left[i] = (1.0f - wet) * xL + wet * filterLeft.processSample (xL);
        right[i] = (1.0f - wet) * xR + wet * filterRight.processSample (xR);
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}

void Wah::processMono (float* samples, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (samples, numSamples, nullptr))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, samples, nullptr, numSamples);
    SignalGuards::scrubNonFinite (samples, numSamples);

    const auto wet = mix.getModulatedValue();
    for (int i = 0; i < numSamples; ++i)
    {
        if (stepUpdateCounter())
            updateFilter();
        const auto x = samples[i];
        samples[i] = (1.0f - wet) * x + wet * filterLeft.processSample (x);
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}
} // namespace zu::dsp
