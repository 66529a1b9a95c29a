/*
 * Checks the multiband saturator against closed-form numbers, against JUCE's own filters and
 * against itself under other settings. Amp ties a parameter tree to a prepared effect, signals run
 * through it in blocks of 512 samples at 48 kHz, and the results are compared as levels, phases,
 * spectra or exact samples. Runs at exponent 0, which stays at the base rate and has no latency,
 * serve as the reference for delays at higher exponents. Some cases drive the whole processor
 * instead, to hold the latency told to the host against the delay the audio really has.
 */
#include <gtest/gtest.h>

#include "ToneSignals.h"
#include "dsp/MultibandSaturator.h"
#include "dsp/tone/LinkwitzRiley.h"
#include "dsp/tone/PolyphaseOversampler.h"
#include "modulation/ModulationEngine.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/ProcessorDriver.h"
#include "support/TestParameters.h"

#include <cmath>

using zu::dsp::MultibandSaturator;
using zu::dsp::tone::SaturatorEngine;
namespace signals = zu::test::tone;

namespace
{
constexpr double saturatorRate = 48000.0;
constexpr int saturatorBlock = 512;

// The parameters are declared before the amplifier, so C++ destroys the amplifier first, while the
// tree it is attached to still exists. Swapping the two members would reverse that.
struct Amp
{
    zu::test::TestParameters params;
    MultibandSaturator amp;

    // The exponent is a power of two: 0 keeps the base rate, 2 runs at four times it, 4 at sixteen
    // times. The default is therefore fourfold oversampling with anti-aliasing on.
    explicit Amp (std::initializer_list<std::pair<const char*, float>> settings = {}, int exponent = 2, bool adaa = true)
    {
        // The switch is set before the caller's list, so a list that names ampEnabled wins. Values
        // go in before attach, which means the amplifier starts from them instead of seeing them
        // change.
        params.set ("ampEnabled", 1.0f);
        for (auto [id, value] : settings)
            params.set (id, value);
        amp.attach (&params.tree);
        amp.setOversamplingFactor (exponent);
        // Anti-aliasing is a plain flag on the stages and not a parameter, so it is set here by
        // hand, before prepare and before the first sample runs.
        for (auto& stage : amp.bandStages)
            stage.adaaEnabled = adaa;
        amp.prepare (saturatorRate, saturatorBlock, 2);
    }

    // Feeds the same signal to both channels in blocks and returns one vector as long as the
    // comparisons need. Filter state carries over between calls, so cases that compare runs build
    // a fresh Amp for each.
    std::vector<float> stereo (const std::vector<float>& input)
    {
        return signals::runBlocks ([this] (float* l, float* r, int n)
                                   { amp.processStereo (l, r, n); },
                                   input,
                                   input,
                                   saturatorBlock);
    }

    std::vector<float> mono (const std::vector<float>& input)
    {
        // The second input is empty and the right pointer is left unnamed, because the mono path
        // takes a single channel.
        return signals::runBlocks ([this] (float* l, float*, int n)
                                   { amp.processMono (l, n); },
                                   input,
                                   {},
                                   saturatorBlock);
    }
};

// With wet at 0 and dry at 1 the saturated signal drops out of the mix, leaving the crossovers and
// the delay that aligns the dry bands. That makes the amplifier a linear system whose gain and
// phase can be measured.
const std::initializer_list<std::pair<const char*, float>> allBandsDry {
    { "ampLowWet", 0.0f },
    { "ampMidWet", 0.0f },
    { "ampHighWet", 0.0f },
    { "ampLowDry", 1.0f },
    { "ampMidDry", 1.0f },
    { "ampHighDry", 1.0f },
};

// The expected latency in whole samples, taken from a JUCE oversampler built with the same filter
// type and quality. Exponent 0 is answered separately, since there is then no oversampler to ask.
int juceLatency (int exponent)
{
    if (exponent == 0)
        return 0;
    juce::dsp::Oversampling<float> reference (2, (size_t) exponent, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    // JUCE is asked for its fractional latency (the last constructor argument is false), and the
    // cast drops the fraction. The true delay can thus exceed this number by up to one sample,
    // which the delay tests allow for.
    return (int) reference.getLatencyInSamples();
}
} // namespace

TEST (SaturatorMath, ClipperAsymmetryAndDriveNumbers)
{
    // The clipper is y / sqrt (y^2 + k). For y = 0.5 and k = 1 that is 0.5 / sqrt (1.25) = 0.4472,
    // so the second line pins the formula to a plain number.
    EXPECT_NEAR (SaturatorEngine::clip (0.5f, 1.0f), 0.5f / std::sqrt (1.25f), 1.0e-6f);
    EXPECT_NEAR (SaturatorEngine::clip (0.5f, 1.0f), 0.4472f, 1.0e-4f);

    // The anti-aliased form is the difference quotient of sqrt (y^2 + k), and the clipper itself for p = y.
    for (auto [p, y, k] : { std::tuple { 0.1f, 0.7f, 1.0f }, { -2.0f, 3.0f, 0.01f }, { 5.0f, 4.0f, 99.0f } })
    {
        // For p = 0.1, y = 0.7, k = 1 this is (1.2207 - 1.0050) / 0.6, about 0.359. With p equal
        // to y it would be 0 / 0, so that case is compared with the clipper, which is the
        // derivative of the square root.
        const auto quotient = (std::sqrt (y * y + k) - std::sqrt (p * p + k)) / (y - p);
        EXPECT_NEAR (SaturatorEngine::clipAdaa (p, y, k), quotient, 1.0e-5f);
        EXPECT_NEAR (SaturatorEngine::clipAdaa (y, y, k), SaturatorEngine::clip (y, k), 1.0e-6f);
    }

    struct Case
    {
        float x, asymmetry, expected;
    };
    // A positive asymmetry a scales negative samples by 1 - a and leaves positive ones alone; a
    // negative a scales positive samples by 1 + a. So -0.8 at 0.5 gives -0.8 * 0.5 = -0.4, and 0.8
    // at -0.25 gives 0.8 * 0.75 = 0.6. At either extreme one half of the wave vanishes.
    const Case cases[] = {
        { -0.8f, 1.0f, 0.0f },
        { 0.8f, 1.0f, 0.8f },
        { -0.8f, -1.0f, -0.8f },
        { 0.8f, -1.0f, 0.0f },
        { -0.8f, 0.0f, -0.8f },
        { 0.8f, 0.0f, 0.8f },
        { -0.8f, 0.5f, -0.4f },
        { 0.8f, -0.25f, 0.6f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SaturatorEngine::applyAsymmetry (c.x, c.asymmetry), c.expected) << c.x << " " << c.asymmetry;

    // The sample loop's branch-free form is the same product for every sign, zero and asymmetry.
    for (float a : { -1.0f, -0.3f, 0.0f, 0.3f, 1.0f })
    {
        const auto scales = SaturatorEngine::asymmetryScales (a);
        // Index 1 is for negative samples and index 0 for the rest. Negative zero is not less than
        // zero, so it takes index 0; EXPECT_EQ treats both zeros as equal, so its sign is not
        // checked. The 1e-30 values show that the choice depends on sign alone, not on size.
        for (float x : { -0.8f, -1.0e-30f, -0.0f, 0.0f, 1.0e-30f, 0.7f, 12.0f })
            EXPECT_EQ (x * scales[x < 0.0f ? 1 : 0], SaturatorEngine::applyAsymmetry (x, a)) << x << " " << a;
    }

    // Drive is 10^(dB / 20), so 99 dB gives 10^4.95, about 89125. Makeup is 0.35 + 0.65 *
    // drive^-2.5: at that drive the second term is negligible and 0.35 remains, while a drive of 1
    // gives 0.35 + 0.65 = 1, no level change.
    EXPECT_NEAR (MultibandSaturator::driveFor (99.0f), 89125.0f, 1.0f);
    EXPECT_NEAR (MultibandSaturator::makeupFor (MultibandSaturator::driveFor (99.0f)), 0.35f, 1.0e-6f);
    EXPECT_FLOAT_EQ (MultibandSaturator::makeupFor (1.0f), 1.0f);
}

TEST (MultibandSaturator, ListenersStoreDriveMakeupAndClampedKnee)
{
    // 20 dB on the mid band must become a linear drive of 10, and a makeup of 0.35 + 0.65 *
    // 0.00316 = 0.3521. The low band is not in the list and has to stay at a drive of 1, which
    // shows that one band's setting does not leak into another.
    Amp a ({ { "ampMidSaturation", 20.0f }, { "ampB", 0.01f } });
    EXPECT_NEAR (a.amp.bandStages[1].drive.load(), 10.0f, 1.0e-4f);
    EXPECT_NEAR (a.amp.bandStages[1].makeup.load(), 0.35f + 0.65f * std::pow (10.0f, -2.5f), 1.0e-6f);
    EXPECT_FLOAT_EQ (a.amp.bandStages[0].drive.load(), 1.0f);
    EXPECT_FLOAT_EQ (a.amp.bandStages[2].knee.load(), 0.01f);
    // Set after attach and with no audio in between, so the value can reach the stages only
    // through the parameter listener. One knee parameter serves the low, mid and high stages
    // alike.
    a.params.set ("ampB", 50.0f);
    for (auto& stage : a.amp.bandStages)
        EXPECT_FLOAT_EQ (stage.knee.load(), 50.0f);
}

TEST (MultibandSaturator, CrossoverSumIsFlatWithAllBandsDry)
{
    for (int exponent : { 0, 2 })
    {
        for (double frequency : { 100.0, 333.0, 1000.0, 4000.0, 10000.0 })
        {
            // A fresh amplifier for each frequency keeps the ringing of the previous tone out of
            // the measurement.
            Amp a (allBandsDry, exponent);
            const auto in = signals::sine (frequency, saturatorRate, 24000);
            const auto out = a.stereo (in);
            // Only the second half of the half-second run is measured, after the crossover filters
            // have settled. The result is a ratio of levels, so phase shift and delay in the
            // output do not matter.
            const auto gain = signals::rms (out, 12000, 24000) / signals::rms (in, 12000, 24000);
            EXPECT_NEAR (signals::decibels (gain), 0.0, 0.1) << frequency << " Hz at exponent " << exponent;
        }
    }
}

TEST (MultibandSaturator, DryWetMixOfALinearPathIsTheAllWetOutput)
{
    // Linear curve, no drive, no clipper, no anti-aliasing: the wet band equals the dry band, so any
    // misalignment between the two would comb-filter the mix. Quiet enough that no band reaches the
    // curve's ends.
    const std::initializer_list<std::pair<const char*, float>> linearPath { { "ampSatMix", 0.0f }, { "ampWsMix", 1.0f } };
    const auto in = signals::noise (16384, 0.2f, 7);
    for (int exponent : { 0, 2, 4 })
    {
        // Anti-aliasing has to be off: it averages neighbouring samples, which would delay the wet
        // band by half a sample against the dry one and spoil the cancellation.
        Amp allWet (linearPath, exponent, false);
        allWet.amp.waveshaperCurve.loadPreset (0);
        Amp half (linearPath, exponent, false);
        half.amp.waveshaperCurve.loadPreset (0);
        for (auto band : { "Low", "Mid", "High" })
        {
            // The names are put together from the band, giving ampLowWet, ampLowDry and so on.
            // Half wet plus half dry equals the all-wet signal only if the two are aligned in
            // time.
            half.params.set (juce::String ("amp") + band + "Wet", 0.5f);
            half.params.set (juce::String ("amp") + band + "Dry", 0.5f);
        }
        // The mix values were changed after the constructor had already prepared the amplifier, so
        // it is prepared again before any audio runs.
        half.amp.prepare (saturatorRate, saturatorBlock, 2);

        const auto reference = allWet.stereo (in);
        const auto mixed = half.stereo (in);
        std::vector<float> difference (mixed.size());
        for (size_t i = 0; i < mixed.size(); ++i)
            difference[i] = mixed[i] - reference[i];
        // -80 dB means that the RMS of the difference stays below one ten-thousandth of the
        // reference. Comparing the difference signal, not the two levels, catches phase errors as
        // well.
        EXPECT_LT (signals::decibels (signals::rms (difference, 0, in.size()) / signals::rms (reference, 0, in.size())), -80.0)
            << "exponent " << exponent;
    }
}

TEST (MultibandSaturator, LatencyFollowsTheExponentAsJuceReportsIt)
{
    Amp a;
    for (int exponent = 0; exponent <= 4; ++exponent)
    {
        a.amp.setOversamplingFactor (exponent);
        EXPECT_EQ (a.amp.getLatencySamples(), juceLatency (exponent)) << "exponent " << exponent;
    }
    // Guards the loop above: if JUCE reported 0 for the higher exponents too, the equalities would
    // hold without saying anything about latency.
    EXPECT_GT (juceLatency (2), 0);

    a.amp.setOversamplingFactor (2);
    // A processed block puts exponent 2 to use, so the request for 3 that follows is still waiting
    // for a block when the latency is read. The host has to be told the new figure without waiting
    // for audio.
    a.stereo (signals::sine (100.0, saturatorRate, saturatorBlock));
    a.amp.setOversamplingFactor (3);
    EXPECT_EQ (a.amp.getLatencySamples(), juceLatency (3)) << "a pending request is reported at once";
    // Takes back the request for 3 before a block has picked it up. The next block must end at
    // exponent 2, not at the abandoned one.
    a.amp.setOversamplingFactor (2);
    a.stereo (signals::sine (100.0, saturatorRate, saturatorBlock));
    EXPECT_EQ (a.amp.getOversamplingFactor(), 2);
    a.amp.setOversamplingFactor (-3);
    EXPECT_EQ (a.amp.getLatencySamples(), 0) << "clamped to exponent 0";
    // Requests are clamped to 0..4, so -3 acts as 0 and 9 as 4. Despite its name,
    // getOversamplingFactor returns the exponent: 4 here, not 16.
    a.amp.setOversamplingFactor (9);
    EXPECT_EQ (a.amp.getOversamplingFactor(), 4);

    a.params.set ("ampEnabled", 0.0f);
    EXPECT_EQ (a.amp.getLatencySamples(), juceLatency (4)) << "an amplifier that is off is delayed as much";
}

TEST (MultibandSaturator, StereoDelayIsTheReportedLatencyPlusLessThanOneSample)
{
    // 48000 / 256 = 187.5 Hz, a period of exactly 256 samples. The window from 8192 to 16384 then
    // holds 32 whole periods, so the amplitude and phase are read without leakage.
    const double frequency = saturatorRate / 256.0;
    const auto in = signals::sine (frequency, saturatorRate, 16384, 0.1f);
    Amp base (allBandsDry, 0);
    const auto reference = signals::amplitudeAt (base.stereo (in), frequency, saturatorRate, 8192, 16384);
    for (int exponent = 1; exponent <= 4; ++exponent)
    {
        Amp a (allBandsDry, exponent);
        const auto shifted = signals::amplitudeAt (a.stereo (in), frequency, saturatorRate, 8192, 16384);
        // Dividing by the exponent-0 result cancels the phase of the crossovers and leaves that of
        // the added delay. One sample is 1 / 256 of a turn, so a lag of a quarter turn would read
        // as 64 samples. The angle is unambiguous only for delays below half a period, 128
        // samples.
        const auto delay = -std::arg (shifted / reference) / (2.0 * juce::MathConstants<double>::pi * frequency / saturatorRate);
        const auto reported = a.amp.getLatencySamples();
        EXPECT_GE (delay, (double) reported - 0.05) << "exponent " << exponent;
        EXPECT_LT (delay, (double) reported + 1.0) << "exponent " << exponent;
    }
}

// Mono is not oversampled at any exponent; it is only held back by the reported latency, so that
// host and audio still agree. That allows a comparison for equality even with heavy drive, where
// oversampled audio would differ.
TEST (MultibandSaturator, MonoPathRunsAtTheBaseRateDelayedByTheReportedLatency)
{
    const std::initializer_list<std::pair<const char*, float>> driven {
        { "ampLowSaturation", 18.0f },
        { "ampMidSaturation", 30.0f },
        { "ampHighSaturation", 12.0f },
        { "ampWsMix", 0.5f },
    };
    const auto in = signals::noise (8192, 0.9f, 3);
    Amp base (driven, 0);
    const auto reference = base.mono (in);
    for (int exponent = 1; exponent <= 4; ++exponent)
    {
        Amp a (driven, exponent);
        const auto out = a.mono (in);
        const auto latency = (size_t) a.amp.getLatencySamples();
        // With a latency of 0 the silence check below would be skipped and the comparison would be
        // an undelayed one, so this must hold first.
        ASSERT_GT (latency, 0u);
        for (size_t i = 0; i < latency; ++i)
            EXPECT_EQ (out[i], 0.0f);
        // Same filters at the same saturatorRate: exactly the base-saturatorRate output, later.
        for (size_t i = latency; i < out.size(); ++i)
            ASSERT_EQ (out[i], reference[i - latency]) << "exponent " << exponent << " sample " << i;
        EXPECT_LE (*std::max_element (out.begin(), out.end()), 1.0f);
        EXPECT_GE (*std::min_element (out.begin(), out.end()), -1.0f);
    }
}

TEST (MultibandSaturator, HostSeesTheLatencyTheAudioHas)
{
    // Off: the chosen factor's latency all the same, and the input comes out that much later.
    zu::test::ProcessorDriver off (2);
    const int offLatency = juceLatency (off.processor.oversamplingFactor);
    EXPECT_EQ (off.processor.getLatencySamples(), offLatency);
    // The impulse and its delayed copy have to fall within the same 512-sample block. An exact 0.5
    // at sample 10 + latency proves a delay of whole samples with no filtering.
    const auto& out = off.process (saturatorBlock, [] (int, int64_t i)
                                   { return i == 10 ? 0.5f : 0.0f; });
    EXPECT_EQ (out.getSample (0, 10 + offLatency), 0.5f);

    // The switch leaves the latency as it is; the exponent moves it at once.
    off.set ("ampEnabled", 1.0f);
    EXPECT_EQ (off.processor.getLatencySamples(), offLatency);
    off.processor.setOversamplingFactor (4);
    EXPECT_EQ (off.processor.getLatencySamples(), juceLatency (4));
    off.set ("ampEnabled", 0.0f);
    EXPECT_EQ (off.processor.getLatencySamples(), juceLatency (4));

    // Mono, on: exactly the base-saturatorRate processing, later by what the host is told.
    auto monoRun = [] (int exponent, int& latency)
    {
        zu::test::ProcessorDriver d (1);
        d.processor.setOversamplingFactor (exponent);
        d.set ("ampEnabled", 1.0f);
        d.set ("ampMidSaturation", 20.0f);
        // A silent block runs first so that the fade from off to on, 256 samples long, is over
        // before the compared signal starts. Otherwise the two runs would fade over different
        // parts of the sine, since their delays differ.
        d.process (saturatorBlock, [] (int, int64_t)
                   { return 0.0f; });
        latency = d.processor.getLatencySamples();
        return d.run (4096, saturatorBlock, 0, [] (int, int64_t i)
                      { return 0.4f * (float) std::sin (0.031 * (double) i); });
    };
    int baseLatency = -1, latency = -1;
    const auto reference = monoRun (0, baseLatency);
    const auto delayed = monoRun (3, latency);
    EXPECT_EQ (baseLatency, 0);
    ASSERT_EQ (latency, juceLatency (3));
    for (size_t i = (size_t) latency; i < delayed.size(); ++i)
        ASSERT_EQ (delayed[i], reference[i - (size_t) latency]) << i;
}

// The host is told one latency for the chosen factor, and an impulse comes out there whether the
// amplifier is on, off, or fading between the two, so switching it never needs a re-alignment. The
// oversamplers' filters disperse a full-band click (their latency is the delay of the low
// frequencies), so the impulse is band-limited: a 2 kHz wavelet, found where its peak comes out.
TEST (MultibandSaturator, ImpulseArrivesAtTheReportedLatencyOnOffAndFading)
{
    enum class AmpState
    {
        on,
        off,
        fadingOut,
        fadingIn
    };
    constexpr int pulseAt = 100, pulseHalfWidth = 32; // 100 samples into the switch's 256-sample fade
    // A 2 kHz cosine (24 samples per cycle) under a raised-cosine window, 0.1 high at its centre,
    // sample 4 * 512 + 100 = 2148. The four warm-up blocks are therefore silent and the centre
    // falls 100 samples into the measured block. The window formula repeats beyond 32 samples from
    // the centre, so the return line cuts it off there.
    auto pulse = [] (int, int64_t i)
    {
        const auto offset = (double) (i - 4 * saturatorBlock - pulseAt);
        const auto window = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * offset / pulseHalfWidth));
        const auto wave = std::cos (juce::MathConstants<double>::twoPi * 2000.0 * offset / saturatorRate);
        return std::abs (offset) < pulseHalfWidth ? (float) (0.1 * window * wave) : 0.0f;
    };
    for (int factor = 0; factor <= 4; ++factor)
    {
        for (auto mode : { AmpState::on, AmpState::off, AmpState::fadingOut, AmpState::fadingIn })
        {
            const bool startsOn = mode == AmpState::on || mode == AmpState::fadingOut;
            zu::test::ProcessorDriver d (2);
            d.processor.setOversamplingFactor (factor);
            // Both splits at the bottom and every band dry: the wet path passes the pulse whole.
            for (auto [id, value] : allBandsDry)
                d.set (id, value);
            d.set ("ampLowMidSplit", 20.0f);
            d.set ("ampMidHighSplit", 20.0f);
            d.set ("ampEnabled", startsOn ? 1.0f : 0.0f);
            // The warm-up lets the fade caused by the first switch setting finish. For the two
            // fading modes the switch is then flipped right before the measured block, so the
            // pulse passes while the new fade is running.
            d.run (4 * saturatorBlock, saturatorBlock, 0, pulse);
            if (mode == AmpState::fadingOut || mode == AmpState::fadingIn)
                d.set ("ampEnabled", startsOn ? 0.0f : 1.0f);

            const int reported = d.processor.getLatencySamples();
            const auto what = "factor " + std::to_string (factor) + ", mode " + std::to_string ((int) mode);
            // The processor reports the latency of its whole chain, so the pitch shifter's share
            // is added to that of the oversampler.
            EXPECT_EQ (reported, juceLatency (factor) + d.processor.effectChain.pitchShifter.getLatencySamples()) << what;

            const auto out = d.run (saturatorBlock, saturatorBlock, 0, pulse);
            const auto peak = (size_t) (std::max_element (out.begin(), out.end()) - out.begin());
            // The peak needs a neighbour on both sides for the interpolation below; at either end
            // of the vector the reads would go out of bounds.
            ASSERT_GT (peak, 0u);
            ASSERT_LT (peak + 1, out.size());
            const double before = out[peak - 1], at = out[peak], after = out[peak + 1];
            // Fits a parabola through the highest sample and its neighbours to find the peak
            // between samples. With 0.08, 0.10, 0.09 the shift is 0.5 * (-0.01) / (-0.03) = +0.17
            // samples, towards the larger neighbour. Equal neighbours give a shift of 0.
            const double delay = (double) peak + 0.5 * (before - after) / (before - 2.0 * at + after) - pulseAt;
            // The wet path's oversamplers add under a sample to what they report, and its 20 Hz
            // high-passes lead the wavelet by a fraction; the bypass is exact.
            EXPECT_GT (delay, reported - 0.25) << what;
            EXPECT_LT (delay, reported + 1.0) << what;
            if (mode == AmpState::off)
            {
                EXPECT_NEAR (delay, reported, 1.0e-6) << what;
            }
            EXPECT_NEAR (at, 0.1, 0.025) << what << ": the whole pulse, not two halves apart";
        }
    }
}

TEST (MultibandSaturator, AntiAliasingLowersAliasesOfAHardCurveByTwentyDecibels)
{
    // A 5 kHz sine alone in the mid band, driven 12 dB into the hard-clip curve. Counted are the
    // inharmonic components folded below the fundamental, the audible ones; the fold of the 5th
    // harmonic just under Nyquist is left to the oversampling filters.
    const std::initializer_list<std::pair<const char*, float>> hardCurve {
        { "ampLowMidSplit", 100.0f },
        { "ampMidHighSplit", 20000.0f },
        { "ampSatMix", 0.0f },
        { "ampWsMix", 1.0f },
        { "ampMidSaturation", 12.0f },
    };
    constexpr int order = 14, size = 1 << order;
    // Twice the FFT length, so the second half can be analysed after the filters have settled. 12
    // dB is a gain of 3.98, which takes the 0.5 amplitude to about 1.99 at the curve.
    const auto in = signals::sine (5000.0, saturatorRate, size * 2, 0.5f);

    auto aliasRatio = [&] (int exponent, bool adaa)
    {
        Amp a (hardCurve, exponent, adaa);
        a.amp.waveshaperCurve.loadPreset (2);
        const auto out = a.stereo (in);
        // JUCE's real FFT works in place and needs room for twice its size, although only the
        // first half is filled with samples.
        std::vector<float> spectrum ((size_t) size * 2);
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::blackmanHarris, false);
        std::copy (out.begin() + size, out.end(), spectrum.begin());
        window.multiplyWithWindowingTable (spectrum.data(), (size_t) size);
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data());

        double fundamental = 0.0, alias = 0.0;
        const auto binHz = saturatorRate / size;
        // A bin is 48000 / 16384 = 2.93 Hz wide. Bins 0 to 3 are left out because the window
        // spreads any DC offset over them. Ten bins either side of 5 kHz count as the fundamental
        // and what lies below as aliases: at the base rate the 9th harmonic, 45 kHz, folds to 3
        // kHz. True harmonics lie above the end of the loop.
        for (int bin = 4; bin * binHz < 5000.0 + 10.0 * binHz; ++bin)
        {
            const auto power = (double) spectrum[(size_t) bin] * spectrum[(size_t) bin];
            (bin * binHz > 5000.0 - 10.0 * binHz ? fundamental : alias) += power;
        }
        return signals::decibels (std::sqrt (alias / fundamental));
    };

    for (int exponent : { 0, 1 })
    {
        // Both figures come from the same exponent, so oversampling cancels out and the 20 dB, a
        // tenth of the amplitude, is owed to the anti-aliasing alone.
        const auto withoutAdaa = aliasRatio (exponent, false), withAdaa = aliasRatio (exponent, true);
        EXPECT_LT (withAdaa, withoutAdaa - 20.0) << "exponent " << exponent << ": without " << withoutAdaa << " dB, with "
                                                 << withAdaa << " dB";
    }
}

TEST (MultibandSaturator, AntiAliasingDullsTheHighEndOnlyByItsTwoSampleAverage)
{
    // First-order antiderivative anti-aliasing of a path that is linear at this level averages each
    // sample with the one before, |cos (pi f / saturatorRate)| at the saturatorRate it runs at (-11.7 dB at 20 kHz
    // without oversampling, -0.5 dB at four times). More loss than that would be a fault of ours.
    // The linear curve is driven over many table cells, the clipper kept well inside its knee.
    struct Path
    {
        const char* name;
        std::initializer_list<std::pair<const char*, float>> settings;
        float amplitude;
    };
    const Path paths[] { { "curve", { { "ampSatMix", 0.0f }, { "ampWsMix", 1.0f } }, 0.5f },
                         { "clipper", { { "ampSatMix", 1.0f }, { "ampWsMix", 0.0f } }, 0.01f } };
    constexpr int length = 16384;
    for (const auto& path : paths)
        for (int exponent : { 0, 2 })
            for (double frequency : { 1000.0, 10000.0, 20000.0 })
            {
                const auto in = signals::sine (frequency, saturatorRate, length, path.amplitude);
                // Measures the output at the input frequency only, in the second half of the run.
                // The quotient of the two levels below cancels the crossovers and the oversampling
                // filters, which are the same with anti-aliasing on and off.
                auto level = [&] (bool adaa)
                {
                    Amp a (path.settings, exponent, adaa);
                    a.amp.waveshaperCurve.loadPreset (0);
                    return std::abs (signals::amplitudeAt (a.stereo (in), frequency, saturatorRate, length / 2, length));
                };
                const auto measured = signals::decibels (level (true) / level (false));
                // The average of a sample and its predecessor has this magnitude. At 10 kHz and
                // exponent 0 the angle is 37.5 degrees, giving 0.793 or -2.0 dB; at exponent 2 it
                // is a quarter of that and the loss is near 0.1 dB.
                const auto implied = signals::decibels (std::abs (std::cos (juce::MathConstants<double>::pi * frequency / (saturatorRate * (1 << exponent)))));
                EXPECT_NEAR (measured, implied, 0.1) << path.name << ", exponent " << exponent << ", " << frequency << " Hz";
            }
}

TEST (MultibandSaturator, CurveEditsWhilePlayingCauseNoSpike)
{
    // A slow signal makes tiny steps, where a stale integral from the old curve would explode.
    Amp a ({ { "ampSatMix", 0.0f }, { "ampWsMix", 1.0f }, { "ampLowSaturation", 6.0f } });
    // At 2 Hz and 0.3 the input moves by at most 0.00008 per sample. Anti-aliasing divides a
    // difference of integrals by a step of that order, so an integral off by just 0.01 would come
    // out above 100.
    const auto in = signals::sine (2.0, saturatorRate, saturatorBlock * 20, 0.3f);
    std::vector<float> left = in, right = in;
    float peak = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        // Swaps the curve before blocks 2, 6, 10, 14 and 18, alternating between presets 15 and 6,
        // so each swap really changes it. The blocks between let the signal run on under the new
        // curve.
        if (b % 4 == 2)
            a.amp.waveshaperCurve.loadPreset (b % 8 == 2 ? 15 : 6);
        a.amp.processStereo (left.data() + b * saturatorBlock, right.data() + b * saturatorBlock, saturatorBlock);
    }
    for (auto v : left)
        peak = std::max (peak, std::abs (v));
    EXPECT_LT (peak, 4.0f) << "three bands of a curve within -1..+1";
}

TEST (MultibandSaturator, ExponentChangesAndCurveEditsAllocateNothingOnTheAudioThread)
{
    Amp a ({ { "ampWsMix", 0.5f }, { "ampMidSaturation", 24.0f } });
    std::vector<float> l (saturatorBlock, 0.1f), r (saturatorBlock, -0.1f);
    a.amp.processStereo (l.data(), r.data(), saturatorBlock);
    // Each exponent differs from the one before, starting from the constructor's 2, so every pass
    // makes the audio call carry out a real change.
    for (int exponent : { 4, 0, 3, 1, 2 })
    {
        a.amp.setOversamplingFactor (exponent);
        a.amp.waveshaperCurve.drawLine (-0.5f, 0.2f, 0.5f, 0.9f);
        // The counter starts after the request and the curve edit, which may allocate on the
        // calling thread. Only the processing calls and reset, where the changes are taken up,
        // have to do without.
        zu::test::AllocationCounter counter;
        a.amp.processStereo (l.data(), r.data(), saturatorBlock);
        a.amp.processMono (l.data(), saturatorBlock);
        a.amp.reset();
        EXPECT_EQ (counter.count(), 0u) << "exponent " << exponent;
        EXPECT_EQ (a.amp.getOversamplingFactor(), exponent);
    }
}

TEST (ToneEffects, ProcessingUnderModulationAllocatesNothing)
{
    for (int channels : { 1, 2 })
    {
        zu::test::ProcessorDriver d (channels, saturatorRate, 256);
        d.set ("ampEnabled", 1.0f);
        d.set ("cabEnabled", 1.0f);
        d.set ("ampWsMix", 0.5f);
        auto lfo = zu::modulation::ModulationSettings {};
        lfo.lfoEnabled = true;
        lfo.lfoDepth = 1.0f;
        lfo.rate = 1.0f;
        // The modulated parameters cover drive, mix, crossover and cabinet filter settings, so
        // coefficients and gains have to be recomputed while audio runs.
        for (auto id : { "ampLowSaturation", "ampMidWet", "ampLowMidSplit", "ampSatMix", "cabPeak3Gain", "cabHPFreq", "cabVolume", "cabLPQ" })
            d.processor.modulationManager.setSettings (id, lfo);
        auto signal = [] (int ch, int64_t i)
        { return 0.3f * (float) std::sin (0.02 * (double) i + ch); };
        // One block runs before counting begins, so that anything set up on first use is not
        // charged to steady playback.
        d.process (256, signal);

        juce::AudioBuffer<float> buffer (channels, 256);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, signal (ch, i));
        // The buffer is built before the counter and processBlock is called directly, which keeps
        // the test's own allocations out of the count. The buffer is reused in place, so each
        // output is the next input.
        zu::test::AllocationCounter counter;
        for (int i = 0; i < 40; ++i)
            d.processor.processBlock (buffer, d.midi);
        EXPECT_EQ (counter.count(), 0u) << channels << " channels";
    }
}

TEST (MultibandSaturator, PassesTheStandardAudioChecks)
{
    zu::test::TestParameters params;
    for (auto [id, value] : { std::pair { "ampEnabled", 1.0f }, { "ampLowSaturation", 30.0f }, { "ampMidSaturation", 60.0f }, { "ampHighSaturation", 12.0f }, { "ampWsMix", 0.5f }, { "ampMidPreAsymmetry", 0.4f }, { "ampHighDry", 0.3f } })
        params.set (id, value);
    zu::test::AudioCheckOptions options;
    options.silenceLevel = 1.0e-3f;
    // The factory builds a new effect on each call, attached to the one parameter set outside it.
    // The lambda holds params by reference, so params has to outlive the checks.
    zu::test::runStandardAudioChecks (
        [&]
        {
            auto effect = std::make_shared<MultibandSaturator>();
            effect->attach (&params.tree);
            return zu::test::contractOf (effect, true);
        },
        options);
}

TEST (SaturatorMath, InlineCrossoversMatchJucesLinkwitzRileyFiltersBitForBit)
{
    // The band split ran on juce::dsp::LinkwitzRileyFilter; its inline replacement must give the
    // same samples on both channels, through a cutoff change and a snap to zero.
    const auto input = signals::noise (4000, 0.5f, 5);
    for (double sampleRate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        juce::dsp::LinkwitzRileyFilter<float> referenceLow, referenceHigh;
        referenceLow.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        referenceHigh.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        zu::dsp::tone::LinkwitzRiley<true> low;
        zu::dsp::tone::LinkwitzRiley<false> high;
        for (auto* f : { &referenceLow, &referenceHigh })
            f->prepare ({ sampleRate, 512, 2 });
        low.prepare (sampleRate);
        high.prepare (sampleRate);

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (i % 1000 == 0)
            {
                // The cutoff is 200, 3200, 6200 and then 9200 Hz, changed while the filters still
                // hold state from the earlier samples. In JUCE, snapToZero only flushes
                // vanishingly small state and is no full reset, so the state carried across the
                // change is compared too.
                const auto cutoff = 200.0f + 3000.0f * (float) (i / 1000);
                for (auto* f : { &referenceLow, &referenceHigh })
                    f->setCutoffFrequency (cutoff);
                low.setCutoffFrequency (cutoff);
                high.setCutoffFrequency (cutoff);
                referenceLow.snapToZero();
                referenceHigh.snapToZero();
                low.snapToZero();
                high.snapToZero();
            }
            for (size_t channel = 0; channel < 2; ++channel)
            {
                // The second channel gets a scaled and inverted copy, so state shared or swapped
                // between channels would show up as a mismatch.
                const auto x = input[i] * (channel == 0 ? 1.0f : -0.5f);
                ASSERT_EQ (low.processSample (channel, x), referenceLow.processSample ((int) channel, x)) << i;
                ASSERT_EQ (high.processSample (channel, x), referenceHigh.processSample ((int) channel, x)) << i;
            }
        }
    }
}

TEST (SaturatorMath, OwnOversamplerMatchesJucesPolyphaseOversamplingBitForBit)
{
    // The bands were oversampled by juce::dsp::Oversampling (half-band polyphase IIR, maximum
    // quality, fractional latency); the replacement must give the same samples up and down, with
    // a nonlinearity in between, over blocks of varying length and across a reset.
    const auto left = signals::noise (6000, 0.8f, 8), right = signals::noise (6000, 0.8f, 9);
    for (int exponent = 1; exponent <= 4; ++exponent)
    {
        SCOPED_TRACE (exponent);
        juce::dsp::Oversampling<float> reference (2, (size_t) exponent, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        zu::dsp::tone::PolyphaseOversampler own (exponent);
        reference.initProcessing (512);
        own.initProcessing (512);
        ASSERT_EQ ((size_t) own.getFactor(), reference.getOversamplingFactor());

        auto refLeft = left, refRight = right, ownLeft = left, ownRight = right;
        const int blocks[] = { 512, 1, 64, 300, 17 };
        size_t done = 0;
        for (int step = 0; done < left.size(); ++step)
        {
            // The lengths repeat as 512, 1, 64, 300, 17, and the last block is cut to the samples
            // left. None exceeds the 512 that both oversamplers were initialised for.
            const auto n = (int) std::min ((size_t) blocks[step % 5], left.size() - done);
            // Step 7 begins at sample 1407, in the middle of the signal, so the reset has real
            // filter state to clear.
            if (step == 7)
            {
                reference.reset();
                own.reset();
            }
            float* refChannels[] = { refLeft.data() + done, refRight.data() + done };
            // Inside this loop the name stands for a JUCE view of the reference channels, not for
            // the constant 512. It points into refLeft and refRight, so processing down overwrites
            // the input in place.
            juce::dsp::AudioBlock<float> saturatorBlock (refChannels, 2, (size_t) n);
            auto up = reference.processSamplesUp (saturatorBlock);
            float* ownChannels[] = { ownLeft.data() + done, ownRight.data() + done };
            own.processSamplesUp (ownChannels, n);
            for (size_t c = 0; c < 2; ++c)
            {
                auto* ownUp = own.getUpsampled ((int) c);
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                {
                    ASSERT_EQ (ownUp[i], up.getSample ((int) c, (int) i)) << step << " " << i;
                    // The samples are compared before the tanh overwrites them in the two
                    // oversampled buffers. The curve adds harmonics above the original band, which
                    // gives the downsampling filters something to remove.
                    up.setSample ((int) c, (int) i, std::tanh (3.0f * up.getSample ((int) c, (int) i)));
                    ownUp[i] = std::tanh (3.0f * ownUp[i]);
                }
            }
            reference.processSamplesDown (saturatorBlock);
            own.processSamplesDown (ownChannels, n);
            done += (size_t) n;
        }
        EXPECT_EQ (ownLeft, refLeft);
        EXPECT_EQ (ownRight, refRight);
    }
}
