/*
 * Drives ParametricEQ through a test parameter tree and compares its sound with JUCE filter
 * designs and with the curve it reports for its own graph. The usual order is to write the
 * parameters, attach the EQ to the tree, prepare it, then process or measure. Further tests cover
 * the limits on band settings, band removal, spectrum and peak metering, the bypass, and
 * processing without allocation while parameters are modulated. The fixture is built anew for each
 * test, so parameter changes do not leak from one to the next.
 */
#include <gtest/gtest.h>

#include "EqMeasurement.h"
#include "SpectrumProbe.h"
#include "dsp/ParametricEQ.h"
#include "modulation/ModulationEngine.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

#include <cmath>
#include <vector>

using zu::dsp::EqBandType;
using zu::dsp::ParametricEQ;

namespace
{
using JuceCoefficients = juce::dsp::IIR::Coefficients<float>;

struct ParametricEQTest : ::testing::Test
{
    // Declared before eq, so eq is destroyed first and the tree it was attached to is still alive
    // at that point.
    zu::test::TestParameters params;
    ParametricEQ eq;

    // Parameter ids are prefix, name and index joined, such as peq1Freq0. The gain is a fraction
    // of the global gain, not decibels: 0.5 with a global gain of 24 dB means +12 dB. The Q is
    // likewise multiplied by the global Q.
    void setBand (int index, EqBandType type, float frequency, float gain, float q, const juce::String& prefix = "peq1")
    {
        const auto i = juce::String (index);
        params.set (prefix + "Type" + i, (float) type);
        params.set (prefix + "Freq" + i, frequency);
        params.set (prefix + "Gain" + i, gain);
        params.set (prefix + "Q" + i, q);
    }

    // Two id families are involved: prefix names the band parameters, slot names the switches such
    // as eq1Enabled. Call it after setBand, so that the values are in the tree before attach and
    // prepare run.
    void bindEnabled (int numBands, double rate = 48000.0, const juce::String& prefix = "peq1", const juce::String& slot = "eq1")
    {
        params.set (prefix + "NumBands", (float) numBands);
        params.set (slot + "Enabled", 1.0f);
        eq.attach (&params.tree, prefix, slot);
        eq.prepare (rate, 512, 2);
    }

    // The rate must equal the one given to bindEnabled; otherwise the bins would be labelled with
    // the wrong frequencies. The impulse passes through the fixture's own eq, so its filter state
    // changes.
    zu::test::ImpulseResponseSpectrum measure (double rate)
    {
        return zu::test::ImpulseResponseSpectrum (rate, [this] (float* l, float* r, int n)
                                                  { eq.processStereo (l, r, n); });
    }
};

float dbOf (double linear)
{
    // The floor of 1e-12 turns a zero magnitude into -240 dB instead of minus infinity.
    return 20.0f * (float) std::log10 (std::max (linear, 1.0e-12));
}
} // namespace

TEST_F (ParametricEQTest, EveryBandTypeMatchesTheJuceSectionItIsBuiltFrom)
{
    struct Case
    {
        EqBandType type;
        float frequency, bandGain, bandQ;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // They share one signature, so the first-order designs ignore q and the types without gain
        // ignore gain.
        JuceCoefficients::Ptr (*reference) (double rate, float f, float q, float gain);
    };
    // Global gain 24 dB and global Q 1, so a band gain of 0.5 is +12 dB and the Q is the band Q.
    const Case cases[] = {
        { EqBandType::highPass, 200.0f, 0.0f, 0.7f, [] (double r, float f, float q, float)
          { return JuceCoefficients::makeHighPass (r, f, q); } },
        { EqBandType::highPass6, 300.0f, 0.0f, 0.5f, [] (double r, float f, float, float)
          { return JuceCoefficients::makeFirstOrderHighPass (r, f); } },
        { EqBandType::lowShelf, 250.0f, 0.5f, 0.7f, [] (double r, float f, float q, float g)
          { return JuceCoefficients::makeLowShelf (r, f, q, g); } },
        { EqBandType::bandPass, 1000.0f, 0.0f, 0.9f, [] (double r, float f, float q, float)
          { return JuceCoefficients::makeBandPass (r, f, q); } },
        { EqBandType::allPass, 800.0f, 0.0f, 0.5f, [] (double r, float f, float q, float)
          { return JuceCoefficients::makeAllPass (r, f, q); } },
        { EqBandType::allPass6, 800.0f, 0.0f, 0.5f, [] (double r, float f, float, float)
          { return JuceCoefficients::makeFirstOrderAllPass (r, f); } },
        { EqBandType::notch, 2000.0f, 0.0f, 0.5f, [] (double r, float f, float q, float)
          { return JuceCoefficients::makeNotch (r, f, q); } },
        { EqBandType::peak, 1000.0f, 0.5f, 1.0f, [] (double r, float f, float q, float g)
          { return JuceCoefficients::makePeakFilter (r, f, q, g); } },
        { EqBandType::peak, 3000.0f, -0.75f, 0.3f, [] (double r, float f, float q, float g)
          { return JuceCoefficients::makePeakFilter (r, f, q, g); } },
        { EqBandType::highShelf, 5000.0f, -0.5f, 0.7f, [] (double r, float f, float q, float g)
          { return JuceCoefficients::makeHighShelf (r, f, q, g); } },
        { EqBandType::lowPass6, 4000.0f, 0.0f, 0.5f, [] (double r, float f, float, float)
          { return JuceCoefficients::makeFirstOrderLowPass (r, f); } },
        { EqBandType::lowPass, 6000.0f, 0.0f, 1.0f, [] (double r, float f, float q, float)
          { return JuceCoefficients::makeLowPass (r, f, q); } },
    };

    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string ((int) c.type) + " at " + std::to_string (c.frequency));
        // A new EQ for each case keeps the filter state of one type out of the next measurement.
        // The parameter tree is shared, but band 0 is rewritten each time and is the one band in
        // use.
        ParametricEQ fresh;
        setBand (0, c.type, c.frequency, c.bandGain, c.bandQ);
        params.set ("peq1NumBands", 1.0f);
        params.set ("eq1Enabled", 1.0f);
        fresh.attach (&params.tree, "peq1", "eq1");
        fresh.prepare (rate, 512, 2);
        const zu::test::ImpulseResponseSpectrum measured (rate, [&] (float* l, float* r, int n)
                                                          { fresh.processStereo (l, r, n); });

        // The JUCE shelf and peak designs take a linear gain factor, not decibels. A band gain of
        // 0.5 gives 10^(12/20), about 3.98; -0.75 gives -18 dB, about 0.126.
        const auto gain = std::pow (10.0f, c.bandGain * 24.0f / 20.0f);
        const auto reference = c.reference (rate, c.frequency, c.bandQ, gain);
        std::vector<float> graph (1);
        for (double probe : { 50.0, 150.0, 400.0, 1000.0, 2000.0, 3000.0, 7000.0, 15000.0 })
        {
            // The reference and the graph are evaluated at the frequency of the measured bin
            // rather than at the nominal probe, so a steep slope adds no error of its own.
            const auto f = measured.binFrequency (probe);
            const auto expected = reference->getMagnitudeForFrequency (f, rate);
            const float asked = (float) f;
            fresh.getMagnitudeResponse (&asked, graph.data(), 1);
            // Below -60 dB a tiny absolute error becomes a large one in decibels, so deep cuts are
            // compared on the linear scale instead.
            if (expected > 1.0e-3)
            {
                EXPECT_NEAR (measured.leftDbAt (probe), dbOf (expected), 0.02f) << "at " << f;
                EXPECT_NEAR (measured.rightDbAt (probe), dbOf (expected), 0.02f) << "at " << f;
                EXPECT_NEAR (dbOf (graph[0]), dbOf (expected), 0.01f) << "graph at " << f;
            }
            else
            {
                EXPECT_NEAR (measured.leftLinearAt (probe), expected, 1.0e-3) << "at " << f;
            }
        }
    }
}

TEST (ParametricBandDesign, LimitsFrequencyQAndGain)
{
    struct Case
    {
        // The first six values go into the design; the last three are the frequency, Q and gain
        // expected back.
        float frequency, bandQ, globalQ, bandGain, globalGain;
        double rate;
        float expectedFrequency, expectedQ, expectedGainDb;
    };
    // The frequency is held between 20 Hz and 0.49 times the sample rate: 25000 Hz at 44100
    // becomes 21609 Hz, and 20000 Hz at 22050 becomes 10804.5 Hz. Q is band Q times global Q with
    // a floor of 0.1, so 0.1 * 0.1 = 0.01 is raised to 0.1. Gain is the product too, with the band
    // gain limited to a magnitude of 1: -3 with 48 dB gives -48 dB, not -144.
    const Case cases[] = {
        { 25000.0f, 0.5f, 1.0f, 0.0f, 24.0f, 44100.0, 21609.0f, 0.5f, 0.0f },
        { 10.0f, 0.5f, 1.0f, 0.0f, 24.0f, 48000.0, 20.0f, 0.5f, 0.0f },
        { 20000.0f, 0.5f, 1.0f, 0.0f, 24.0f, 22050.0, 10804.5f, 0.5f, 0.0f },
        { 1000.0f, 0.1f, 0.1f, 0.0f, 24.0f, 48000.0, 1000.0f, 0.1f, 0.0f },
        { 1000.0f, 1.0f, 18.0f, 0.0f, 24.0f, 48000.0, 1000.0f, 18.0f, 0.0f },
        { 1000.0f, 0.5f, 1.0f, 1.0f, 48.0f, 48000.0, 1000.0f, 0.5f, 48.0f },
        { 1000.0f, 0.5f, 1.0f, -0.5f, 24.0f, 48000.0, 1000.0f, 0.5f, -12.0f },
        { 1000.0f, 0.5f, 1.0f, -3.0f, 48.0f, 48000.0, 1000.0f, 0.5f, -48.0f },
    };
    for (const auto& c : cases)
    {
        zu::dsp::ParametricBandSettings s;
        s.frequency = c.frequency;
        s.bandQ = c.bandQ;
        s.globalQ = c.globalQ;
        s.bandGain = c.bandGain;
        s.globalGain = c.globalGain;
        const auto d = zu::dsp::ParametricBandDesign::from (s, c.rate);
        EXPECT_NEAR (d.frequency, c.expectedFrequency, 0.01f) << c.frequency << " at " << c.rate;
        EXPECT_NEAR (d.q, c.expectedQ, 1.0e-6f);
        EXPECT_NEAR (d.gainDb, c.expectedGainDb, 1.0e-5f);
    }
}

TEST_F (ParametricEQTest, PeakBandsAtZeroDecibelsAreFlatAllPasses)
{
    setBand (0, EqBandType::peak, 1000.0f, 0.0f, 0.7f);
    setBand (1, EqBandType::peak, 5000.0f, 0.8f, 0.7f);
    params.set ("peq1GlobalGain", 0.0f); // band 1's gain becomes 0 dB as well
    bindEnabled (2);

    const auto measured = measure (48000.0);
    std::vector<float> frequencies, graph;
    // Steps of 1.5 from 30 Hz give 17 points, the last near 19.7 kHz.
    for (double f = 30.0; f < 20000.0; f *= 1.5)
        frequencies.push_back ((float) measured.binFrequency (f));
    // getMagnitudeResponse gets a raw pointer and a count, so the vector must have its full size
    // before the call.
    graph.resize (frequencies.size());
    eq.getMagnitudeResponse (frequencies.data(), graph.data(), (int) frequencies.size());
    for (size_t j = 0; j < frequencies.size(); ++j)
    {
        EXPECT_NEAR (measured.leftDbAt (frequencies[j]), 0.0f, 0.01f) << frequencies[j];
        EXPECT_NEAR (graph[j], 1.0f, 1.0e-4f) << frequencies[j];
    }
}

TEST_F (ParametricEQTest, SeveralBandsInSeriesSoundAsTheGraphShows)
{
    setBand (0, EqBandType::highPass, 80.0f, 0.0f, 0.7f);
    setBand (1, EqBandType::peak, 900.0f, 0.5f, 0.4f);
    // The Off band asks for the full +24 dB, so counting it by mistake would show clearly.
    setBand (2, EqBandType::off, 3000.0f, 1.0f, 0.4f);
    setBand (3, EqBandType::highShelf, 8000.0f, -0.25f, 0.7f);
    // Band 1 would add +12 dB at 900 Hz if its switch were ignored.
    params.set ("peq1Active1", 0.0f); // switched out
    params.set ("peq1Output", -6.0f);
    params.set ("peq1GlobalQ", 2.0f);
    bindEnabled (4);

    const auto measured = measure (48000.0);
    for (double probe : { 40.0, 200.0, 900.0, 3000.0, 12000.0 })
    {
        const auto f = (float) measured.binFrequency (probe);
        float graph = 0.0f;
        eq.getMagnitudeResponse (&f, &graph, 1);
        // The output level acts on the sound but not on the graph, hence the 6 dB taken off the
        // graph value.
        EXPECT_NEAR (measured.leftDbAt (probe), dbOf (graph) - 6.0f, 0.02f) << probe;
    }
    const auto f = (float) measured.binFrequency (900.0);
    float graph = 0.0f;
    eq.getMagnitudeResponse (&f, &graph, 1);
    EXPECT_NEAR (dbOf (graph), 0.0f, 0.2f) << "neither the inactive peak nor the Off band counts";
}

TEST_F (ParametricEQTest, RemovingABandShiftsTheBandsAboveItDown)
{
    // The three bands differ in type, frequency, gain and Q, so a value that lands in the wrong
    // slot is noticed.
    setBand (0, EqBandType::lowShelf, 100.0f, 0.1f, 0.2f);
    setBand (1, EqBandType::notch, 200.0f, 0.2f, 0.3f);
    setBand (2, EqBandType::highShelf, 300.0f, 0.3f, 0.4f);
    params.set ("peq1Active2", 0.0f);
    bindEnabled (3);

    // Index 3 is the first one past the used bands, -1 lies below the range and 32 beyond it.
    for (int index : { 3, -1, 32 })
    {
        eq.removeBand (index);
        EXPECT_EQ (eq.getNumBands(), 3) << "index " << index << " changes nothing";
    }

    // The old band 1 moves to slot 0 and the old band 2 to slot 1, while slot 2 returns to its
    // defaults.
    eq.removeBand (0);
    EXPECT_EQ (eq.getNumBands(), 2);
    EXPECT_EQ (eq.getBandType (0), (int) EqBandType::notch);
    EXPECT_FLOAT_EQ (eq.getBandFrequency (0), 200.0f);
    EXPECT_NEAR (eq.getBandGain (0), 0.2f, 1.0e-6f);
    EXPECT_FLOAT_EQ (eq.getBandQ (0), 0.3f);
    EXPECT_TRUE (eq.isBandActive (0));
    EXPECT_EQ (eq.getBandType (1), (int) EqBandType::highShelf);
    EXPECT_FLOAT_EQ (eq.getBandFrequency (1), 300.0f);
    // The switch travels with its band: it was turned off at index 2 and is now off at index 1,
    // while slot 2 reads active again.
    EXPECT_FALSE (eq.isBandActive (1));
    EXPECT_EQ (eq.getBandType (2), (int) EqBandType::peak) << "the last used band is cleared";
    EXPECT_FLOAT_EQ (eq.getBandFrequency (2), 1000.0f);
    EXPECT_FLOAT_EQ (eq.getBandGain (2), 0.0f);
    EXPECT_FLOAT_EQ (eq.getBandQ (2), 0.5f);
    EXPECT_TRUE (eq.isBandActive (2));
    // Assumes the default global gain of 24 dB, as the test never sets it: 0.2 * 24 = 4.8 dB.
    EXPECT_FLOAT_EQ (eq.getBandGainDb (0), 0.2f * 24.0f);

    // The getters' fallbacks outside the band range.
    EXPECT_EQ (eq.getBandType (32), (int) EqBandType::peak);
    EXPECT_FLOAT_EQ (eq.getBandFrequency (-1), 1000.0f);
    // The fallback Q of 0.707 differs from the 0.5 of a cleared band, so the two cases can be told
    // apart.
    EXPECT_FLOAT_EQ (eq.getBandQ (40), 0.707f);
    EXPECT_FALSE (eq.isBandActive (-3));
}

TEST_F (ParametricEQTest, WithNoBandsOnlyTheOutputActsAndTheSpectraStillUpdate)
{
    params.set ("peq1Output", 6.0f);
    params.set ("eq1FFTMode", 1.0f); // "Pre" still runs both captures
    bindEnabled (0);

    auto signal = zu::test::sine (1000.0, 48000.0, 4096, 0.25f);
    auto right = signal;
    const auto input = signal;
    // One call carries 4096 samples, eight times the 512 given to prepare.
    eq.processStereo (signal.data(), right.data(), (int) signal.size());
    // 6 dB is a factor of 10^0.3, about 1.995. A 1 kHz period is 48 samples and 97 = 2 * 48 + 1,
    // so each check falls one sample later in the cycle and the 43 checks cover most of it.
    for (size_t i = 0; i < signal.size(); i += 97)
        ASSERT_NEAR (signal[i], input[i] * std::pow (10.0f, 0.3f), 1.0e-5f);
    // Clearing returns whether a new spectrum was waiting and resets the flag, which is why the
    // query two lines down must be false.
    EXPECT_TRUE (eq.clearNewPreSpectrum());
    EXPECT_TRUE (eq.clearNewPostSpectrum());
    EXPECT_FALSE (eq.hasNewPostSpectrum()) << "cleared";
    // The output peak is read after the gain, about 0.499, and the input peak before it, 0.25.
    EXPECT_NEAR (eq.outputPeak.load(), 0.25f * std::pow (10.0f, 0.3f), 1.0e-3f);
    EXPECT_NEAR (eq.inputPeak.load(), 0.25f, 1.0e-3f);
}

TEST_F (ParametricEQTest, SwitchedOffItLeavesTheBlockUntouched)
{
    setBand (0, EqBandType::peak, 1000.0f, 1.0f, 0.5f);
    // bindEnabled is avoided here because it would set eq1Enabled. The test relies on that switch
    // being off by default, and the +24 dB band would change the signal if it ran.
    params.set ("peq1NumBands", 1.0f);
    eq.attach (&params.tree, "peq1", "eq1");
    eq.prepare (48000.0, 512, 2);
    auto signal = zu::test::sine (1000.0, 48000.0, 512);
    const auto input = signal;
    eq.processMono (signal.data(), 512);
    EXPECT_EQ (signal, input);
}

TEST_F (ParametricEQTest, PassesTheStandardAudioChecks)
{
    for (const char* prefix : { "peq1", "peq2" })
    {
        const juce::String p (prefix);
        setBand (0, EqBandType::highPass, 20.0f, 0.0f, 1.0f, p);
        setBand (1, EqBandType::peak, 20000.0f, 1.0f, 1.0f, p); // beyond Nyquist at the low rates
        setBand (2, EqBandType::lowShelf, 100.0f, 0.5f, 1.0f, p);
        setBand (3, EqBandType::notch, 15000.0f, 0.0f, 0.1f, p);
        setBand (4, EqBandType::lowPass6, 19000.0f, 0.0f, 0.5f, p);
        setBand (5, EqBandType::bandPass, 8000.0f, 0.0f, 1.0f, p);
        params.set (p + "NumBands", 6.0f);
        // Multiplies the band Qs, so the bands set to 1.0 run at Q 4 and the notch at 0.1 * 4 =
        // 0.4.
        params.set (p + "GlobalQ", 4.0f);
    }
    for (const char* slot : { "eq1", "eq2" })
    {
        params.set (juce::String (slot) + "Enabled", 1.0f);
        params.set (juce::String (slot) + "FFTMode", 3.0f);
    }

    for (auto [prefix, slot] : { std::pair { "peq1", "eq1" }, std::pair { "peq2", "eq2" } })
    {
        SCOPED_TRACE (prefix);
        zu::test::runStandardAudioChecks ([&]
                                          {
            // The factory builds a new effect on each call, so no filter state passes between
            // them. Shared ownership lets the effect outlive this lambda.
            auto effect = std::make_shared<ParametricEQ>();
            effect->attach (&params.tree, prefix, slot);
            return zu::test::contractOf (effect, true); });
    }
}

TEST_F (ParametricEQTest, ProcessingUnderModulationAllocatesNothing)
{
    zu::modulation::ModulationEngine engine;
    engine.setRandomSeed (7);
    engine.prepare (48000.0, 512);
    zu::modulation::ModulationSettings lfo;
    lfo.lfoEnabled = true;
    lfo.lfoDepth = 1.0f;
    lfo.rate = 5.0f;

    // The types cycle through the enum values 1 to 11, so band 11 has the type of band 0 again.
    // Frequencies rise in 500 Hz steps from 100 Hz.
    for (int i = 0; i < ParametricEQ::maxBands; ++i)
        setBand (i, (EqBandType) (1 + i % 11), 100.0f + 500.0f * (float) i, 0.5f, 0.5f);
    for (const juce::String id : { "peq1Freq0", "peq1Gain3", "peq1Q7", "peq1GlobalQ", "peq1Output" })
    {
        auto* parameter = params.tree.getParameter (id);
        engine.addModulator (id, parameter->getNormalisableRange(), parameter->getParameterIndex());
        engine.setModulatorSettings (id, lfo);
    }
    params.set ("eq1FFTMode", 3.0f);
    bindEnabled (ParametricEQ::maxBands);
    params.engine.store (&engine);

    auto left = zu::test::sine (440.0, 48000.0, 512), right = left, mono = left;
    // Built ahead of the loop so that creating the string is not counted as an allocation of the
    // EQ.
    const juce::String gainID ("peq1Gain5");
    size_t allocations = 0;
    for (int block = 0; block < 20; ++block)
    {
        // Advances the modulation by one block before the counter exists, so the count covers the
        // EQ calls and not the ticking.
        for (int i = 0; i < 512; ++i)
            engine.tick();
        zu::test::AllocationCounter counter;
        // Called directly, as a parameter listener would be, so that a gain change arrives between
        // blocks; the value climbs from 0 to 0.19.
        eq.parameterChanged (gainID, 0.01f * (float) block);
        eq.processStereo (left.data(), right.data(), 512);
        eq.processMono (mono.data(), 512);
        allocations += counter.count();
    }
    // Shows that modulation really reached the EQ; without it, a count of zero could come from an
    // idle engine. It must run while the engine is still connected.
    EXPECT_NE (eq.getBandFrequency (0), 100.0f) << "the frequency was modulated";
    // The engine is a local and dies before the fixture's params and eq, so the pointer has to be
    // cleared before the test returns.
    params.engine.store (nullptr);
    EXPECT_EQ (allocations, 0u);
}
