/*
 * Turns a stereo signal down band by band where it falls under a learned noise floor, or, while
 * learning, mutes the output and measures that floor. Each block first picks up changed times and
 * a waiting learn request, then takes one of these two paths. Settings and the request cross
 * threads as atomics; filters, counters and coefficients have no lock, so prepare() and reset()
 * must not overlap process().
 */
#include "dsp/SpectralDenoiser.h"
#include "core/ParameterIds.h"
#include "dsp/DynamicsMath.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    constexpr double lowestCentreHz = 20.0;
    constexpr double highestCentreHz = 20000.0;

    // A time in ms as a one-pole smoothing coefficient; a time that is not positive (or a NaN from a
    // misbehaving host) smooths instantly instead of poisoning the gains.
    float denoiserPoleCoefficient (float milliseconds, double sampleRate) noexcept
    {
        // The negated comparisons also catch a NaN, which a plain `<= 0` test would let through.
        if (! (milliseconds > 0.0f) || ! (sampleRate > 0.0))
            return 0.0f;
        // 100 ms at 44.1 kHz is 4410 samples, giving exp (-1 / 4410), about 0.99977.
        return (float) std::exp (-1.0 / ((double) milliseconds / 1000.0 * sampleRate));
    }
} // namespace

SpectralDenoiser::SpectralDenoiser()
{
    recomputeCoefficients();
}

void SpectralDenoiser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    learnLength = (int) sampleRate;
    // Needed even when the times are unchanged: applyPendingSettings() compares only the times,
    // not the rate.
    recomputeCoefficients();
    designFilters();
}

void SpectralDenoiser::designFilters()
{
    // Centres stay below 0.95 x Nyquist, so every band-pass is stable at low rates too.
    const auto upper = std::min (sampleRate * 0.5 * 0.95, highestCentreHz);
    const auto octaves = std::log2 (upper / lowestCentreHz);
    // Centre over bandwidth, with the edges half a band step to either side so that neighbours
    // meet. At 44.1 kHz the range is log2 (1000) = 9.97 octaves, giving a q of about 4.62.
    const auto q = 1.0 / (std::pow (2.0, octaves / 64.0) - std::pow (2.0, -octaves / 64.0));

    for (int j = 0; j < numBands; ++j)
    {
        // The top band lies one step under the upper limit: about 16.1 kHz for a limit of 20 kHz.
        const auto centre = std::clamp (lowestCentreHz * std::pow (2.0, j * octaves / numBands), lowestCentreHz, upper);
        bandCentres[(size_t) j] = (float) centre;
        const auto coefficients = juce::IIRCoefficients::makeBandPass (sampleRate, centre, q);
        for (auto& channel : bands)
            channel.setBandCoefficients (j, coefficients);
    }

    // Forgets any learned profile; the output then fades in from silence at the attack speed.
    for (auto& channel : bands)
        channel.clear();

    prepared = true;
}

void SpectralDenoiser::updateFromTree (juce::AudioProcessorValueTreeState* tree)
{
    if (tree == nullptr)
        return;

    using dynamics::rawValue;
    thresholdDb.store (rawValue (*tree, ids::denoise::threshold, thresholdDb.load()));
    ratio.store (rawValue (*tree, ids::denoise::ratio, ratio.load()));
    // Only stored here; process() derives new coefficients at its next block.
    attackMs.store (rawValue (*tree, ids::denoise::attack, attackMs.load()));
    releaseMs.store (rawValue (*tree, ids::denoise::release, releaseMs.load()));
}

void SpectralDenoiser::recomputeCoefficients() noexcept
{
    // Each time is read once, so the remembered value is the one the coefficient came from, even
    // if another thread writes meanwhile.
    appliedAttackMs = attackMs.load();
    appliedReleaseMs = releaseMs.load();
    attackCoeff = denoiserPoleCoefficient (appliedAttackMs, sampleRate);
    releaseCoeff = denoiserPoleCoefficient (appliedReleaseMs, sampleRate);
}

void SpectralDenoiser::reset() noexcept
{
    for (auto& channel : bands)
        channel.clear();
    // A pass under way is dropped without adopting its peaks.
    learning.store (false);
    learnedSamples = 0;
}

void SpectralDenoiser::startLearning() noexcept
{
    learnRequested.store (true);
    learning.store (true);
}

float SpectralDenoiser::targetGain (float level, float threshold, float ratioValue) noexcept
{
    // Level 0.05 under threshold 0.1 at ratio 2 gives 0.5^2 = 0.25.
    if (threshold > level && threshold > DenoiserBandBank::minimumThreshold)
        return DenoiserBandBank::powOfRatio (level, threshold, std::max (ratioValue, 1.0f));
    return 1.0f;
}

void SpectralDenoiser::applyPendingSettings() noexcept
{
    // `!=` is also true for a NaN, which recomputes to an instant coefficient.
    if (attackMs.load() != appliedAttackMs || releaseMs.load() != appliedReleaseMs)
        recomputeCoefficients();
}

void SpectralDenoiser::beginLearningIfRequested() noexcept
{
    // Reads and clears in one step, so a request arriving in between is not lost.
    if (! learnRequested.exchange (false))
        return;

    learnedSamples = 0;
    for (auto& channel : bands)
        channel.clearLearnedPeaks();
}

void SpectralDenoiser::finishLearning() noexcept
{
    for (auto& channel : bands)
        channel.adoptLearnedPeaks();
    learning.store (false);
    learnedSamples = 0;
}

void SpectralDenoiser::learnBlock (float* left, float* right, int numSamples) noexcept
{
    using dynamics::finiteOrZero;

    // The whole block stays silent, also past the sample where learning ends.
    for (int i = 0; i < numSamples; ++i)
    {
        bands[0].learn (finiteOrZero (left[i]));
        bands[1].learn (finiteOrZero (right[i]));
        // With 512-sample blocks at 44.1 kHz, the pass ends 68 samples into block 87. The other
        // 444 still feed the bands; the next request clears the peaks and count they leave.
        if (++learnedSamples >= learnLength)
            finishLearning();
        left[i] = 0.0f;
        right[i] = 0.0f;
    }
}

void SpectralDenoiser::process (float* left, float* right, int numSamples) noexcept
{
    if (! prepared)
        designFilters();

    applyPendingSettings();
    beginLearningIfRequested();

    if (learning.load())
    {
        learnBlock (left, right, numSamples);
        return;
    }

    using dynamics::finiteOrZero;
    const auto threshold = thresholdDb.load();
    // 6 dB roughly doubles the floors; -100 dB or less gives 0, which turns the reduction off.
    const auto factor = threshold > -100.0f ? std::pow (10.0f, threshold / 20.0f) : 0.0f;
    const auto power = std::max (ratio.load(), 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        // Done before filtering, because a NaN would stay in a recursive filter's state.
        left[i] = finiteOrZero (left[i]);
        right[i] = finiteOrZero (right[i]);
    }
    bands[0].denoiseBlock (left, numSamples, factor, power, attackCoeff, releaseCoeff);
    bands[1].denoiseBlock (right, numSamples, factor, power, attackCoeff, releaseCoeff);
}
} // namespace zu::dsp
