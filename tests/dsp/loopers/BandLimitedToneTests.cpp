/*
 * Checks BandLimitedTone::evaluate, and the generator's saw output, against a plain sum of sines
 * in double precision. probePhases() picks where to look and errorDecibels() turns the largest
 * deviation into decibels below the reference's peak. The first two tests call the tone directly
 * with fixed and with jumping partial counts; the last runs TestAudioGenerator for a minute of
 * samples and follows its phase in step.
 */
#include <gtest/gtest.h>

#include "dsp/loopers/BandLimitedTone.h"
#include "dsp/loopers/TestAudioGenerator.h"
#include "support/TestParameters.h"

#include <cmath>
#include <vector>

using zu::BandLimitedTone;
using Shape = zu::BandLimitedTone::Shape;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The definition: one sine per partial, in double precision.
double naiveSum (Shape shape, double phase, int partials)
{
    double sum = 0.0;
    for (int m = 0; m < partials; ++m)
    {
        // Three partials are harmonics 1, 2, 3 for the saw and 1, 3, 5 for the other shapes. With
        // these signs the saw jumps at phase 0.5, the square at 0 and 0.5, and the triangle has
        // its corners at 0.25 and 0.75.
        const int k = shape == Shape::saw ? m + 1 : 2 * m + 1;
        const double sign = m % 2 == 0 ? 1.0 : -1.0;
        const double s = std::sin (2.0 * pi * k * phase);
        switch (shape)
        {
            case Shape::saw:
                sum += 2.0 / pi * sign * s / k;
                break;
            case Shape::square:
                sum += 4.0 / pi * s / k;
                break;
            case Shape::triangle:
                // The cast makes the product a double; as an int it would overflow from k = 46341.
                sum += 8.0 / (pi * pi) * sign * s / ((double) k * k);
                break;
        }
    }
    return sum;
}

// Evenly spread phases plus phases crowding the jumps and corners, where the two ways of summing meet.
std::vector<double> probePhases()
{
    std::vector<double> phases;
    // The 0.37 keeps the even grid off the edges themselves.
    for (int i = 0; i < 600; ++i)
        phases.push_back ((i + 0.37) / 600.0);
    // Offsets grow by 1.7 from 1e-9 to about 0.04, 34 on each side of an edge. Phases outside 0 to
    // 1 are dropped, so edge 0 is probed only from above and edge 1 only from below.
    for (const double edge : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        for (double offset = 1.0e-9; offset < 0.05; offset *= 1.7)
            for (const double side : { -1.0, 1.0 })
                if (const double p = edge + side * offset; p >= 0.0 && p < 1.0)
                    phases.push_back (p);
    return phases;
}

double errorDecibels (const BandLimitedTone& tone, Shape shape, int partials, const std::vector<double>& phases)
{
    double worst = 0.0, peak = 0.0;
    for (const auto phase : phases)
    {
        const auto reference = naiveSum (shape, phase, partials);
        peak = std::max (peak, std::abs (reference));
        worst = std::max (worst, std::abs ((double) tone.evaluate (shape, phase, partials) - reference));
    }
    // The floor keeps an exact match from taking the logarithm of zero. At -100 dB the error may
    // be 1e-5 of the peak, about 1.27e-5 for a one-partial square with its peak of 4 / pi.
    return 20.0 * std::log10 (std::max (worst, 1.0e-30) / peak);
}
} // namespace

TEST (BandLimitedToneSums, EveryShapeAndPartialCountMatchesTheNaiveSumWithin100Decibels)
{
    const auto phases = probePhases();
    BandLimitedTone tone;
    for (const auto shape : { Shape::saw, Shape::square, Shape::triangle })
        for (const int partials : { 1, 2, 7, 31, 32, 33, 40, 64, 65, 129, 500, 1199, 1200, 2399, 4000, 8192 })
            EXPECT_LT (errorDecibels (tone, shape, partials, phases), -100.0)
                << "shape " << (int) shape << ", " << partials << " partials";
}

TEST (BandLimitedToneSums, ChangingThePartialCountEveryCallKeepsThePrecision)
{
    // A frequency ramp changes the count from sample to sample.
    BandLimitedTone tone;
    double worst = 0.0;
    for (int i = 0; i < 400; ++i)
    {
        // Stays within 100 to 2399 and steps by 37 until it wraps: i = 62 gives 2394, i = 63 gives
        // 131.
        const int partials = 100 + (i * 37) % 2300;
        const double phase = std::fmod (i * 0.1234567, 1.0);
        worst = std::max (worst, std::abs ((double) tone.evaluate (Shape::saw, phase, partials) - naiveSum (Shape::saw, phase, partials)));
    }
    EXPECT_LT (worst, 1.0e-5);
}

TEST (BandLimitedToneSums, AMinuteOfTheWorstToneStaysWithin100DecibelsOfTheNaiveSum)
{
    constexpr double rate = 96000.0;
    constexpr int block = 512;
    zu::test::TestParameters params;
    params.set ("testGenType", 14.0f); // saw
    zu::TestAudioGenerator generator;
    generator.prepare (rate, block);
    generator.attach (&params.tree);
    // Settle the frequency ramp from the generator's start value, then restart the phase at 0.
    std::vector<float> left (block), right (block);
    for (int i = 0; i < 8; ++i)
        generator.process (left.data(), right.data(), block, 0.0f, 20.0f);
    generator.reset();

    // The generator's own phase: a double accumulator advanced by f / rate, wrapped at 1.
    const double increment = 20.0 / rate;
    // Must repeat the generator's additions one by one; computing the phase from the sample index
    // would round differently and show up as an error.
    double phase = 0.0;
    const int partials = BandLimitedTone::partialCount (Shape::saw, 20.0, rate);
    const int total = (int) (60.0 * rate);
    double worst = 0.0;
    int checked = 0;
    for (int done = 0; done < total; done += block)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        generator.process (left.data(), right.data(), block, 0.0f, 20.0f);
        for (int i = 0; i < block; ++i)
        {
            // Only the last second is compared, where drift has had longest to build up and the
            // slow sum stays affordable. 97 shares no factor with the block of 512 or the period
            // of 4800 samples, so the checks land on varied positions in both.
            if (done + i > total - (int) rate && (done + i) % 97 == 0)
            {
                worst = std::max (worst, std::abs ((double) left[(size_t) i] - naiveSum (Shape::saw, phase, partials)));
                ++checked;
            }
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }
    // About 96000 / 97 = 990 samples qualify; without this, a condition that matched nothing would
    // leave worst at 0 and pass.
    EXPECT_GT (checked, 900);
    EXPECT_LT (20.0 * std::log10 (worst / 1.0), -100.0);
}
