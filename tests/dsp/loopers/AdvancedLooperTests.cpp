/*
 * Drives an AdvancedLooper through its parameters and through blocks of audio, then checks the
 * slots' states, lengths and output. Takes of constant level keep a mix readable, since each slot
 * adds a known number. With tied buffers on, record or play in another slot waits for the wrap of
 * slot 1's running loop, and a recording ends at slot 1's length. Comments and messages count
 * slots from 1 while calls and parameter names count from 0, so slot 2 is getSlot (1).
 */
#include <gtest/gtest.h>

#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/LooperFixture.h"

#include <vector>

using zu::dsp::AdvancedLooper;
using zu::dsp::Looper;

namespace
{
// One sample lasts a millisecond at this rate, which keeps the loops short and their positions
// easy to count.
constexpr double rate = 1000.0;

struct AdvancedLooperTest : zu::test::LooperFixture<AdvancedLooper>
{
    void prepareLooper() override { looper.prepare (rate, 1.0, 64); }

    // Records n samples of a constant into the active slot and leaves it in the given state.
    void recordActive (int n, float value, const char* finish = "advLoopRecord")
    {
        // The finishing press decides the state: a second advLoopRecord ends the take and leaves
        // the slot idle, advLoopPlay ends it and goes straight into playback.
        press ("advLoopRecord");
        run (n, value, 1);
        press (finish);
    }
};
} // namespace

TEST_F (AdvancedLooperTest, OnlySlotsUpToTheFirstEmptyOneCanBeSelected)
{
    // Slot 1 is itself the first empty slot here, so next, previous and a direct choice of index 3
    // must all leave the selection at 0.
    press ("advLoopSlotNext");
    EXPECT_EQ (looper.activeSlot.load(), 0);
    press ("advLoopSlotPrev");
    EXPECT_EQ (looper.activeSlot.load(), 0);
    looper.selectSlot (3);
    EXPECT_EQ (looper.activeSlot.load(), 0);

    recordActive (50, 0.1f);
    press ("advLoopSlotNext");
    EXPECT_EQ (looper.activeSlot.load(), 1);
    press ("advLoopSlotNext");
    EXPECT_EQ (looper.activeSlot.load(), 0) << "next from the first empty slot wraps";
    press ("advLoopSlotPrev");
    EXPECT_EQ (looper.activeSlot.load(), 1);
}

TEST_F (AdvancedLooperTest, SlotsPlayTogetherWithTheirOwnAndTheMainGain)
{
    recordActive (100, 0.1f, "advLoopPlay");
    looper.selectSlot (1);
    // Slot 1 plays on during these 100 samples, exactly one lap, so both loops stand at their
    // start when the next run begins.
    recordActive (100, 0.2f, "advLoopPlay");
    EXPECT_EQ (looper.getCombinedState(), Looper::playing);

    params.set ("advLoopGain1", -6.0f);
    params.set ("advLoopMainGain", -6.0f);
    // Past slot 1's seam, which blends in what followed its take: slot 2's input.
    auto [l, r] = run (60);
    // -6 dB is a factor of 10^(-6/20) = 10^-0.3, about 0.501. Slot 2 passes its own gain and the
    // main gain, slot 1 only the main one, which gives about 0.100.
    const float g = std::pow (10.0f, -0.3f);
    EXPECT_NEAR (l[55], (0.1f + 0.2f * g) * g, 1.0e-5f);
    EXPECT_NEAR (r[55], l[55], 1.0e-6f);
}

TEST_F (AdvancedLooperTest, TiedRecordingStartsAtSlotOnesWrapAndPlaysAfterItsLength)
{
    recordActive (100, 0.1f, "advLoopPlay");
    params.set ("advLoopTiedBuffers", 1.0f);
    run (30); // slot 1 is 30 samples into its 100-sample loop
    looper.selectSlot (1);
    press ("advLoopRecord");
    EXPECT_EQ (looper.getSlot (1).state.load(), Looper::idle) << "waits for slot 1's wrap";

    run (80, 0.5f, 10); // the wrap lands at sample 70 of this run
    EXPECT_EQ (looper.getSlot (1).state.load(), Looper::recording);
    EXPECT_LE (looper.getSlot (1).recordedLength.load(), 10) << "recording starts within one block of the wrap";

    // At most 10 samples are in so far. Another 200 reach the limit of 100 and leave at least 100
    // in which the slot has to play instead of recording on.
    run (200, 0.5f, 10);
    EXPECT_EQ (looper.getSlot (1).recordedLength.load(), 100) << "limited to slot 1's length";
    EXPECT_TRUE (looper.getSlot (1).isPlaying()) << "turns into playback by itself";
}

TEST_F (AdvancedLooperTest, ClearingOrLoadingASlotCancelsItsWaitingAction)
{
    recordActive (100, 0.1f, "advLoopPlay");
    looper.selectSlot (1);
    recordActive (50, 0.2f);
    params.set ("advLoopTiedBuffers", 1.0f);

    press ("advLoopPlay"); // waits for slot 1's wrap
    looper.clearSlot (1);
    // Three laps of slot 1's loop: a waiting play that survived the clear would have met a wrap by
    // now.
    run (300);
    EXPECT_EQ (looper.getSlot (1).state.load(), Looper::idle) << "a cleared slot must not start playing";

    const auto file = folder.getChildFile ("a.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (file, 2, 80));
    ASSERT_TRUE (looper.loadFileIntoSlot (1, file));
    press ("advLoopPlay");
    ASSERT_TRUE (looper.loadFileIntoSlot (1, file));
    run (300);
    EXPECT_EQ (looper.getSlot (1).state.load(), Looper::idle) << "a load into the slot cancels its waiting play";

    // The counterpart to the checks above: with the same loop and tie, the play does start, so the
    // idle states came from the cancel and not from a play that never works.
    press ("advLoopPlay");
    run (300);
    EXPECT_TRUE (looper.getSlot (1).isPlaying()) << "without a cancel the waiting play starts at the wrap";
}

TEST_F (AdvancedLooperTest, TiedRecordingNeverWritesPastTheSlotBuffer)
{
    const auto shortFile = folder.getChildFile ("short.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (shortFile, 1, 50));
    ASSERT_TRUE (looper.loadFileIntoSlot (1, shortFile));
    recordActive (200, 0.1f);
    params.set ("advLoopTiedBuffers", 1.0f);
    looper.selectSlot (1);
    press ("advLoopRecord");
    EXPECT_EQ (looper.getSlot (1).slotBuffer.getNumSamples(), 200);
    run (100, 0.3f);

    // Slot 1 becomes longer while slot 2 records: the limit grows, the buffer does not.
    const auto longFile = folder.getChildFile ("long.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (longFile, 2, 800));
    ASSERT_TRUE (looper.loadFileIntoSlot (0, longFile));
    // With the 100 before, 700 samples go in: less than the new limit of 800, but far more than
    // the 200 the buffer holds. The buffer's own size has to end the writing.
    run (600, 0.3f);
    EXPECT_LE (looper.getSlot (1).recordedLength.load(), looper.getSlot (1).slotBuffer.getNumSamples());
}

TEST_F (AdvancedLooperTest, SendingSlotIsSilentAtTheOutputAndFillsTheSendBuffer)
{
    recordActive (100, 0.25f, "advLoopPlay");
    looper.setSendToInput (0, true);
    auto [l, r] = run (64);
    EXPECT_EQ (l[10], 0.0f);
    EXPECT_TRUE (looper.sendBufferReady);
    EXPECT_NEAR (looper.sendBuffer.getSample (0, 10), 0.25f, 1.0e-6f);
    EXPECT_NEAR (looper.sendBuffer.getSample (1, 10), 0.25f, 1.0e-6f);
    looper.setSendToInput (0, false);
    run (64);
    EXPECT_FALSE (looper.sendBufferReady);
}

TEST_F (AdvancedLooperTest, MixdownAndAllSlotsSaveWhatIsRecorded)
{
    recordActive (300, 0.1f);
    looper.selectSlot (1);
    const auto mono = folder.getChildFile ("mono.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (mono, 1, 500));
    ASSERT_TRUE (looper.loadFileIntoSlot (1, mono));

    const auto mixFile = folder.getChildFile ("mix.wav");
    // Neither slot is playing, so the mix comes from what the slots hold. It is as long as the
    // longest slot, 500 samples, and the 300-sample take is not repeated to fill it.
    ASSERT_TRUE (looper.saveMixdown (mixFile));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (mixFile));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 500);
    ASSERT_EQ (reader->numChannels, 2u);
    juce::AudioBuffer<float> mix (2, 500);
    reader->read (&mix, 0, 500, 0, true, true);
    reader.reset();
    for (int i : { 10, 299, 300, 450 })
    {
        const float expected = (i < 300 ? 0.1f : 0.0f) + zu::test::fixtureSample (0, i);
        EXPECT_NEAR (mix.getSample (0, i), expected, 2.0e-4f) << i;
        EXPECT_NEAR (mix.getSample (1, i), expected, 2.0e-4f) << "a mono slot reaches both sides, sample " << i;
    }

    const auto out = folder.getChildFile ("all");
    ASSERT_TRUE (out.createDirectory());
    EXPECT_FALSE (looper.saveAllSlots (folder.getChildFile ("missing")));
    ASSERT_TRUE (looper.saveAllSlots (out));
    juce::StringArray names;
    for (const auto& f : out.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // The directory listing comes in no fixed order, hence the sort. Only slots that hold a loop
    // get a file.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "slot_1.wav", "slot_2.wav" }));
    // A folder as the target fails and keeps what it holds.
    EXPECT_FALSE (looper.saveSlot (0, out));
    EXPECT_FALSE (looper.saveMixdown (out));
    EXPECT_TRUE (out.getChildFile ("slot_1.wav").existsAsFile());
    EXPECT_FALSE (looper.saveSlot (2, out.getChildFile ("empty.wav")));
}

TEST_F (AdvancedLooperTest, ClearKeepsTheGainAndMonoFilesPlayOnBothSides)
{
    params.set ("advLoopGain0", -6.0f);
    recordActive (100, 0.1f);
    looper.clearSlot (0);
    EXPECT_FALSE (looper.getSlot (0).holdsLoop());
    EXPECT_NEAR (looper.getSlot (0).gainDb.load(), -6.0f, 1.0e-4f);

    const auto mono = folder.getChildFile ("mono.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (mono, 1, 300));
    ASSERT_TRUE (looper.loadFileIntoSlot (0, mono));
    // Back to a factor of 1, so that the output can be compared directly with the file's samples.
    params.set ("advLoopGain0", 0.0f);
    press ("advLoopPlay");
    auto [l, r] = run (64);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (l[i], r[i]);
    EXPECT_NEAR (l[20], zu::test::fixtureSample (0, 20), 1.0e-4f);
}

TEST_F (AdvancedLooperTest, BlockPassesTheInputDryWhileALoadHoldsTheLock)
{
    recordActive (100, 0.1f, "advLoopPlay");
    looper.selectSlot (1);
    recordActive (100, 0.2f, "advLoopPlay");
    // A sending slot leaves the output, which is why the last part expects 0.1 there and not 0.1 +
    // 0.2.
    looper.getSlot (1).sendToInput = true;
    std::vector<float> l (64, 0.25f), r (64, 0.25f);
    // processStereo works in place, so an unchanged 0.25 shows that nothing was mixed in. It must
    // return without waiting for the lock, because an audio callback has a deadline that a load
    // could overrun.
    EXPECT_TRUE (zu::test::runsWhileLockHeld (looper.lock, [&]
                                              { looper.processStereo (l.data(), r.data(), 64); }));
    EXPECT_EQ (l, std::vector<float> (64, 0.25f)) << "no slot is added while the lock is busy";
    EXPECT_EQ (r, std::vector<float> (64, 0.25f));
    EXPECT_FALSE (looper.sendBufferReady) << "and nothing is sent to the input";

    // Read past slot 1's seam, which blends in what followed its take: slot 2's input.
    auto [outL, unused] = run (60);
    EXPECT_NEAR (outL[55], 0.1f, 1.0e-6f) << "playback resumes once the lock is free";
    EXPECT_TRUE (looper.sendBufferReady);
}
