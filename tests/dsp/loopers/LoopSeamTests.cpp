#include <gtest/gtest.h>

#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/Looper.h"
#include "support/TestParameters.h"

#include <cmath>
#include <functional>
#include <vector>

// Takes recorded the usual way (record, play music on, press play or reverse) at 48 kHz. A take of
// whole periods must loop as the endless music it came from: no dip at any wrap, and a loop as
// long as the take.
namespace
{
constexpr double seamRate = 48000.0;
constexpr int seamTake = 48000;
constexpr int seamBlock = 64;

struct SeamMusic
{
    const char* name;
    std::vector<double> frequencies;

    float at (juce::int64 i) const
    {
        double sum = 0.0;
        for (double f : frequencies)
            sum += std::sin (juce::MathConstants<double>::twoPi * f * (double) i / seamRate);
        return (float) (0.5 * sum / (double) frequencies.size());
    }
};

const SeamMusic wholeSine { "440 Hz", { 440.0 } };
const SeamMusic wholeChord { "110+165+220 Hz", { 110.0, 165.0, 220.0 } };
const SeamMusic brokenSine { "441.7 Hz", { 441.7 } };

// One of the ways a take is made and played back; it runs blocks of music through the looper.
struct SeamRig
{
    zu::test::TestParameters params;
    std::function<void (float*, float*, int)> process;
    juce::int64 clock = 0;

    void press (const char* id)
    {
        params.set (id, 1.0f);
        params.set (id, 0.0f);
    }

    // Runs n samples of the music; returns what the looper added to it (left channel).
    std::vector<float> run (const SeamMusic& music, int n)
    {
        std::vector<float> added ((size_t) n);
        std::vector<float> l (seamBlock), r (seamBlock);
        for (int done = 0; done < n; done += seamBlock)
        {
            const int count = std::min (seamBlock, n - done);
            for (int i = 0; i < count; ++i)
                l[(size_t) i] = r[(size_t) i] = music.at (clock + i);
            process (l.data(), r.data(), count);
            for (int i = 0; i < count; ++i)
                added[(size_t) (done + i)] = l[(size_t) i] - music.at (clock + i);
            clock += count;
        }
        return added;
    }
};

// The largest deviation, in dB, of the playback's level from that of the take played as an
// endless loop without any seam, over short windows.
double largestLevelDeviationDb (const std::vector<float>& played, const std::function<float (size_t)>& endless)
{
    constexpr size_t window = 256, hop = 32;
    double largest = 0.0;
    for (size_t s = 0; s + window <= played.size(); s += hop)
    {
        double a = 0.0, b = 0.0;
        for (size_t i = s; i < s + window; ++i)
        {
            a += (double) played[i] * played[i];
            b += (double) endless (i) * endless (i);
        }
        largest = std::max (largest, std::abs (10.0 * std::log10 ((a + 1.0e-20) / (b + 1.0e-20))));
    }
    return largest;
}

float largestStep (const std::vector<float>& v)
{
    float step = 0.0f;
    for (size_t i = 1; i < v.size(); ++i)
        step = std::max (step, std::abs (v[i] - v[i - 1]));
    return step;
}

enum class SeamLooper
{
    simple,
    advanced,
    tiedSlot
};

struct SeamCase
{
    SeamLooper looper;
    bool reversed;
};

const char* nameOf (SeamLooper l) { return l == SeamLooper::simple ? "looper" : l == SeamLooper::advanced ? "advanced looper"
                                                                                                          : "tied slot"; }

// A tied slot plays forwards first; its reverse waits for slot 1's wrap, one take length later.
size_t reverseStartOf (const SeamCase& c) { return c.looper == SeamLooper::tiedSlot && c.reversed ? (size_t) seamTake : 0; }

// What the looper added to the music from the moment the take played in the case's direction,
// the take's recorded length and what its save wrote.
struct SeamTakeResult
{
    std::vector<float> played;
    int recordedLength = 0;
    std::vector<float> saved;
};

std::vector<float> readSavedLeft (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> back ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&back, 0, back.getNumSamples(), 0, true, true);
    return { back.getReadPointer (0), back.getReadPointer (0) + back.getNumSamples() };
}

SeamTakeResult recordAndPlay (const SeamCase& c, const SeamMusic& music, int passes)
{
    juce::TemporaryFile savedFile (".wav");
    SeamTakeResult result;
    SeamRig rig;
    if (c.looper == SeamLooper::simple)
    {
        zu::dsp::Looper looper;
        looper.prepare (seamRate, 4.0);
        looper.attach (&rig.params.tree);
        rig.process = [&looper] (float* l, float* r, int n)
        { looper.processStereo (l, r, n); };
        rig.press ("looperRecord");
        rig.run (music, seamTake);
        rig.press (c.reversed ? "looperReverse" : "looperPlay");
        result.played = rig.run (music, seamTake * passes);
        result.recordedLength = looper.recordedLength.load();
        looper.saveRecording (savedFile.getFile());
    }
    else
    {
        zu::dsp::AdvancedLooper looper;
        looper.prepare (seamRate, 4.0, seamBlock);
        looper.attach (&rig.params.tree);
        rig.process = [&looper] (float* l, float* r, int n)
        { looper.processStereo (l, r, n); };
        rig.press ("advLoopRecord");
        rig.run (music, seamTake);
        int slot = 0;
        if (c.looper == SeamLooper::tiedSlot)
        {
            // Slot 1 plays on, sent away from the output; slot 2 records tied at its next wrap,
            // for its length, and turns to playback by itself.
            rig.press ("advLoopPlay");
            looper.setSendToInput (0, true);
            rig.params.set ("advLoopTiedBuffers", 1.0f);
            rig.run (music, 1000);
            slot = 1;
            looper.selectSlot (slot);
            rig.press ("advLoopRecord");
            rig.run (music, seamTake - 1000);
            rig.run (music, seamTake);
            if (c.reversed)
                rig.press ("advLoopReverse"); // waits for slot 1's wrap
        }
        else
        {
            rig.press (c.reversed ? "advLoopReverse" : "advLoopPlay");
        }
        result.played = rig.run (music, seamTake * passes);
        result.played.erase (result.played.begin(), result.played.begin() + (std::ptrdiff_t) reverseStartOf (c));
        result.recordedLength = looper.getSlot (slot).recordedLength.load();
        looper.saveSlot (slot, savedFile.getFile());
    }
    result.saved = readSavedLeft (savedFile.getFile());
    return result;
}

const SeamCase seamCases[] = {
    { SeamLooper::simple, false },
    { SeamLooper::simple, true },
    { SeamLooper::advanced, false },
    { SeamLooper::advanced, true },
    { SeamLooper::tiedSlot, false },
    { SeamLooper::tiedSlot, true },
};
} // namespace

TEST (LoopSeam, WholeTakeOfWholePeriodsLoopsAtItsLengthWithoutADip)
{
    constexpr int passes = 4;
    for (const auto& c : seamCases)
    {
        for (const auto* music : { &wholeSine, &wholeChord })
        {
            const auto what = std::string (nameOf (c.looper)) + (c.reversed ? " reversed, " : " forwards, ") + music->name;
            const auto take = recordAndPlay (c, *music, passes);
            EXPECT_EQ (take.recordedLength, seamTake) << what;

            // Whole periods: the endless loop is the music itself, or the music backwards.
            const auto& played = take.played;
            const auto endless = [&] (size_t i)
            { return c.reversed ? music->at (seamTake - 1 - (juce::int64) (i % seamTake)) : music->at ((juce::int64) i); };
            EXPECT_LT (largestLevelDeviationDb (played, endless), 0.5) << what;

            // A loop exactly as long as the take: every pass after the first repeats the second.
            float largestDifference = 0.0f;
            for (size_t i = seamTake; i + seamTake < played.size(); ++i)
                largestDifference = std::max (largestDifference, std::abs (played[i + seamTake] - played[i]));
            EXPECT_LT (largestDifference, 1.0e-4f) << what;

            // What is saved ends at the press, however much the recorder took after it.
            ASSERT_EQ (take.saved.size(), (size_t) seamTake) << what;
            const juce::int64 takeStart = c.looper == SeamLooper::tiedSlot ? 2 * seamTake : 0;
            EXPECT_NEAR (take.saved.back(), music->at (takeStart + seamTake - 1), 1.0e-5f) << what;
        }
    }
}

TEST (LoopSeam, TakeOfBrokenPeriodsStillJoinsWithoutAClick)
{
    // A sine's own largest step between samples; a jump at the wrap would be many times that.
    const float ownStep = 2.0f * 0.5f * (float) std::sin (juce::MathConstants<double>::pi * 441.7 / seamRate);
    for (const auto& c : seamCases)
    {
        const auto take = recordAndPlay (c, brokenSine, 4);
        EXPECT_EQ (take.recordedLength, seamTake) << nameOf (c.looper);
        EXPECT_LT (largestStep (take.played), 1.5f * ownStep) << nameOf (c.looper) << (c.reversed ? " reversed" : " forwards");
    }
}
