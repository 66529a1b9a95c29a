/*
 * Runs audio through a band-pass whose centre glides towards a point set by the pedal position,
 * then mixes the result with the dry signal. Each block reads the sweep settings once, and
 * forEachStretch cuts it where updateFilter is due, so a stretch runs on one set of coefficients.
 * The centre, the filter states and the update counter carry over from block to block, which keeps
 * the glide independent of where blocks begin. prepare supplies the sample rate the design needs
 * and clears the states.
 */
#include "dsp/Wah.h"
#include "core/ParameterIds.h"
#include "dsp/FilterDesignLimits.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

namespace zu::dsp
{
namespace
{
    constexpr float lowestCentre = 20.0f;
    constexpr float highestCentre = 20000.0f;
    constexpr float glide = 0.1f;
} // namespace

// Both the initial bind and later parameter changes go through this table, so an entry here covers
// both.
const std::array<ParameterEntry<Wah>, 6> Wah::parameterTable { {
    modulatedEntry<Wah, &Wah::position> (ids::wah::position),
    modulatedEntry<Wah, &Wah::q> (ids::wah::q),
    modulatedEntry<Wah, &Wah::minFreq> (ids::wah::minFreq),
    modulatedEntry<Wah, &Wah::maxFreq> (ids::wah::maxFreq),
    modulatedEntry<Wah, &Wah::mix> (ids::wah::mix),
    enableEntry<Wah> (ids::wah::enabled),
} };

Wah::Wah()
{
    updateFilter();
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
    // Needs the new sampleRate, which sets both the upper limit and the design. It also moves the
    // centre one glide step rather than jumping to the target.
    updateFilter();
    stateLeft = {};
    stateRight = {};
}

Wah::Sweep Wah::readSweep() const noexcept
{
    // Filled by position, and all four are floats, so the order must match Sweep's members: a swap
    // would still compile.
    return { minFreq.getModulatedValue(), maxFreq.getModulatedValue(), position.getModulatedValue(), q.getModulatedValue() };
}

bool Wah::updateFilter (const Sweep& sweep) noexcept
{
    const auto lo = sweep.lowest;
    const auto hi = sweep.highest;
    const auto target = lo + sweep.position * (hi - lo);

    // At rates under 40.8 kHz the design limit lies below highestCentre.
    const auto highest = belowNyquist (highestCentre, sampleRate);
    const auto previousCentre = centreFrequency;
    // From a centre of 1000 and a target of 1450 the next centre is 145 + 900 = 1045.
    centreFrequency = juce::jlimit (lowestCentre, highest, glide * target + (1.0f - glide) * centreFrequency);

    // Once the glide has settled the design would come out the same: only a new centre, Q or rate
    // redesigns.
    const auto qValue = sweep.q;
    // The designed values start as NaN, which equals nothing, so the first call gets past this
    // test and designs the filter.
    if (! (centreFrequency == designedCentre && qValue == designedQ && sampleRate == designedRate))
    {
        designedCentre = centreFrequency;
        designedQ = qValue;
        designedRate = sampleRate;

        bandPass = tone::BiquadCoefficients::fromArray (juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, centreFrequency, qValue));
    }
    return ! (centreFrequency == previousCentre);
}

template <typename Fn>
void Wah::forEachStretch (int numSamples, Fn&& fn) noexcept
{
    const auto sweep = readSweep();
    for (int begin = 0; begin < numSamples;)
    {
        auto end = std::min (numSamples, begin + updateInterval - updateCounter);
        // A centre that stands still under a fixed sweep needs no more updates, so the rest of the
        // block becomes one stretch.
        if (updateCounter == 0 && ! updateFilter (sweep))
            end = numSamples;
        // The remainder keeps the 8-sample rhythm even after a long stretch. With the counter at
        // 5, a block of 20 splits at 3, 11 and 19 and leaves the counter at 1; if the centre
        // stands at 3, the stretch of 17 also leaves 1.
        updateCounter = (updateCounter + (end - begin)) % updateInterval;
        fn (begin, end);
        begin = end;
    }
}

void Wah::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, {}, [&]
              {
        const auto wet = mix.getModulatedValue();
        forEachStretch (numSamples, [&] (int begin, int end)
                        {
            const auto band = bandPass;
            auto l = stateLeft, r = stateRight;
            for (int i = begin; i < end; ++i)
            {
                const auto xL = left[i], xR = right[i];
                left[i] = (1.0f - wet) * xL + wet * l.process (xL, band);
                right[i] = (1.0f - wet) * xR + wet * r.process (xR, band);
            }
            // The next stretch continues from these states; without the write-back the filter
            // would restart from old memory.
            stateLeft = l;
            stateRight = r; }); });
}

void Wah::processMono (float* samples, int numSamples) noexcept
{
    runBlock (samples, nullptr, numSamples, {}, [&]
              {
        const auto wet = mix.getModulatedValue();
        forEachStretch (numSamples, [&] (int begin, int end)
                        {
            // Mono runs on stateLeft alone and leaves stateRight as it was.
            const auto band = bandPass;
            auto state = stateLeft;
            for (int i = begin; i < end; ++i)
            {
                const auto x = samples[i];
                samples[i] = (1.0f - wet) * x + wet * state.process (x, band);
            }
            stateLeft = state; }); });
}
} // namespace zu::dsp
