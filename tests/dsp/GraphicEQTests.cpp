/*
 * Covers the graphic EQ from its band tables to its filters. Band values reach the EQ by direct
 * calls, through the stored text form, by randomising or by matching an impulse response, and the
 * strength parameter then scales them to dB. The response tests measure the filters with an
 * impulse and compare the result with the curve the EQ computes for itself. Others check that bad
 * text or files leave a defined state, and that band sets can be replaced while audio runs without
 * allocations or broken output. The last one compares the filter bank with a plain chain of
 * sections.
 */
#include <gtest/gtest.h>

#include "EqMeasurement.h"
#include "SpectrumProbe.h"
#include "dsp/GraphicEQ.h"
#include "modulation/ModulationEngine.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TemporaryFolder.h"
#include "support/TestParameters.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using zu::dsp::GraphicEQ;
using zu::dsp::GraphicEqBands;

namespace
{
// Each test gets a new EQ and a folder of its own. The parameters are declared before the EQ, so
// they are destroyed after it and the tree it is attached to outlives it.
struct GraphicEQTest : ::testing::Test
{
    zu::test::TestParameters params;
    GraphicEQ eq;
    juce::File folder = zu::test::uniqueTemporaryFolder ("velmoric2-eq");

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    // The switch is set before attach and prepare, so the EQ is already on when the first sample
    // arrives; the measurements put their impulse there. The band values are left alone, so they
    // may be set before or after this call.
    void bindEnabled (double rate = 48000.0, const juce::String& prefix = "geq1", const juce::String& slot = "eq1")
    {
        params.set (slot + "Enabled", 1.0f);
        eq.attach (&params.tree, prefix, slot);
        eq.prepare (rate, 512, 2);
    }

    // Runs the fixture's own EQ, not a copy, so filter states carry over from one measurement to
    // the next. Each run is 131072 samples long, which gives the filters time to ring out.
    zu::test::ImpulseResponseSpectrum measure (double rate)
    {
        return zu::test::ImpulseResponseSpectrum (rate, [this] (float* l, float* r, int n)
                                                  { eq.processStereo (l, r, n); });
    }

    // The arrays have room for more bands than are in use, so only the first getNumBands() entries
    // count.
    std::vector<float> values() const { return { eq.bandValues.begin(), eq.bandValues.begin() + eq.getNumBands() }; }

    // Goes through the stored text form, a count followed by the floats, because that sets all
    // bands in one step. As with any stored text, a size that is a valid band count also selects
    // that count, and other sizes are resampled to the current one.
    void setValues (const std::vector<float>& v)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) v.size());
        for (auto x : v)
            out.writeFloat (x);
        eq.setSeedsFromString (out.getMemoryBlock().toBase64Encoding());
    }

    juce::File writeAudio (juce::AudioFormat& format, const std::vector<float>& samples, double rate, int bits, const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        // A juce::FileOutputStream appends to a file that already exists, so an earlier one of the
        // same name has to go first.
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), rate, 1, bits, {}, 0));
        if (writer == nullptr)
        {
            // An ASSERT macro returns without a value and cannot be used in a function that
            // returns a file, so the failure is recorded and the caller goes on.
            ADD_FAILURE() << "no writer for " << name;
            return file;
        }
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
        // The writer is destroyed on return, which completes the header and closes the file before
        // the caller opens it.
        return file;
    }
};

// The text is JUCE's own form: the size in bytes, a dot, then the encoded data.
juce::String seedsOf (const std::vector<char>& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// The count is separate from the values so that a test can declare a number that does not match
// what follows.
std::vector<char> countedBlock (int count, const std::vector<float>& values)
{
    juce::MemoryOutputStream out;
    out.writeInt (count);
    for (auto v : values)
        out.writeFloat (v);
    const auto* data = static_cast<const char*> (out.getData());
    return { data, data + out.getDataSize() };
}
} // namespace

TEST (GraphicEqBands, TablesAndCountSnapping)
{
    struct Entry
    {
        int count, index;
        float frequency;
    };
    const Entry entries[] = {
        { 10, 0, 31.5f },
        { 10, 9, 16000.0f },
        { 15, 0, 25.0f },
        { 15, 7, 630.0f },
        { 15, 14, 16000.0f },
        { 31, 0, 20.0f },
        { 31, 2, 31.5f },
        { 31, 17, 1000.0f },
        { 31, 29, 16000.0f },
        { 31, 30, 20000.0f },
        { 61, 1, 22.4f },
        { 61, 5, 35.5f },
        { 61, 59, 18000.0f },
        { 61, 60, 20000.0f },
        { 121, 0, 20.0f },
        { 121, 1, 21.2f },
        { 121, 2, 22.4f },
        { 121, 3, 23.7f },
        { 121, 7, 29.7f },
        { 121, 19, 59.5f },
        { 121, 43, 237.0f },
        { 121, 47, 297.0f },
        { 121, 59, 595.0f },
        { 121, 83, 2360.0f },
        { 121, 87, 2970.0f },
        { 121, 99, 5950.0f },
        { 121, 119, 19000.0f },
        { 121, 120, 20000.0f },
    };
    for (const auto& e : entries)
        EXPECT_FLOAT_EQ (GraphicEqBands::centreFrequencies (e.count)[(size_t) e.index], e.frequency)
            << e.count << " bands, index " << e.index;

    for (int count : GraphicEqBands::bandCounts)
    {
        const auto table = GraphicEqBands::centreFrequencies (count);
        ASSERT_EQ ((int) table.size(), count);
        EXPECT_TRUE (std::is_sorted (table.begin(), table.end()));
    }
    // R10 and R20 are every fourth and every second R40 entry (the eight moved entries all have odd indices).
    const auto r40 = GraphicEqBands::centreFrequencies (121);
    // The last index, 60, maps to 120, so both tables end on the same 20 kHz entry; with 31 bands
    // 4 x 30 gives 120 as well.
    for (int i = 0; i < 61; ++i)
        EXPECT_FLOAT_EQ (GraphicEqBands::centreFrequencies (61)[(size_t) i], r40[(size_t) (2 * i)]) << i;
    for (int i = 0; i < 31; ++i)
        EXPECT_FLOAT_EQ (GraphicEqBands::centreFrequencies (31)[(size_t) i], r40[(size_t) (4 * i)]) << i;

    // The nearest count wins, and a tie goes to the smaller one: 23 is 8 away from both 15 and 31
    // and gives 15, 46 is 15 away from 31 and 61 and gives 31, and 91 gives 61.
    const std::pair<int, int> snaps[] = { { 0, 10 }, { -5, 10 }, { 12, 10 }, { 13, 15 }, { 20, 15 }, { 23, 15 }, { 24, 31 }, { 31, 31 }, { 46, 31 }, { 47, 61 }, { 91, 61 }, { 92, 121 }, { 121, 121 }, { 500, 121 } };
    for (auto [count, expected] : snaps)
        EXPECT_EQ (GraphicEqBands::snapBandCount (count), expected) << count;
}

TEST_F (GraphicEQTest, BandCountChangesResampleTheValues)
{
    bindEnabled();
    std::vector<float> old (31);
    // A curve without a repeating pattern, so that a value landing on the wrong band would show.
    for (int i = 0; i < 31; ++i)
        old[(size_t) i] = std::sin (0.3f * (float) i);
    setValues (old);

    eq.setNumBands (20);
    EXPECT_EQ (eq.getNumBands(), 15) << "20 snaps to 15";
    eq.setNumBands (31);
    eq.setNumBands (10);
    EXPECT_EQ (eq.getNumBands(), 10);
    // After 31 -> 15 -> 31 the values are no longer the originals: start again from 31 exactly.
    eq.setNumBands (31);
    setValues (old);
    eq.setNumBands (10);
    for (int i = 0; i < 10; ++i)
    {
        // Both ends stay in place and the bands between are interpolated linearly. Band 1 falls at
        // 30 / 9 = 3.33, which takes two thirds of old value 3 and one third of value 4; band 9
        // falls exactly on 30, where there is no next value to blend with.
        const auto c = (float) i * 30.0f / 9.0f;
        const auto k = (int) c;
        const auto expected = k < 30 ? (1.0f - (c - (float) k)) * old[(size_t) k] + (c - (float) k) * old[(size_t) k + 1] : old[30];
        EXPECT_NEAR (eq.bandValues[(size_t) i], expected, 1.0e-6f) << i;
        EXPECT_FLOAT_EQ (eq.bandFrequencies[(size_t) i], GraphicEqBands::centreFrequencies (10)[(size_t) i]);
    }
    EXPECT_FLOAT_EQ (eq.bandValues[9], old[30]) << "the last band keeps the old last value";
}

TEST_F (GraphicEQTest, SettingTheSameCountKeepsTheFilterStates)
{
    std::vector<float> v (31, 0.0f);
    v[10] = 1.0f;
    bindEnabled();
    setValues (v);
    // The twin gets the same bands and the same audio but no setNumBands call, so it shows what
    // undisturbed filters would give.
    GraphicEQ twin;
    params.set ("eq1Enabled", 1.0f);
    twin.attach (&params.tree, "geq1", "eq1");
    twin.prepare (48000.0, 512, 2);
    twin.setSeedsFromString (eq.getSeedsString());

    auto a = zu::test::sine (120.0, 48000.0, 1024), b = a;
    eq.processMono (a.data(), 512);
    twin.processMono (b.data(), 512);
    // Called halfway through the signal: if it cleared the filter states, the second 512 samples
    // would differ from the twin's.
    eq.setNumBands (31);
    eq.processMono (a.data() + 512, 512);
    twin.processMono (b.data() + 512, 512);
    EXPECT_EQ (a, b);
}

TEST_F (GraphicEQTest, OneBandAtFullValueBoostsByTheStrength)
{
    params.set ("geq1Strength", 12.0f);
    bindEnabled();
    eq.setBandValueNearFrequency (1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (eq.bandValues[17], 1.0f);

    const auto measured = measure (48000.0);
    EXPECT_NEAR (measured.leftDbAt (1000.0), 12.0f, 0.05f);
    EXPECT_NEAR (measured.rightDbAt (1000.0), 12.0f, 0.05f);
    EXPECT_NEAR (measured.leftDbAt (100.0), 0.0f, 0.05f);
    // The curve is evaluated at the frequency of the FFT bin, not at the nominal one. Bins are
    // 0.37 Hz apart, so 300 Hz is really compared at 299.93 Hz.
    for (double f : { 300.0, 900.0, 1000.0, 1100.0, 5000.0 })
        EXPECT_NEAR (eq.getResponseDbAt ((float) measured.binFrequency (f)), measured.leftDbAt (f), 0.02f) << f;

    params.set ("geq1Strength", 0.0f);
    // No new prepare here: the parameter change alone has to reach the filters.
    const auto flat = measure (48000.0);
    for (double f : { 100.0, 1000.0, 10000.0 })
        EXPECT_NEAR (flat.leftDbAt (f), 0.0f, 0.01f) << "strength 0 is flat whatever the values";
    EXPECT_EQ (eq.getResponseDbAt (1000.0f), 0.0f) << "bands below 0.001 dB are ignored";
}

TEST_F (GraphicEQTest, EveryBandAtFullValueBoostsEveryBand)
{
    params.set ("geq1Strength", 12.0f);
    bindEnabled();
    setValues (std::vector<float> (31, 1.0f));
    const auto measured = measure (48000.0);
    for (double f : { 100.0, 1000.0, 8000.0 })
        EXPECT_NEAR (measured.leftDbAt (f), eq.getResponseDbAt ((float) measured.binFrequency (f)), 0.05f) << f;
    // Neighbouring bands overlap, so their boosts add up to more than the 12 dB of a single band.
    EXPECT_GT (measured.leftDbAt (1000.0), 12.0f);
}

TEST_F (GraphicEQTest, StaysStableWithEveryBandAtFullBoostAtLowRates)
{
    // 121 overlapping bands at +48 dB each would sum to some 380 dB, past the float range itself;
    // the densest set is therefore checked at the default strength.
    for (double rate : { 22050.0, 32000.0 })
    {
        for (auto [count, strength] : { std::pair { 31, 48.0f }, std::pair { 121, 12.0f } })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (count) + " bands");
            params.set ("geq1Strength", strength);
            eq.setNumBands (count);
            bindEnabled (rate);
            setValues (std::vector<float> ((size_t) count, 1.0f));
            const auto measured = measure (rate);
            ASSERT_TRUE (measured.isFinite());
            // At 22050 Hz the bands at 16 and 20 kHz lie above the 11025 Hz limit and must still
            // give finite filters; 10500 Hz looks just below that limit, where their effect would
            // show first.
            for (double f : { 100.0, 1000.0, 9000.0, 10500.0 })
                EXPECT_NEAR (measured.leftDbAt (f), eq.getResponseDbAt ((float) measured.binFrequency (f)), 0.5f) << f;
        }
    }
}

TEST_F (GraphicEQTest, SeedsTextHasItsExactStoredForm)
{
    eq.setNumBands (10);
    setValues ({ 1.0f, -1.0f, 0.5f, 0.0f, 0.25f, -0.25f, 0.0f, 0.0f, 0.0f, 0.75f });
    // Compared as literal text, since stored settings depend on this form. The leading 44 is the
    // size in bytes: 4 for the count and 4 for each of ten values.
    EXPECT_EQ (eq.getSeedsString(), "44.J........9C...3u....+.........nO...f9B...................8C");

    GraphicEQ other;
    other.setNumBands (10);
    other.setSeedsFromString (eq.getSeedsString());
    EXPECT_EQ (std::vector<float> (other.bandValues.begin(), other.bandValues.begin() + 10), values());
}

TEST_F (GraphicEQTest, StoredSeedsOfOtherCountsAndTheOlderForm)
{
    // 61 stored values switch a 31-band EQ to 61 bands.
    std::vector<float> sixtyOne (61);
    for (int i = 0; i < 61; ++i)
        sixtyOne[(size_t) i] = (float) i / 60.0f;
    eq.setSeedsFromString (seedsOf (countedBlock (61, sixtyOne)));
    EXPECT_EQ (eq.getNumBands(), 61);
    EXPECT_EQ (values(), sixtyOne);
    EXPECT_FLOAT_EQ (eq.bandFrequencies[60], 20000.0f);

    // 20 values (84 bytes) are resampled to the current count, which stays.
    eq.setNumBands (31);
    std::vector<float> twenty (20);
    for (int i = 0; i < 20; ++i)
        twenty[(size_t) i] = (float) i;
    eq.setSeedsFromString (seedsOf (countedBlock (20, twenty)));
    EXPECT_EQ (eq.getNumBands(), 31);
    EXPECT_FLOAT_EQ (eq.bandValues[0], 0.0f);
    // Band 15 of 31 falls at 15 x 19 / 30 = 9.5 among the twenty values, halfway between 9 and 10.
    EXPECT_FLOAT_EQ (eq.bandValues[15], 9.5f) << "values are taken as stored, without clamping";
    EXPECT_FLOAT_EQ (eq.bandValues[30], 19.0f);

    // 1024 bytes are 256 values without a count, although 4 + 4 x 255 is 1024 as well.
    std::vector<float> old (256);
    for (int i = 0; i < 256; ++i)
        old[(size_t) i] = (float) i / 255.0f;
    std::vector<char> legacy;
    for (auto v : old)
    {
        const auto* bytes = reinterpret_cast<const char*> (&v);
        legacy.insert (legacy.end(), bytes, bytes + 4);
    }
    ASSERT_EQ (legacy.size(), 1024u);
    eq.setSeedsFromString (seedsOf (legacy));
    EXPECT_EQ (eq.getNumBands(), 31);
    // Band i falls at i x 255 / 30 of the old ramp, whose value there is i / 30, so a ramp stays a
    // ramp.
    for (int i = 0; i < 31; ++i)
        EXPECT_NEAR (eq.bandValues[(size_t) i], (float) i / 30.0f, 1.0e-5f) << i;
}

TEST_F (GraphicEQTest, InvalidSeedsFlattenTheBandsWithoutReadingPastTheText)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto valid = seedsOf (countedBlock (31, std::vector<float> (31, 0.5f)));
    // The cases run from broken text to well-formed text with unusable contents. 1029 bytes is one
    // more than a count and 256 floats need (4 + 4 x 256 = 1028), and its 1372 characters of six
    // bits match that size, so the text length gives nothing away. The later ones declare a count
    // that is too small, too large or not what follows, or hold values that are not finite.
    const juce::String cases[] = {
        "",
        "no dot",
        ".AAAA",
        "-4.AAAA",
        "99999999999.AAAA",
        "2000000000.J....",
        "1029." + juce::String::repeatedString ("A", 1372),
        valid.dropLastCharacters (3), // shorter than it declares
        valid + "AAAA", // longer than it declares
        valid.dropLastCharacters (1) + "!", // a character outside the alphabet
        seedsOf ({ 1, 2 }),
        seedsOf (countedBlock (3, { 0.1f, 0.2f, 0.3f })),
        seedsOf (countedBlock (300, std::vector<float> (300, 0.1f))),
        seedsOf (countedBlock (31, std::vector<float> (30, 0.1f))),
        seedsOf (countedBlock (10, { 0.1f, nan, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f })),
        seedsOf (countedBlock (10, std::vector<float> (10, std::numeric_limits<float>::infinity()))),
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 40).toStdString());
        // Starting again from 0.5 in every band means that flat bands can only come from the text
        // under test, not from the case before.
        eq.setSeedsFromString (valid);
        ASSERT_FLOAT_EQ (eq.bandValues[3], 0.5f);
        eq.setSeedsFromString (text);
        EXPECT_EQ (eq.getNumBands(), 31);
        EXPECT_EQ (values(), std::vector<float> (31, 0.0f)) << "invalid text resets the bands to flat";
        EXPECT_EQ (GraphicEqBands::decodeSeeds (text).form, GraphicEqBands::Seeds::Form::invalid);
    }
}

TEST_F (GraphicEQTest, RandomisationFollowsItsSeedAndAmount)
{
    eq.setRandomSeed (99);
    eq.randomizeBands();
    const auto first = values();
    EXPECT_TRUE (std::all_of (first.begin(), first.end(), [] (float v)
                              { return v >= -1.0f && v <= 1.0f; }));
    // A wide spread rules out bands that all got the same value, which the range check alone would
    // accept.
    EXPECT_GT (*std::max_element (first.begin(), first.end()) - *std::min_element (first.begin(), first.end()), 0.5f);

    eq.randomizeBandsBy (0.0005f);
    EXPECT_EQ (values(), first) << "amounts below 0.001 change nothing";
    eq.randomizeBandsBy (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (values(), first);

    // The seed is set again before each call, so both draw the same random numbers and differ only
    // in how the amount is applied.
    eq.setRandomSeed (5);
    eq.randomizeBandsBy (2.0f);
    const auto byTwo = values();
    eq.setRandomSeed (5);
    eq.randomizeBands();
    EXPECT_EQ (values(), byTwo) << "an amount of 2 acts as 1: fully random";

    eq.randomizeBandsBy (0.5f);
    EXPECT_TRUE (std::all_of (eq.bandValues.begin(), eq.bandValues.begin() + 31, [] (float v)
                              { return std::abs (v) <= 1.0f; }));
    eq.resetBands();
    EXPECT_EQ (values(), std::vector<float> (31, 0.0f));
}

TEST_F (GraphicEQTest, BandNearAFrequencyIsTheNearestOnALogScale)
{
    // The border between 1000 and 1250 Hz on a log scale is their geometric mean, 1118 Hz, so 1110
    // goes to band 17 and 1130 to band 18. Frequencies beyond the table go to its first or last
    // band, and values are clamped to the range from -1 to 1.
    const std::tuple<float, float, int, float> cases[] = {
        { 1000.0f, 0.5f, 17, 0.5f },
        { 1110.0f, 1.0f, 17, 1.0f },
        { 1130.0f, 1.0f, 18, 1.0f },
        { 5.0f, -3.0f, 0, -1.0f },
        { 1.0e6f, 2.0f, 30, 1.0f },
    };
    for (auto [frequency, value, band, expected] : cases)
    {
        eq.resetBands();
        eq.setBandValueNearFrequency (frequency, value);
        EXPECT_FLOAT_EQ (eq.bandValues[(size_t) band], expected) << frequency;
    }
}

TEST_F (GraphicEQTest, MatchingAUnitImpulseIsFlat)
{
    std::vector<float> impulse (3000, 0.0f);
    impulse[0] = 0.5f;
    juce::WavAudioFormat wav;
    // The bands start out random, so a flat result has to come from the match.
    eq.randomizeBands();
    ASSERT_TRUE (eq.matchImpulseResponse (writeAudio (wav, impulse, 48000.0, 24, "unit.wav")));
    EXPECT_EQ (values(), std::vector<float> (31, 0.0f));
}

TEST_F (GraphicEQTest, MatchingFollowsAKnownFilterFromWavFlacAndAiff)
{
    const double rate = 48000.0;
    // The gain argument is a linear factor: 4 is a boost of 12 dB.
    auto peak = juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 1000.0f, 1.0f, 4.0f);
    juce::dsp::IIR::Filter<float> filter (peak);
    std::vector<float> ir (8192, 0.0f);
    // A quarter of full scale leaves headroom for the boost, as clipping in the integer files
    // would change the response.
    ir[0] = 0.25f;
    for (auto& x : ir)
        x = filter.processSample (x);

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    std::vector<std::vector<float>> results;
    for (auto* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&flac), static_cast<juce::AudioFormat*> (&aiff) })
    {
        SCOPED_TRACE (format->getFormatName());
        eq.resetBands();
        ASSERT_TRUE (eq.matchImpulseResponse (writeAudio (*format, ir, rate, 24, "peak" + format->getFileExtensions()[0])));
        const auto v = values();
        EXPECT_NEAR (v[17], 1.0f, 1.0e-4f) << "the largest deviation, at 1 kHz, becomes +1";
        EXPECT_GT (v[17], v[16]);
        EXPECT_GT (v[16], v[13]);
        EXPECT_NEAR (v[0], v[30], 0.05f) << "far from the peak both ends sit at the floor";
        // The filter leaves the far ends at 0 dB, yet they come out negative: the match measures
        // each band against a level between the floor and the peak.
        EXPECT_LT (v[0], -0.2f);
        results.push_back (v);
    }
    for (size_t i = 0; i < 31; ++i)
    {
        // The results are in the order of the loop: WAV, FLAC, AIFF.
        EXPECT_NEAR (results[0][i], results[1][i], 1.0e-3f) << "the FLAC copy matches alike, band " << i;
        EXPECT_NEAR (results[0][i], results[2][i], 1.0e-3f) << "the AIFF copy matches alike, band " << i;
    }
}

TEST_F (GraphicEQTest, MatchingRefusesFilesItCannotUseAndKeepsTheBands)
{
    eq.setRandomSeed (3);
    // Random bands make sure that a refusal which flattened them would be noticed.
    eq.randomizeBands();
    const auto before = values();

    auto text = folder.getChildFile ("not-audio.wav");
    text.replaceWithText ("this is not a wave file");
    juce::WavAudioFormat wav;
    // In turn a path that does not exist, text under a wave extension, a real wave file without
    // samples, and a folder.
    const juce::File files[] = {
        folder.getChildFile ("missing.wav"),
        text,
        writeAudio (wav, {}, 48000.0, 16, "empty.wav"),
        folder,
    };
    for (const auto& file : files)
    {
        EXPECT_FALSE (eq.matchImpulseResponse (file)) << file.getFullPathName();
        EXPECT_EQ (values(), before);
    }
}

TEST_F (GraphicEQTest, ImpulseResponsesAreReadOnlyAsFarAsTheMatchUsesThem)
{
    std::vector<float> longResponse (100000, 0.0f);
    longResponse[0] = 0.5f;
    // If this echo were read, it would put strong ripples into the response, so flat bands show
    // that reading stopped before it.
    longResponse[70000] = 0.5f;
    juce::WavAudioFormat wav;
    std::vector<float> samples;
    double rate = 0.0;
    const auto result = GraphicEqBands::readImpulseResponse (writeAudio (wav, longResponse, 44100.0, 16, "long.wav"),
                                                             GraphicEqBands::maxImpulseSamples,
                                                             samples,
                                                             rate);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (samples.size(), 65536u);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_TRUE (eq.matchImpulseResponse (folder.getChildFile ("long.wav")));
    EXPECT_EQ (values(), std::vector<float> (31, 0.0f)) << "the echo past 65536 samples is not part of the match";

    const auto failed = GraphicEqBands::readImpulseResponse (folder.getChildFile ("missing.wav"), 10, samples, rate);
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains ("does not exist"));
}

TEST_F (GraphicEQTest, SpectrumRunsInEveryModeAboveOff)
{
    params.set ("eq1FFTMode", 2.0f); // "Post": both captures run
    bindEnabled();
    EXPECT_EQ (eq.getSpectrumMode(), 2);
    // 2048 samples fill exactly one analysis frame, enough for a first spectrum.
    auto signal = zu::test::sine (3000.0, 48000.0, 2048), right = signal;
    eq.processStereo (signal.data(), right.data(), 2048);
    EXPECT_TRUE (eq.hasNewPreSpectrum());
    EXPECT_TRUE (eq.clearNewPostSpectrum());
    std::vector<float> spectrum (1024);
    eq.copyPreSpectrum (spectrum.data());
    // 3000 Hz x 2048 / 48000 = 128, so the sine sits on the centre of a bin.
    EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 128);
}

TEST_F (GraphicEQTest, PassesTheStandardAudioChecks)
{
    params.set ("eq1Enabled", 1.0f);
    params.set ("eq2Enabled", 1.0f);
    params.set ("eq1FFTMode", 3.0f);
    params.set ("geq2Q", 24.0f);
    // Two slots with their own parameter prefixes, one with 31 bands and one with the densest set.
    for (auto [prefix, slot, count] : { std::tuple { "geq1", "eq1", 31 }, std::tuple { "geq2", "eq2", 121 } })
    {
        SCOPED_TRACE (prefix);
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<GraphicEQ>();
            effect->attach (&params.tree, prefix, slot);
            effect->setNumBands (count);
            // A fixed seed gives every effect the factory builds the same bands.
            effect->setRandomSeed (count);
            effect->randomizeBands();
            return zu::test::contractOf (effect, true); });
    }
}

TEST_F (GraphicEQTest, ProcessingUnderModulationAndBandSetChangesAllocatesNothing)
{
    zu::modulation::ModulationEngine engine;
    engine.setRandomSeed (7);
    engine.prepare (48000.0, 512);
    zu::modulation::ModulationSettings lfo;
    lfo.lfoEnabled = true;
    lfo.lfoDepth = 1.0f;
    lfo.rate = 5.0f;
    // The modulators are registered under the parameters' own ids, with each parameter's range and
    // index.
    for (const juce::String id : { "geq1Strength", "geq1Q", "geq1Output" })
    {
        auto* parameter = params.tree.getParameter (id);
        engine.addModulator (id, parameter->getNormalisableRange(), parameter->getParameterIndex());
        engine.setModulatorSettings (id, lfo);
    }
    params.set ("eq1FFTMode", 3.0f);
    eq.setNumBands (121);
    eq.randomizeBands();
    bindEnabled();
    // From here on the parameters can read the engine, so it has to be ready first. It is local to
    // this test while the parameters belong to the fixture, hence the null store at the end,
    // before the engine goes away.
    params.engine.store (&engine);

    auto left = zu::test::sine (440.0, 48000.0, 512), right = left, mono = left;
    size_t allocations = 0;
    for (int block = 0; block < 20; ++block)
    {
        // One tick for each sample of the block, made before counting starts so that only the EQ's
        // own work is measured.
        for (int i = 0; i < 512; ++i)
            engine.tick();
        // Blocks 0 and 10 switch to 61 bands, 5 and 15 back to 121. Building the new set may
        // allocate; picking it up inside the process calls may not.
        if (block % 5 == 0)
            eq.setNumBands (block % 10 == 0 ? 61 : 121); // published between blocks
        zu::test::AllocationCounter counter;
        eq.processStereo (left.data(), right.data(), 512);
        eq.processMono (mono.data(), 512);
        allocations += counter.count();
    }
    params.engine.store (nullptr);
    EXPECT_EQ (allocations, 0u);
}

TEST_F (GraphicEQTest, BandSetChangesFromAnotherThreadNeverDisturbABlockThreaded)
{
    bindEnabled();
    std::atomic<bool> running { true };
    std::atomic<bool> bad { false };
    // This thread only processes, while the test's own thread keeps replacing the band set.
    std::thread audio ([&]
                       {
        auto left = zu::test::sine (440.0, 48000.0, 64, 0.1f), right = left;
        while (running.load())
        {
            eq.processStereo (left.data(), right.data(), 64);
            if (! std::isfinite (left[63]) || std::abs (left[63]) > 100.0f)
                bad = true;
            // Processing is in place, so without new input each pass would boost the last one's
            // output and pass the limit with nothing wrong.
            left = zu::test::sine (440.0, 48000.0, 64, 0.1f);
            right = left;
        } });
    for (int i = 0; i < 200; ++i)
    {
        eq.setNumBands (GraphicEqBands::bandCounts[(size_t) (i % 5)]);
        eq.randomizeBands();
        // Every seventh text is invalid and flattens the bands; the others store and read back the
        // current ones, so both routes publish sets under load.
        eq.setSeedsFromString (i % 7 == 0 ? juce::String ("bad") : eq.getSeedsString());
    }
    // Has to come before the join, which would otherwise wait for a loop that never ends.
    running = false;
    audio.join();
    EXPECT_FALSE (bad.load());
}

TEST_F (GraphicEQTest, BandCountsSetOffTheMessageThreadArriveThroughTheMessageThreadThreaded)
{
    std::thread other ([this]
                       { eq.setNumBands (61); });
    // Joined before the check, so the request has certainly been made and "not yet" is not just a
    // matter of timing.
    other.join();
    EXPECT_EQ (eq.getNumBands(), 31) << "not yet";
    // Runs a pending asynchronous update at once, on this thread, in place of a message loop.
    eq.handleUpdateNowIfNeeded();
    EXPECT_EQ (eq.getNumBands(), 61);
}

// Bands at 0 dB are not run; one that starts to run again must carry on as if it had run all along.
TEST (GraphicEqFilterBank, SkippedFlatBandsRejoinAsIfTheyHadRun)
{
    using zu::dsp::EqSection;
    using zu::dsp::GraphicEqFilterBank;
    constexpr double rate = 48000.0;
    constexpr float q = 2.0f;
    GraphicEqBands::BandSet set;
    const auto table = GraphicEqBands::centreFrequencies (set.numBands);
    std::copy (table.begin(), table.end(), set.frequencies.begin());

    GraphicEqFilterBank bank;
    bank.prepare (rate);
    // One section for each band, all of them run for every sample. They live outside the stage
    // loop, as their states must carry over from stage to stage.
    std::vector<EqSection> reference ((size_t) set.numBands);

    // Band values and strengths per stage: one band, another instead, all flat, then several.
    const std::vector<std::pair<std::vector<std::pair<int, float>>, float>> stages {
        { { { 5, 1.0f } }, 12.0f },
        { { { 12, -1.0f } }, 12.0f },
        { { { 12, -1.0f } }, 0.0f },
        { { { 3, 0.5f }, { 4, -0.7f }, { 20, 1.0f } }, 9.0f },
    };
    juce::Random random (3);
    for (const auto& [values, strength] : stages)
    {
        set.values.fill (0.0f);
        for (const auto& [band, value] : values)
            set.values[(size_t) band] = value;
        // The bank gets its new set between blocks without being prepared again, so its states
        // have to survive the change too.
        bank.update (set, true, strength, q);
        // The reference runs a flat band as an exact pass-through, whose state follows its input.
        for (int b = 0; b < set.numBands; ++b)
        {
            const auto gainDb = strength * set.values[(size_t) b];
            // In the stage with strength 0, band 12 gives -1 x 0, a negative zero; it still
            // compares equal to 0 and so counts as flat.
            reference[(size_t) b].c = gainDb != 0.0f ? GraphicEqFilterBank::designBand (set.frequencies[(size_t) b], gainDb, q, rate) : zu::dsp::EqCoefficients {};
        }

        for (int block = 0; block < 6; ++block)
        {
            std::vector<float> left (67), right (67);
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = random.nextFloat() * 2.0f - 1.0f;
            auto expected = left;
            // The bands run in series, each section working on the output of the one before.
            for (auto& section : reference)
                section.process (expected.data(), (int) expected.size());
            bank.processStereo (left.data(), right.data(), (int) left.size());
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR (left[i], expected[i], 1.0e-6f) << "stage strength " << strength << " block " << block << " sample " << i;
                // Both sides got the same input, so they have to agree exactly, while the
                // reference may differ by rounding.
                ASSERT_EQ (left[i], right[i]);
            }
        }
    }
}
