/*
 * Measures the cabinet effect against independent references. The Cab fixture switches the effect
 * on, sends an impulse through it and turns the output into a response, which is compared with the
 * product of JUCE's own filters for the same parameter values. Further tests hold the stereo path
 * against the mono path, change parameters while the effect is off and run the shared audio
 * checks. The last test covers the amplifier too: a transition fade begun while an effect is off
 * must wait, together with its action, until the effect is switched on and processes audio.
 */
#include <gtest/gtest.h>

#include "ToneSignals.h"
#include "dsp/CabSimulator2.h"
#include "dsp/MultibandSaturator.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

using zu::dsp::CabSimulator2;
namespace signals = zu::test::tone;

namespace
{
// Shared by the effects and the reference filters; with differing rates the expected curves would
// shift in frequency.
constexpr double cabRate = 48000.0;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// The cabinet is given the address of the tree, so params is declared first: it is built before
// cab and destroyed after it.
struct Cab
{
    zu::test::TestParameters params;
    CabSimulator2 cab;

    explicit Cab (std::initializer_list<std::pair<juce::String, float>> settings = {})
    {
        // Comes before the caller's settings, so a test can still override it.
        params.set ("cabEnabled", 1.0f);
        for (const auto& [id, value] : settings)
            params.set (id, value);
        cab.attach (&params.tree);
        cab.prepare (cabRate, 512, 2);
    }

    // The response at f from the cabinet's impulse response.
    std::complex<double> response (double frequency)
    {
        // At 48 kHz these samples last about a third of a second, time for the filters to ring
        // out. Nothing is reset between calls, so a tail still sounding at the end would spill
        // into the next measurement.
        std::vector<float> impulse (16384, 0.0f);
        impulse[0] = 1.0f;
        const auto h = signals::runBlocks ([this] (float* l, float*, int n)
                                           { cab.processMono (l, n); },
                                           impulse,
                                           {},
                                           512);
        // A frequency response is the plain sum of h against a complex wave, while a sine's
        // amplitude carries a factor of 2 / N. Multiplying by N / 2, which is 8192 for 16384
        // samples, takes that factor out.
        return signals::amplitudeAt (h, frequency, cabRate, 0, h.size()) * ((double) h.size() / 2.0);
    }
};

// Decibels of amplitude, not of power: -6 gives about 0.501 and 0 gives 1.
double gainOf (float decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

// The product of JUCE's own biquads for the cabinet's parameter values.
double expectedMagnitude (const zu::test::TestParameters& p, double f)
{
    const auto get = [&] (const juce::String& id)
    { return p.get (id); };
    auto magnitude = [&] (const Coefficients::Ptr& c)
    { return c->getMagnitudeForFrequency (f, cabRate); };
    // The cascade parameters are indices into this table. Equal sections in series multiply, so
    // one section's magnitude is raised to their number: with choice 3, 0.5 per section becomes
    // 0.5 to the 8th, about 0.0039.
    const int counts[] = { 1, 2, 4, 8 };
    double m = std::pow (magnitude (Coefficients::makeHighPass (cabRate, get ("cabHPFreq"), get ("cabHPQ"))),
                         counts[(int) get ("cabHPCascade")]);
    // JUCE's shelf and peak designs take a linear gain factor, hence the conversion from the
    // parameter's decibels.
    m *= magnitude (Coefficients::makeLowShelf (cabRate, get ("cabLowShelfFreq"), get ("cabLowShelfQ"), (float) gainOf (get ("cabLowShelfGain"))));
    for (int k = 1; k <= 9; ++k)
    {
        const auto peak = "cabPeak" + juce::String (k);
        m *= magnitude (Coefficients::makePeakFilter (cabRate, get (peak + "Freq"), get (peak + "Q"), (float) gainOf (get (peak + "Gain"))));
    }
    m *= magnitude (Coefficients::makeHighShelf (cabRate, get ("cabHighShelfFreq"), get ("cabHighShelfQ"), (float) gainOf (get ("cabHighShelfGain"))));
    m *= std::pow (magnitude (Coefficients::makeLowPass (cabRate, get ("cabLPFreq"), get ("cabLPQ"))),
                   counts[(int) get ("cabLPCascade")]);
    return m * gainOf (get ("cabVolume"));
}
} // namespace

TEST (CabSimulator2, MagnitudeResponseIsTheProductOfJuceBiquads)
{
    // At 0 dB a shelf or peak has equal numerator and denominator and passes the signal unchanged.
    // That leaves one high-pass section, one low-pass section and the volume to account for a
    // difference.
    std::vector<std::pair<juce::String, float>> unity { { "cabHPCascade", 0.0f }, { "cabLPCascade", 0.0f }, { "cabLowShelfGain", 0.0f }, { "cabHighShelfGain", 0.0f } };
    for (int k = 1; k <= 9; ++k)
        unity.push_back ({ "cabPeak" + juce::String (k) + "Gain", 0.0f });

    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, float>> settings;
    };
    // An empty list keeps the parameter defaults. The last case pairs eight high-pass sections
    // with a single low-pass section, so mixing up the two counts would show.
    const Case cases[] = {
        { "defaults", {} },
        { "all gains 0 dB, single sections", unity },
        { "steep and voiced",
          { { "cabHPCascade", 3.0f }, { "cabHPFreq", 120.0f }, { "cabLPCascade", 0.0f }, { "cabLPFreq", 7000.0f }, { "cabPeak3Gain", 9.0f }, { "cabPeak8Q", 0.5f }, { "cabHighShelfGain", -10.0f }, { "cabVolume", -6.0f } } },
    };
    for (const auto& c : cases)
    {
        Cab cab;
        for (const auto& [id, value] : c.settings)
            cab.params.set (id, value);
        // The fixture has already prepared the cabinet with the default values, so it is prepared
        // again once the case's own values are set.
        cab.cab.prepare (cabRate, 512, 2);
        for (double f : { 40.0, 100.0, 500.0, 1200.0, 2300.0, 4000.0, 8000.0 })
        {
            const auto measured = std::abs (cab.response (f));
            const auto expected = expectedMagnitude (cab.params, f);
            // Below -60 dB the float recursion's own noise decides, not the design.
            if (signals::decibels (expected) > -60.0)
            {
                EXPECT_NEAR (signals::decibels (measured), signals::decibels (expected), 0.1) << c.name << " at " << f << " Hz";
            }
        }
    }
}

TEST (CabSimulator2, ChangesWhileOffAreHeardOnceSwitchedOn)
{
    Cab cab;
    cab.params.set ("cabEnabled", 0.0f);
    std::vector<float> block (512, 0.1f);
    cab.cab.processMono (block.data(), 512); // fades out
    // The fade has altered the block, so it is refilled before the exact comparison.
    std::fill (block.begin(), block.end(), 0.1f);
    cab.cab.processMono (block.data(), 512);
    EXPECT_EQ (block[100], 0.1f) << "off leaves the block untouched";

    // No block runs between these changes and the switch-on, so the cabinet has to pick them up
    // when it next processes audio.
    cab.params.set ("cabPeak3Gain", 10.0f);
    cab.params.set ("cabVolume", -24.0f);
    cab.params.set ("cabEnabled", 1.0f);
    cab.cab.enableCrossfade.snapToEnabled(); // measure the settled response, not the fade-in
    cab.cab.reset();
    const auto expected = Coefficients::makePeakFilter (cabRate, 500.0f, 4.0f, (float) gainOf (10.0f));
    EXPECT_NEAR (std::abs (cab.response (500.0)), expectedMagnitude (cab.params, 500.0), 1.0e-3 * expectedMagnitude (cab.params, 500.0));
    // Index 4 holds peak 3, so here the index runs one ahead of the peak number.
    const auto& design = cab.cab.getEngine().getDesign (4);
    // JUCE stores b0, b1, b2, a1, a2 after dividing by a0, which puts a2 at index 4.
    const auto* raw = expected->getRawCoefficients();
    EXPECT_FLOAT_EQ (design.b0, raw[0]);
    EXPECT_FLOAT_EQ (design.a2, raw[4]);
    EXPECT_NEAR (std::pow (10.0, -24.0 / 20.0), 0.0631, 1.0e-4);
}

// The stereo path orders its work unlike the mono path; each of its channels must still come out
// as the mono path gives it, bit for bit, for every section count and across block edges.
TEST (CabSimulator2, MonoPathIsEachChannelOfTheStereoPath)
{
    // Different seeds make the channels unlike, so swapping them or leaking one into the other
    // would show.
    const auto input = std::array { signals::noise (1200, 0.5f, 11), signals::noise (1200, 0.5f, 12) };
    for (const float highPass : { 0.0f, 1.0f, 2.0f, 3.0f })
        for (const float lowPass : { 0.0f, 3.0f })
            for (const int block : { 1, 2, 3, 7, 16, 37, 512 })
            {
                const std::initializer_list<std::pair<juce::String, float>> settings { { "cabHPCascade", highPass }, { "cabLPCascade", lowPass } };
                Cab stereo (settings);
                auto output = input;
                for (size_t done = 0; done < output[0].size(); done += (size_t) block)
                {
                    // The last block takes what is left: blocks of 37 split the 1200 samples into
                    // 32 full ones and one of 16.
                    const auto n = (int) std::min ((size_t) block, output[0].size() - done);
                    stereo.cab.processStereo (output[0].data() + done, output[1].data() + done, n);
                }
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    // A new cabinet per channel starts with empty filter memory, as the stereo one
                    // did. Reusing one would carry the left channel's tail into the right.
                    Cab mono (settings);
                    const auto fromMono = signals::runBlocks ([&] (float* l, float*, int n)
                                                              { mono.cab.processMono (l, n); },
                                                              input[ch],
                                                              {},
                                                              block);
                    EXPECT_EQ (output[ch], fromMono) << "channel " << ch << ", cascades " << highPass << " and " << lowPass << ", block " << block;
                }
            }
}

TEST (CabSimulator2, CascadeChoiceIsClamped)
{
    // The choice is truncated, not rounded: 1.9 counts as 1 and gives 2 sections, where rounding
    // would give 4. Outside the range the nearest end applies. NaN must give one section and has
    // to be caught before the conversion, since converting it to int is undefined in C++.
    EXPECT_EQ (CabSimulator2::sectionsForChoice (-1.0f), 1);
    EXPECT_EQ (CabSimulator2::sectionsForChoice (1.9f), 2);
    EXPECT_EQ (CabSimulator2::sectionsForChoice (2.0f), 4);
    EXPECT_EQ (CabSimulator2::sectionsForChoice (7.0f), 8);
    EXPECT_EQ (CabSimulator2::sectionsForChoice (std::nanf ("")), 1);
}

TEST (CabSimulator2, PassesTheStandardAudioChecks)
{
    zu::test::TestParameters params;
    params.set ("cabEnabled", 1.0f);
    params.set ("cabHPCascade", 3.0f);
    params.set ("cabLPCascade", 3.0f);
    params.set ("cabPeak8Gain", 12.0f);
    // The checks get a factory instead of an instance, so each call builds a fresh effect without
    // state from an earlier one.
    zu::test::runStandardAudioChecks (
        [&]
        {
            auto effect = std::make_shared<CabSimulator2>();
            effect->attach (&params.tree);
            return zu::test::contractOf (effect, true);
        });
}

TEST (ToneEffects, PanelFadeStartedWhileOffWaitsUntilSwitchedOn)
{
    // make hides the effect's type: it returns the owning pointer and fills in the fade and the
    // process call, so one loop can drive both effects.
    struct Case
    {
        const char* name;
        const char* enabledID;
        std::function<std::shared_ptr<void> (zu::test::TestParameters&, zu::dsp::TransitionFade*&, std::function<void (float*, float*, int)>&)>
            make;
    };
    auto makeEffect = [] (auto effect)
    {
        // The outer argument is a null pointer used just for its type. The real instance is built
        // when the case runs, against that case's parameters.
        return [effect] (zu::test::TestParameters& params, zu::dsp::TransitionFade*& fade, std::function<void (float*, float*, int)>& process) -> std::shared_ptr<void>
        {
            auto instance = std::make_shared<typename decltype (effect)::element_type>();
            instance->attach (&params.tree);
            instance->prepare (cabRate, 256, 2);
            fade = &instance->transitionFade;
            process = [instance] (float* l, float* r, int n)
            { instance->processStereo (l, r, n); };
            return instance;
        };
    };
    const Case cases[] = {
        { "amplifier", "ampEnabled", makeEffect (std::shared_ptr<zu::dsp::MultibandSaturator>()) },
        { "cabinet", "cabEnabled", makeEffect (std::shared_ptr<CabSimulator2>()) },
    };
    for (const auto& c : cases)
    {
        zu::test::TestParameters params;
        zu::dsp::TransitionFade* fade = nullptr;
        std::function<void (float*, float*, int)> process;
        // fade points into the effect, so its owner is held until the end of the loop body.
        auto keep = c.make (params, fade, process);

        bool ran = false;
        ASSERT_TRUE (fade->start ([&]
                                  { ran = true; }));
        std::vector<float> l (256, 0.2f), r (256, 0.2f);
        for (int i = 0; i < 4; ++i)
            process (l.data(), r.data(), 256);
        // Asking for the action now must have no effect, because the fade-out has not completed;
        // four blocks processed while off do not move it on.
        fade->runPendingActionNow();
        EXPECT_FALSE (ran) << c.name;
        EXPECT_EQ (fade->getState(), zu::dsp::TransitionFade::fadingOut) << c.name;

        params.set (c.enabledID, 1.0f);
        // Twelve blocks of 256 samples are 64 ms at 48 kHz. The limit lets a stuck fade fail the
        // checks below instead of looping forever. The pending action is requested by hand after
        // each block.
        for (int i = 0; i < 12 && ! fade->isIdle(); ++i)
        {
            process (l.data(), r.data(), 256);
            fade->runPendingActionNow();
        }
        EXPECT_TRUE (ran) << c.name;
        EXPECT_TRUE (fade->isIdle()) << c.name;
    }
}
