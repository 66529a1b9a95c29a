/*
 * Runs a series of peaking filters over audio in place, skipping those that would change nothing.
 * Call prepare first, then update at the start of a block, then one of the process methods. The
 * update redesigns the sections when an input has changed and lists the bands worth running;
 * processing walks that list in band order. The last input samples of every block are kept, so
 * that a band joining the chain later starts from the signal's recent past instead of from
 * silence.
 */
#include "dsp/GraphicEqFilterBank.h"
#include "dsp/FilterDesignLimits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zu::dsp
{

// A frequency of zero or less, or a NaN, fails as well, so such a band passes the signal through.
bool GraphicEqFilterBank::isUsable (float frequency, double rate) noexcept
{
    return frequency > 0.0f && (double) frequency < highestDesignShare * rate;
}

EqCoefficients GraphicEqFilterBank::designBand (float frequency, float gainDb, float q, double rate) noexcept
{
    if (! isUsable (frequency, rate))
        return {};

    const auto w = 6.2831855f * frequency / (float) rate;
    // Dividing by 40 gives the square root of the linear gain, applied once in the numerator and
    // once in the denominator: 12 dB gives a = 1.995 and a centre gain of a * a = 3.98.
    const auto a = std::pow (10.0f, std::clamp (gainDb, -gainLimitDb, gainLimitDb) / 40.0f);
    // Q is a divisor here and must be above zero.
    const auto alpha = std::sin (w) / (2.0f * q);
    const auto d = 1.0f / (1.0f + alpha / a);
    const auto b1 = -2.0f * std::cos (w) * d;
    // Everything is normalised by 1 + alpha / a. In a peaking design the middle numerator and
    // denominator terms are equal, hence b1 twice.
    return { (1.0f + alpha * a) * d, b1, (1.0f - alpha * a) * d, b1, (1.0f - alpha / a) * d };
}

// Only marks the design as stale; the coefficients for the new rate are made by the next update,
// which must come before processing.
void GraphicEqFilterBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
    needsDesign = true;
}

void GraphicEqFilterBank::reset() noexcept
{
    for (auto& channel : sections)
        for (auto& s : channel)
            s.reset();
    for (auto& channel : lastInputs)
        channel.fill (0.0f);
}

// Must run while isActive still describes the previous block. If bands 3 and 7 were running and 5
// joins, 5 takes the last two outputs of 3 as both its input and output history.
void GraphicEqFilterBank::takeUpSkippedBands (const std::array<bool, maxBands>& nowActive) noexcept
{
    for (size_t c = 0; c < sections.size(); ++c)
    {
        // y1 then y2 of the signal reaching each band so far.
        auto previous = lastInputs[c];
        for (size_t i = 0; i < (size_t) maxBands; ++i)
        {
            auto& s = sections[c][i];
            if (nowActive[i] && ! isActive[i])
            {
                s.x1 = s.y1 = previous[0];
                s.x2 = s.y2 = previous[1];
            }
            // Only bands that were running move the reference on. One that stops now still counts,
            // since its output was the signal at that point until now.
            if (isActive[i])
                previous = { s.y1, s.y2 };
        }
    }
}

void GraphicEqFilterBank::rememberInput (int channel, const float* samples, int numSamples) noexcept
{
    auto& last = lastInputs[(size_t) channel];
    // Newest first, matching the order of x1 and x2. A one-sample block moves the former newest
    // sample to second place, and an empty block changes nothing.
    if (numSamples >= 2)
        last = { samples[numSamples - 1], samples[numSamples - 2] };
    else if (numSamples == 1)
        last = { samples[0], last[0] };
}

void GraphicEqFilterBank::update (const GraphicEqBands::BandSet& bands, bool bandsChanged, float strengthDb, float q) noexcept
{
    // Checked before the early return, so a reset takes effect even when no coefficient changes,
    // and once per generation however often the same set is passed.
    if (bands.resetGeneration != lastResetGeneration)
    {
        reset();
        lastResetGeneration = bands.resetGeneration;
    }

    if (! (bandsChanged || needsDesign || strengthDb != lastStrength || q != lastQ))
        return;

    numBands = std::clamp (bands.numBands, 0, maxBands);
    std::array<bool, maxBands> nowActive {};
    numActive = 0;
    for (int i = 0; i < numBands; ++i)
    {
        const auto frequency = bands.frequencies[(size_t) i];
        const auto gainDb = strengthDb * bands.values[(size_t) i];
        const auto c = designBand (frequency, gainDb, q, sampleRate);
        // Only the coefficients are replaced; a running section keeps its history, so the signal
        // carries on across the change.
        sections[0][(size_t) i].c = c;
        sections[1][(size_t) i].c = c;
        // At 0 dB the design is unity but for rounding, and a left-out band is exactly unity.
        if (gainDb != 0.0f && isUsable (frequency, sampleRate))
        {
            nowActive[(size_t) i] = true;
            activeBands[(size_t) numActive++] = i;
        }
    }
    // Has to come before isActive is overwritten, as it compares the old and new sets.
    takeUpSkippedBands (nowActive);
    isActive = nowActive;
    lastStrength = strengthDb;
    lastQ = q;
    needsDesign = false;
}

namespace
{
    // Two sections per pass over the block: their recursions then overlap. Longer chains no longer
    // fit the registers and come out slower.
    template <typename Run>
    void forEachChainOfBands (const int* active, int count, Run&& run) noexcept
    {
        // Five active bands run as two pairs and a single one. The length is passed as a type so
        // that it can serve as a template argument.
        int done = 0;
        for (; done + 2 <= count; done += 2)
            run (active + done, std::integral_constant<int, 2> {});
        if (done < count)
            run (active + done, std::integral_constant<int, 1> {});
    }
} // namespace

void GraphicEqFilterBank::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The input is noted first because the sections overwrite the buffers. This happens with no
    // active bands too, so the history is there when one starts.
    rememberInput (0, left, numSamples);
    rememberInput (1, right, numSamples);
    forEachChainOfBands (activeBands.data(), numActive, [&] (const int* chain, auto length)
                         {
        constexpr int n = decltype (length)::value;
        Section* l[(size_t) n];
        Section* r[(size_t) n];
        for (int k = 0; k < n; ++k)
        {
            l[k] = &sections[0][(size_t) chain[k]];
            r[k] = &sections[1][(size_t) chain[k]];
        }
        Section::processChainPair<n> (l, r, left, right, numSamples); });
}

// Uses the first channel's sections and input history; those of the second stand still meanwhile.
void GraphicEqFilterBank::processMono (float* samples, int numSamples) noexcept
{
    rememberInput (0, samples, numSamples);
    forEachChainOfBands (activeBands.data(), numActive, [&] (const int* chain, auto length)
                         {
        constexpr int n = decltype (length)::value;
        Section* s[(size_t) n];
        for (int k = 0; k < n; ++k)
            s[k] = &sections[0][(size_t) chain[k]];
        Section::processChain<n> (s, samples, numSamples); });
}
} // namespace zu::dsp
