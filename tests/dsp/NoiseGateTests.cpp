/*
 * Checks the noise gate and the 32-band denoiser inside it, from the gain law of a band up to the
 * complete effect. Expected values come from the power law computed in double precision, from
 * plain JUCE filters, or from a second instance fed the same samples. The fixture binds a gate to
 * its parameters and runs audio through it in place, block by block. Learning must see one second
 * of audio before its floors apply, and prepare puts the default floors back, so the order of
 * those calls matters throughout.
 */
#include <gtest/gtest.h>

#include "dsp/DenoiserBandBank.h"
#include "dsp/NoiseGate.h"
#include "dsp/SpectralDenoiser.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

using zu::dsp::DenoiserBandBank;
using zu::dsp::NoiseGate;
using zu::dsp::SpectralDenoiser;

namespace
{
// Uniform noise from a fixed seed, so runs repeat and two calls with equal arguments return equal
// vectors. Pass another seed where signals must differ, as between learned noise and the hiss
// tested against it.
std::vector<float> gateNoise (size_t length, float amplitude, unsigned seed = 11)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> s (length);
    for (auto& x : s)
        x = dist (rng);
    return s;
}

std::vector<float> sine (size_t length, double frequency, double rate, float amplitude)
{
    std::vector<float> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    return s;
}

// The range is half open and must not be empty, because the sum is divided by its length. Summing
// in double keeps long runs accurate.
float rms (const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) s[i] * s[i];
    return (float) std::sqrt (sum / (double) (to - from));
}

// As members are destroyed in reverse order, the gate goes before the parameters it is attached
// to. Keep params declared first.
struct NoiseGateTest : ::testing::Test
{
    zu::test::TestParameters params;
    NoiseGate gate;

    // Sets the switch before attaching, so the gate starts in the wanted state. Tests that need
    // other starting values set them before calling this.
    void bind (bool enabled)
    {
        params.set ("denoiseEnabled", enabled ? 1.0f : 0.0f);
        gate.attach (&params.tree);
    }

    // Overwrites both vectors with the output. The last block is shortened to what is left, and
    // the right vector must be at least as long as the left, whose size alone is checked.
    void runStereo (std::vector<float>& left, std::vector<float>& right, int block)
    {
        for (int start = 0; start < (int) left.size(); start += block)
            gate.processStereo (left.data() + start, right.data() + start, std::min (block, (int) left.size() - start));
    }

    // The index of the first sample that differs from zero, or the length when all are silent.
    static size_t firstSound (const std::vector<float>& s)
    {
        return (size_t) (std::find_if (s.begin(), s.end(), [] (float x)
                                       { return x != 0.0f; })
                         - s.begin());
    }
};
} // namespace

TEST (SpectralDenoiserBands, CentresAreLogSpacedFrom20HzAndStayBelowNyquist)
{
    SpectralDenoiser denoiser;
    for (double rate : { 44100.0, 48000.0 })
    {
        denoiser.prepare (rate);
        // Centres follow 20 * 1000^(band / 32): band 8 is 20 * 1000^0.25 = 112.47 Hz and band 31
        // is 16117 Hz. 20 kHz itself is the upper edge and not a centre. At both rates 0.475 times
        // the rate lies above 20 kHz, so the values are the same.
        const std::pair<int, float> expected[] = { { 0, 20.0f }, { 8, 112.47f }, { 16, 632.46f }, { 24, 3556.6f }, { 31, 16117.0f } };
        for (auto [band, centre] : expected)
            EXPECT_NEAR (denoiser.getBandCentre (band), centre, centre * 1.0e-3f) << rate << " band " << band;
    }

    for (double rate : { 22050.0, 32000.0, 88200.0, 192000.0 })
    {
        denoiser.prepare (rate);
        // The upper edge is the lower of 20 kHz and 0.475 times the rate. At 22050 Hz that is
        // 10474 Hz, which puts band 31 near 8.6 kHz, below the Nyquist frequency of 11025 Hz.
        const auto upper = std::min (rate * 0.475, 20000.0);
        EXPECT_NEAR (denoiser.getBandCentre (31), 20.0 * std::pow (upper / 20.0, 31.0 / 32.0), 0.5) << rate;
        for (int band = 1; band < SpectralDenoiser::numBands; ++band)
            EXPECT_GT (denoiser.getBandCentre (band), denoiser.getBandCentre (band - 1));
    }
}

// Below the threshold the gain is (level / threshold)^ratio, and 1 from the threshold upwards.
// Half the threshold at ratio 3 gives 0.5^3 = 0.125, and at ratio 100 it gives 7.9e-31.
TEST (SpectralDenoiserGainLaw, TargetsFollowTheRatioUnderTheThreshold)
{
    struct Case
    {
        float level, threshold, ratio, expected;
    };
    const Case cases[] = {
        { 0.5f, 1.0f, 3.0f, 0.125f }, // half the threshold, ratio 3
        { 1.0f, 1.0f, 3.0f, 1.0f }, // at the threshold
        { 2.0f, 1.0f, 3.0f, 1.0f }, // above it
        { 0.5f, 1.0f, 0.5f, 0.5f }, // a ratio below 1 works as 1
        { 0.0f, 0.01f, 10.0f, 0.0f }, // silence
        { 1.0e-7f, 1.0e-6f, 3.0f, 1.0f }, // a negligible threshold attenuates nothing
        { 0.001f, 0.002f, 100.0f, 7.8886e-31f },
    };
    // The tolerance is relative plus a fixed 1e-7, so an expected 0 has some room. For the ratio
    // of 100 the fixed part dominates, and the check says only that the gain is practically zero.
    for (const auto& c : cases)
        EXPECT_NEAR (SpectralDenoiser::targetGain (c.level, c.threshold, c.ratio), c.expected, c.expected * 1.0e-5f + 1.0e-7f)
            << c.level << " / " << c.threshold << " ^ " << c.ratio;

    // Tests the fast power by relative error over levels from just under 1 down to a millionth.
    // Results under 1e-30 are skipped: they come close to the end of the float range and are
    // silent as gains.
    for (float ratio : { 1.0f, 1.5f, 3.0f, 10.0f, 100.0f })
        for (float x = 0.999f; x > 1.0e-6f; x *= 0.83f)
        {
            const auto exact = std::pow ((double) x, (double) ratio);
            if (exact > 1.0e-30)
            {
                ASSERT_NEAR (DenoiserBandBank::powBelowOne (x, ratio) / exact, 1.0, 2.0e-5) << x << " ^ " << ratio;
            }
        }
}

TEST (SpectralDenoiserGainLaw, EveryBandOfTheBankAppliesIt)
{
    // Pass-through "filters" and instant smoothing leave each band's gain equal to its target.
    DenoiserBandBank bank;
    // The arguments are b0, b1, b2, a0, a1, a2, so these coefficients return the input unchanged
    // and each band sees the same level.
    for (int band = 0; band < DenoiserBandBank::numBands; ++band)
        bank.setBandCoefficients (band, juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0));
    bank.clear();

    struct Case
    {
        float input, factor, ratio, expectedGain;
    };
    // The threshold is the factor times the default floor of 0.001. So 0.0005 at factor 1 is half
    // the threshold, and 0.002 at factor 4 is half of 0.004, giving 0.5^2 = 0.25. The negative
    // input shows that the level is an absolute value.
    for (const auto& c : { Case { 0.0005f, 1.0f, 3.0f, 0.125f }, Case { 0.002f, 1.0f, 3.0f, 1.0f }, Case { 0.002f, 4.0f, 2.0f, 0.25f }, Case { -0.0005f, 1.0f, 1.0f, 0.5f } })
    {
        // Smoothing coefficients of 0 drop the previous gain, so a case does not depend on the one
        // before it.
        const auto out = bank.denoise (c.input, c.factor, c.ratio, 0.0f, 0.0f);
        for (int band = 0; band < DenoiserBandBank::numBands; ++band)
            ASSERT_NEAR (bank.getBandGain (band), c.expectedGain, 1.0e-6f) << band;
        // The 32 bands pass the same sample and are summed: the first case gives 32 * 0.125 *
        // 0.0005 = 0.002.
        EXPECT_NEAR (out, 32.0f * c.expectedGain * c.input, 1.0e-6f);
    }
}

// The bank's output against plain JUCE band-passes weighted by gains from std::pow, within 90 dB: whole
// ratios (which the bank takes as products) and fractional ones (which it takes through logarithms),
// on hiss that sits under the thresholds and a swelling tone that crosses them.
TEST (SpectralDenoiserGainLaw, BankOutputFollowsTheExactPowerLaw)
{
    constexpr double rate = 48000.0;
    constexpr float factor = 4.0f, attack = 0.9f, release = 0.995f;
    // The hiss stays below the threshold of 4 * 0.001 = 0.004, while the tone swells from 0 to
    // 0.02 and back every 2000 samples. Gains therefore rise and fall repeatedly, which exercises
    // attack as well as release.
    auto input = gateNoise (8000, 0.003f, 21);
    const auto tone = sine (input.size(), 700.0, rate, 0.02f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += tone[i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / 2000.0));

    for (float ratio : { 1.0f, 2.5f, 3.0f, 7.31f, 100.0f })
    {
        DenoiserBandBank bank;
        std::vector<juce::IIRFilter> filters (DenoiserBandBank::numBands);
        for (int band = 0; band < DenoiserBandBank::numBands; ++band)
        {
            // The same coefficients go to the bank and to the reference filter, so any difference
            // in output comes from the gains or the filter arithmetic.
            const auto coefficients = juce::IIRCoefficients::makeBandPass (rate, 20.0 * std::pow (1000.0, (double) band / DenoiserBandBank::numBands), 2.0);
            bank.setBandCoefficients (band, coefficients);
            filters[(size_t) band].setCoefficients (coefficients);
        }
        bank.clear();

        auto output = input;
        bank.denoiseBlock (output.data(), (int) output.size(), factor, ratio, attack, release);

        std::vector<float> gains (filters.size(), 0.0f);
        const auto threshold = factor * DenoiserBandBank::defaultNoiseFloor;
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            float expected = 0.0f;
            for (size_t band = 0; band < filters.size(); ++band)
            {
                const auto y = filters[band].processSingleSampleRaw (input[i]);
                const auto target = std::abs (y) < threshold ? (float) std::pow ((double) std::abs (y) / threshold, (double) ratio) : 1.0f;
                // The coefficient is the share of the old distance kept per sample. Rising from
                // 0.5 towards 1 with attack 0.9 gives 1 + (0.5 - 1) * 0.9 = 0.55; falling from 1
                // towards 0 with release 0.995 gives 0.995.
                gains[band] = target + (gains[band] - target) * (target > gains[band] ? attack : release);
                expected += gains[band] * y;
            }
            difference += std::pow ((double) output[i] - expected, 2.0);
            energy += std::pow ((double) expected, 2.0);
        }
        // The error is divided by this energy, so a silent expected output must fail here and not
        // produce a meaningless quotient.
        ASSERT_GT (energy, 1.0e-6) << ratio;
        // These are sums of squares, hence the factor 10: -90 dB is an error energy of one
        // billionth.
        EXPECT_LT (10.0 * std::log10 (difference / energy), -90.0) << "ratio " << ratio;
    }
}

// The block form the denoiser runs must give the per-sample output to the bit, whatever the block
// length and the ratio: signal that crosses the floors both ways, learned floors of different heights, quiet
// passages where every band attenuates and loud ones where the power law is skipped, and digital
// silence long enough for every band to ring out to zeros (which the block form skips) before the
// signal returns.
TEST (SpectralDenoiserBands, BlocksGiveTheSampleBySampleOutputExactly)
{
    auto input = gateNoise (20000, 0.003f, 9);
    const auto tone = sine (input.size(), 440.0, 48000.0, 0.3f);
    for (size_t i = 0; i < input.size(); ++i)
        if ((i / 3000) % 2 == 1)
            input[i] += tone[i];
    const auto resumed = gateNoise (3000, 0.003f, 10);
    // 60000 zeros follow, then 3000 samples of fresh hiss. The return matters because bands that
    // were skipped as silent must resume from the same state as those computed sample by sample.
    input.resize (input.size() + 60000, 0.0f);
    input.insert (input.end(), resumed.begin(), resumed.end());

    // A fractional power takes the logarithms; whole ones the products, the commonest unrolled, with
    // a shortcut for band-pass coefficients that other filters must not take.
    struct Case
    {
        float ratio;
        bool bandPass;
    };
    for (const auto c : { Case { 2.5f, true }, Case { 1.0f, true }, Case { 2.0f, true }, Case { 3.0f, true }, Case { 4.0f, true }, Case { 7.0f, true }, Case { 3.0f, false } })
    {
        const auto ratio = c.ratio;
        SCOPED_TRACE (testing::Message() << "ratio " << ratio << (c.bandPass ? " band-pass" : " other coefficients"));
        DenoiserBandBank perSample, perBlock;
        for (auto* bank : { &perSample, &perBlock })
        {
            for (int band = 0; band < DenoiserBandBank::numBands; ++band)
            {
                const auto centre = 20.0 * std::pow (1000.0, (double) band / DenoiserBandBank::numBands);
                // A JUCE band-pass has b1 = 0 and b2 = -b0, which a shortcut can rely on. A
                // low-pass has neither, so the last case would give wrong samples if the bank took
                // the shortcut for it.
                bank->setBandCoefficients (band, c.bandPass ? juce::IIRCoefficients::makeBandPass (48000.0, centre, 2.0) : juce::IIRCoefficients::makeLowPass (48000.0, centre, 2.0));
            }
            bank->clear();
            // Both banks learn from identical noise, so their floors are equal to the bit. The
            // peaks take effect as floors only with adoptLearnedPeaks.
            for (const auto x : gateNoise (4800, 0.002f, 5))
                bank->learn (x);
            bank->adoptLearnedPeaks();
        }

        auto blocked = input;
        for (size_t start = 0, b = 0; start < input.size(); ++b)
        {
            // The block lengths 64, 1, 130, 7, 64, 33 repeat, mixing single samples, odd lengths
            // and longer runs so that block edges fall in many different places.
            const auto n = std::min (input.size() - start, std::array<size_t, 6> { 64, 1, 130, 7, 64, 33 }[b % 6]);
            perBlock.denoiseBlock (blocked.data() + start, (int) n, 1.5f, ratio, 0.9f, 0.995f);
            start += n;
        }
        int mismatches = 0;
        for (size_t i = 0; i < input.size() && mismatches < 5; ++i)
        {
            const auto expected = perSample.denoise (input[i], 1.5f, ratio, 0.9f, 0.995f);
            // Comparing bits is stricter than comparing floats: it tells -0 from +0, and a NaN
            // cannot hide behind the rules of comparison. Five mismatches end the loop to keep the
            // log short; the sample-by-sample bank then stops early, so the gain checks below say
            // something only after a full run.
            if (std::bit_cast<uint32_t> (blocked[i]) != std::bit_cast<uint32_t> (expected))
            {
                ++mismatches;
                ADD_FAILURE() << "sample " << i << ": " << blocked[i] << " against " << expected;
            }
        }
        for (int band = 0; band < DenoiserBandBank::numBands; ++band)
            EXPECT_EQ (perBlock.getBandGain (band), perSample.getBandGain (band)) << band;
    }
}

TEST (SpectralDenoiserBands, MatchJuceBandPassFiltersSampleForSample)
{
    // With every gain held open the output is the plain sum of JUCE band-pass filters.
    const double rate = 48000.0;
    SpectralDenoiser denoiser;
    denoiser.prepare (rate);
    std::vector<juce::IIRFilter> reference (SpectralDenoiser::numBands);
    const auto octaves = std::log2 (20000.0 / 20.0);
    // Q is the centre divided by the bandwidth, with band edges half a band spacing away on either
    // side. Over log2 (1000) = 9.97 octaves in 32 bands that makes 1 / (1.1140 - 0.8977), about
    // 4.62.
    const auto q = 1.0 / (std::pow (2.0, octaves / 64.0) - std::pow (2.0, -octaves / 64.0));
    for (int band = 0; band < SpectralDenoiser::numBands; ++band)
        reference[(size_t) band].setCoefficients (juce::IIRCoefficients::makeBandPass (rate, denoiser.getBandCentre (band), q));

    // Learning silence leaves every floor at 1e-6; a 0 dB threshold then never exceeds 0.000001, so
    // every gain opens fully at the shortest attack.
    zu::test::TestParameters params;
    params.set ("denoiseFilterBandThreshold", 0.0f);
    params.set ("denoiseAttack", 0.1f);
    denoiser.updateFromTree (&params.tree);
    denoiser.startLearning();
    // One second of zeros is exactly the learning length, so this single call finishes it. Zeros
    // also leave the filters without ringing, matching the untouched reference filters.
    std::vector<float> silence ((size_t) rate), right ((size_t) rate);
    denoiser.process (silence.data(), right.data(), (int) rate);
    ASSERT_FALSE (denoiser.isLearning());

    const auto input = gateNoise (2000, 0.9f);
    auto left = input;
    right.assign (input.size(), 0.0f);
    denoiser.process (left.data(), right.data(), (int) input.size());

    for (size_t i = 0; i < input.size(); ++i)
    {
        float expected = 0.0f;
        // The reference filters run from the first sample, even where nothing is compared, because
        // their state has to keep up.
        for (auto& f : reference)
            expected += f.processSingleSampleRaw (input[i]);
        // An attack of 0.1 ms is 4.8 samples at 48 kHz, so after 200 samples the gains have long
        // since opened.
        if (i > 200)
        {
            ASSERT_NEAR (left[i], expected, 1.0e-5f) << i;
        }
    }
}

TEST_F (NoiseGateTest, LearningSilencesForOneSecondEvenWhenDisabled)
{
    struct Case
    {
        double rate;
        int block;
        size_t silentSamples; // learning ends inside a block, which stays silent to its end
    };
    // Silence lasts for the blocks needed to cover one second, rounded up. At 44100 Hz that is 87
    // blocks of 512, or 44544 samples; at 48000 Hz it is 94 blocks, or 48128. Blocks of 1000
    // divide the second evenly and add nothing.
    for (const auto& c : { Case { 44100.0, 512, 44544 }, Case { 48000.0, 512, 48128 }, Case { 48000.0, 1000, 48000 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " / " << c.block);
        NoiseGate g;
        params.set ("denoiseEnabled", 0.0f);
        g.attach (&params.tree);
        g.prepare (c.rate, c.block);
        EXPECT_EQ (g.getDenoiser()->getLearnLength(), (int) c.rate);

        g.startNoiseLearning();
        EXPECT_TRUE (g.isLearningNoise());
        // The extra 4000 samples leave audio after learning has ended, which must come out
        // unchanged because the gate is switched off.
        const auto input = gateNoise ((size_t) c.rate + 4000, 0.3f);
        auto left = input, right = input;
        for (int start = 0; start < (int) input.size(); start += c.block)
        {
            const int n = std::min (c.block, (int) input.size() - start);
            g.processStereo (left.data() + start, right.data() + start, n);
        }

        EXPECT_EQ (firstSound (left), c.silentSamples);
        EXPECT_FALSE (g.isLearningNoise());
        EXPECT_TRUE (std::equal (left.begin() + (std::ptrdiff_t) c.silentSamples, left.end(), input.begin() + (std::ptrdiff_t) c.silentSamples))
            << "disabled again once learning ends";
    }
}

TEST_F (NoiseGateTest, LearnedFloorsHoldUntilTheNextPrepare)
{
    bind (true);
    gate.prepare (48000.0, 480);
    auto* denoiser = gate.getDenoiser();

    // Noise on the left, silence on the right: the right floors take the 1e-6 minimum.
    gate.startNoiseLearning();
    auto left = gateNoise (48000, 0.01f), right = std::vector<float> (48000, 0.0f);
    runStereo (left, right, 480);
    ASSERT_FALSE (gate.isLearningNoise());

    std::vector<float> learned;
    for (int band = 0; band < SpectralDenoiser::numBands; ++band)
    {
        // The input peaks at 0.01 and a band passes only part of it, so the floors must lie below
        // that. The two channels learn separately: the silent right one ends at the minimum.
        learned.push_back (denoiser->getNoiseFloor (0, band));
        EXPECT_GT (learned.back(), 1.0e-5f) << band;
        EXPECT_LT (learned.back(), 0.01f) << band;
        EXPECT_FLOAT_EQ (denoiser->getNoiseFloor (1, band), 1.0e-6f) << band;
    }

    // Much louder noise after learning must not move the floors, and the comparison is exact
    // because nothing may write to them.
    left = gateNoise (48000, 0.5f, 5);
    right = left;
    runStereo (left, right, 480);
    for (int band = 0; band < SpectralDenoiser::numBands; ++band)
        EXPECT_EQ (denoiser->getNoiseFloor (0, band), learned[(size_t) band]);

    // Learned floors do not survive prepare, even with the same rate and block size. The default
    // of 0.001 returns.
    gate.prepare (48000.0, 480);
    for (int band = 0; band < SpectralDenoiser::numBands; ++band)
        EXPECT_FLOAT_EQ (denoiser->getNoiseFloor (0, band), 0.001f);
}

TEST_F (NoiseGateTest, LearnedNoiseIsTurnedDownWhileLouderSignalPasses)
{
    // 6 dB puts the threshold at about twice the learned floor. Noise at its learned peak is then
    // half the threshold, and ratio 4 turns it down to roughly 0.5^4 = 0.06, well under the 0.2
    // asked for below.
    params.set ("denoiseFilterBandThreshold", 6.0f);
    params.set ("denoiseRatio", 4.0f);
    bind (true);
    gate.prepare (48000.0, 480);

    gate.startNoiseLearning();
    auto left = gateNoise (48000, 0.01f), right = left;
    runStereo (left, right, 480);

    auto hiss = gateNoise (24000, 0.01f, 99);
    auto hissRight = hiss;
    // The first 4800 samples, 100 ms, are left out of the input and output levels so that the
    // gains can settle.
    const auto hissIn = rms (hiss, 4800, hiss.size());
    runStereo (hiss, hissRight, 480);
    EXPECT_LT (rms (hiss, 4800, hiss.size()), 0.2f * hissIn) << "the learned noise is attenuated";

    auto tone = sine (24000, 1000.0, 48000.0, 0.5f);
    auto toneRight = tone;
    runStereo (tone, toneRight, 480);
    // A sine of amplitude 0.5 has an RMS of 0.354, so at least half its level must remain.
    EXPECT_GT (rms (tone, 4800, tone.size()), 0.5f * 0.5f / std::sqrt (2.0f)) << "a tone far above the floors passes";
}

TEST_F (NoiseGateTest, OutputFadesInFromSilenceAfterPrepare)
{
    params.set ("denoiseAttack", 5.0f);
    bind (true);
    gate.prepare (48000.0, 4800);
    auto left = sine (4800, 1000.0, 48000.0, 0.5f), right = left;
    gate.processStereo (left.data(), right.data(), 4800);

    // Gains start at 0 after prepare. With an attack of 5 ms, or 240 samples, they reach only 1 -
    // exp (-48 / 240) = 0.18 by the end of the first millisecond, which keeps playback from
    // starting with a click.
    EXPECT_LT (rms (left, 0, 48), 0.2f * rms (left, 2400, 4800)) << "first millisecond";
    EXPECT_GT (rms (left, 2400, 4800), 0.1f);
    EXPECT_FLOAT_EQ (gate.getDenoiser()->getAttackCoefficient(), std::exp (-1.0f / (0.005f * 48000.0f)));
}

TEST_F (NoiseGateTest, ParameterChangesReachTheDenoiserAtTheNextBlock)
{
    bind (true);
    gate.prepare (48000.0, 64);
    std::vector<float> left (64), right (64);

    // Set after prepare, so the new value can arrive only by way of the next processed block. A
    // release of 250 ms is 12000 samples, which makes the coefficient exp (-1 / 12000).
    params.set ("denoiseRelease", 250.0f);
    gate.processStereo (left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ (gate.getDenoiser()->getReleaseCoefficient(), std::exp (-1.0f / (0.25f * 48000.0f)));
}

TEST_F (NoiseGateTest, WhenOffAndNotLearningTheBlockAndMetersAreUntouched)
{
    bind (false);
    gate.prepare (48000.0, 256);
    gate.meteringEnabled = true;

    const auto input = gateNoise (256, 0.5f);
    auto left = input, right = input;
    // Metering is on, yet the peaks stay at 0: a gate that is off returns before it measures. The
    // samples are compared for equality, so not even a filter may have run.
    gate.processStereo (left.data(), right.data(), 256);
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);
    EXPECT_EQ (gate.inputPeak.load(), 0.0f);
    EXPECT_EQ (gate.outputPeak.load(), 0.0f);

    params.set ("denoiseEnabled", 1.0f);
    gate.prepare (48000.0, 256);
    left = input;
    right = input;
    // The noise stays within 0.5, so this one negative sample in the right channel must set the
    // peak. That proves the meter takes absolute values and looks at both channels.
    right[17] = -0.75f;
    gate.processStereo (left.data(), right.data(), 256);
    EXPECT_FLOAT_EQ (gate.inputPeak.load(), 0.75f);
}

TEST_F (NoiseGateTest, MonoRunsTheLeftBandsAsStereoWithASilentRight)
{
    bind (true);
    NoiseGate stereo;
    stereo.attach (&params.tree);
    gate.prepare (48000.0, 300);
    stereo.prepare (48000.0, 300);

    const auto input = gateNoise (3000, 0.3f);
    auto mono = input, left = input;
    std::vector<float> right (input.size(), 0.0f);
    for (int start = 0; start < 3000; start += 300)
    {
        // Two gates share one parameter tree but keep their own filter state, so the mono and
        // stereo runs cannot influence each other. The results must be equal to the bit.
        gate.processMono (mono.data() + start, 300);
        stereo.processStereo (left.data() + start, right.data() + start, 300);
    }
    EXPECT_EQ (mono, left);
}

TEST_F (NoiseGateTest, PassesTheStandardAudioChecks)
{
    params.set ("denoiseEnabled", 1.0f);
    // A new gate is built for each request, so no learned floors or gains pass from one check to
    // the next.
    zu::test::runStandardAudioChecks ([&]
                                      {
        auto effect = std::make_shared<NoiseGate>();
        effect->attach (&params.tree);
        return zu::test::contractOf (effect); });
}

TEST_F (NoiseGateTest, ProcessingAndLearningAllocateNothing)
{
    bind (true);
    gate.prepare (48000.0, 512);
    auto left = gateNoise (512, 0.5f), right = gateNoise (512, 0.5f, 2), mono = gateNoise (512, 0.5f, 3);

    // Built before counting starts, since making a JUCE string from text allocates memory.
    const juce::String ratioID ("denoiseRatio");

    zu::test::AllocationCounter counter;
    gate.startNoiseLearning();
    for (int i = 0; i < 200; ++i)
    {
        // Calls the listener directly with a new ratio for every block, from 2 up to 201, so that
        // parameter updates are counted together with the audio calls.
        gate.parameterChanged (ratioID, 2.0f + (float) i);
        gate.processStereo (left.data(), right.data(), 512);
        gate.processMono (mono.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
    // Learning began inside the counted stretch and needs 48000 samples. The stereo calls alone
    // supply 200 * 512 = 102400, so the count covers learning, the switch to the new floors and
    // normal processing.
    EXPECT_FALSE (gate.isLearningNoise());
}
