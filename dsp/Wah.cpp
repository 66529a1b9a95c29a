#include "dsp/Wah.h"
#include "core/ParameterIds.h"
#include "dsp/FilterDesignLimits.h"

#include <array>

namespace zu::dsp
{
namespace
{
    constexpr float lowestCentre = 20.0f;
    constexpr float highestCentre = 20000.0f;
    constexpr float glide = 0.1f;
} // namespace

const std::array<ParameterEntry<Wah>, 6> Wah::parameterTable { {
    modulatedEntry<Wah, &Wah::position> (ids::wah::position),
    modulatedEntry<Wah, &Wah::q> (ids::wah::q),
    modulatedEntry<Wah, &Wah::minFreq> (ids::wah::minFreq),
    modulatedEntry<Wah, &Wah::maxFreq> (ids::wah::maxFreq),
    modulatedEntry<Wah, &Wah::mix> (ids::wah::mix),
    enableEntry<Wah> (ids::wah::enabled),
} };

Wah::Wah()
    : coefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f))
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
    binding.bind<Wah> (*this, parameterTable);
}

void Wah::detach()
{
    binding.detach();
}

void Wah::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Wah> (*this, parameterTable, parameterID, newValue);
}

void Wah::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);
    updateFilter();
    filterLeft.reset();
    filterRight.reset();
}

Wah::Sweep Wah::readSweep() const noexcept
{
    return { minFreq.getModulatedValue(), maxFreq.getModulatedValue(), position.getModulatedValue(), q.getModulatedValue() };
}

void Wah::updateFilter (const Sweep& sweep) noexcept
{
    const auto lo = sweep.lowest;
    const auto hi = sweep.highest;
    const auto target = lo + sweep.position * (hi - lo);

    // At rates under 40.8 kHz the design limit lies below highestCentre.
    const auto highest = belowNyquist (highestCentre, sampleRate);
    centreFrequency = juce::jlimit (lowestCentre, highest, glide * target + (1.0f - glide) * centreFrequency);

    // Once the glide has settled the design would come out the same: only a new centre, Q or rate
    // redesigns.
    const auto qValue = sweep.q;
    if (centreFrequency == designedCentre && qValue == designedQ && sampleRate == designedRate)
        return;
    designedCentre = centreFrequency;
    designedQ = qValue;
    designedRate = sampleRate;

    // The same band-pass JUCE's factory makes, written into the existing object: no allocation here.
    *coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, centreFrequency, qValue);
}

bool Wah::stepUpdateCounter() noexcept
{
    const bool due = updateCounter == 0;
    updateCounter = (updateCounter + 1) % updateInterval;
    return due;
}

void Wah::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, {}, [&]
              {
        const auto wet = mix.getModulatedValue();
        const auto sweep = readSweep();
        for (int i = 0; i < numSamples; ++i)
        {
            if (stepUpdateCounter())
                updateFilter (sweep);
            const auto xL = left[i], xR = right[i];
            left[i] = (1.0f - wet) * xL + wet * filterLeft.processSample (xL);
            right[i] = (1.0f - wet) * xR + wet * filterRight.processSample (xR);
        } });
}

void Wah::processMono (float* samples, int numSamples) noexcept
{
    runBlock (samples, nullptr, numSamples, {}, [&]
              {
        const auto wet = mix.getModulatedValue();
        const auto sweep = readSweep();
        for (int i = 0; i < numSamples; ++i)
        {
            if (stepUpdateCounter())
                updateFilter (sweep);
            const auto x = samples[i];
            samples[i] = (1.0f - wet) * x + wet * filterLeft.processSample (x);
        } });
}
} // namespace zu::dsp
