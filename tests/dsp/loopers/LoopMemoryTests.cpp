#include <gtest/gtest.h>

#include "dsp/ReservedMemory.h"
#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/Looper.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "support/AllocationCounter.h"
#include "support/TestParameters.h"
#include "support/WorkerPause.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

using zu::dsp::AdvancedLooper;
using zu::dsp::Looper;
using zu::dsp::ReservedMemory;
using zu::dsp::loop::LoopStorage;

namespace
{
constexpr double memoryRate = 48000.0;
constexpr int memoryBlock = 512;

// Exact in single precision and traceable to its index; the right side is the negation.
float memorySample (int i) { return (float) (i % 65536 + 1) / 65536.0f; }

// One owner of a recording buffer as these tests drive it.
struct LoopRecorder
{
    std::string name;
    std::function<void()> toggleRecord, startPlaying;
    std::function<bool()> isRecording;
    std::function<int()> recorded;
    std::function<bool()> outOfMemory;
    std::function<void (float*, float*, int)> process;
    std::function<const LoopStorage&()> storage;
    int fadeIn = 0; // samples at the take's start that a fade changes
};

struct LoopMemoryTest : ::testing::Test
{
    zu::test::TestParameters params;
    Looper looper;
    AdvancedLooper advanced;
    zu::TestAudioPlayer player;

    void SetUp() override
    {
        looper.prepare (memoryRate, 999.0);
        advanced.prepare (memoryRate, 999.0, memoryBlock);
        player.prepare (memoryRate, memoryBlock, 999.0);
        looper.attach (&params.tree);
        advanced.attach (&params.tree);
        player.attach (&params.tree);
    }

    void TearDown() override { ReservedMemory::setCommitLimitForTesting (std::numeric_limits<size_t>::max()); }

    void press (const char* id)
    {
        params.set (id, 1.0f);
        params.set (id, 0.0f);
    }

    std::vector<LoopRecorder> recorders()
    {
        return {
            { "looper", [this]
              { press ("looperRecord"); },
              [this]
              { press ("looperPlay"); },
              [this]
              { return looper.state.load() == Looper::recording; },
              [this]
              { return looper.recordedLength.load(); },
              [this]
              { return looper.recordingOutOfMemory.load(); },
              [this] (float* l, float* r, int n)
              { looper.processStereo (l, r, n); },
              [this]() -> const LoopStorage&
              { return looper.storage; } },
            { "advanced looper", [this]
              { press ("advLoopRecord"); },
              [this]
              { press ("advLoopPlay"); },
              [this]
              { return advanced.getSlot (0).state.load() == Looper::recording; },
              [this]
              { return advanced.getSlot (0).recordedLength.load(); },
              [this]
              { return advanced.recordingOutOfMemory.load(); },
              [this] (float* l, float* r, int n)
              { advanced.processStereo (l, r, n); },
              [this]() -> const LoopStorage&
              { return advanced.getSlot (0).storage; } },
            { "test player", [this]
              {
                  press ("testPlayerRecord");
                  player.handlePendingWork(); },
              [this]
              { press ("testPlayerPlay"); },
              [this]
              { return player.recording.load(); },
              [this]
              {
                  player.handlePendingWork();
                  return player.recording.load() ? player.recordPosition.load() : player.getNumTotalSamples();
              },
              [this]
              { return player.recordingOutOfMemory.load(); },
              [this] (float* l, float* r, int n)
              { player.process (l, r, n, 0.0f); },
              [this]() -> const LoopStorage&
              { return player.getRecordStorage(); },
              zu::TestAudioPlayer::recordFadeSamples },
        };
    }

    // Records up to `seconds` of the traceable signal in blocks, as an audio thread would, and
    // counts what the processing allocates. Real time gives the committer a whole second per
    // second of audio; the test runs faster, so before each second it lets the committer catch
    // up to half its lead (or give up) rather than outrun it.
    size_t record (const LoopRecorder& r, double seconds)
    {
        std::vector<float> l ((size_t) memoryBlock), right ((size_t) memoryBlock);
        const int total = (int) (seconds * memoryRate);
        const auto lead = (int) (memoryRate * LoopStorage::recordLeadSeconds / 2);
        size_t allocations = 0;
        for (int pos = 0; pos < total && r.isRecording(); pos += memoryBlock)
        {
            if (pos % (int) memoryRate < memoryBlock)
                zu::test::waitFor ([&]
                                   { return r.storage().committedSamples() >= std::min (pos + lead, r.storage().capacity()) || r.storage().commitFailed(); },
                                   5000);
            const int n = std::min (memoryBlock, total - pos);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = memorySample (pos + i);
                right[(size_t) i] = -l[(size_t) i];
            }
            const zu::test::AllocationCounter counter;
            r.process (l.data(), right.data(), n);
            allocations += counter.count();
        }
        return allocations;
    }

    // The held take matches what was recorded, past the fade at its start.
    static void expectTake (const juce::AudioBuffer<float>& audio, int length, int from, const std::string& name)
    {
        ASSERT_GE (audio.getNumSamples(), length) << name;
        for (int i = from; i < length; ++i)
        {
            ASSERT_EQ (audio.getSample (0, i), memorySample (i)) << name << " sample " << i;
            ASSERT_EQ (audio.getSample (1, i), -memorySample (i)) << name << " sample " << i;
        }
    }
};
} // namespace

// A minute at 48 kHz runs three times past the lead committed ahead of the record head: every
// sample arrives, the audio thread allocates nothing on the way, and the take plays back.
TEST_F (LoopMemoryTest, LongRecordingRunsIntoFreshlyCommittedPages)
{
    constexpr double seconds = 60.0;
    const int length = (int) (seconds * memoryRate);
    for (const auto& r : recorders())
    {
        r.toggleRecord();
        ASSERT_TRUE (r.isRecording()) << r.name;
        EXPECT_LT (r.storage().committedSamples(), length / 2) << r.name << ": only a lead is committed when recording starts";
        EXPECT_EQ (record (r, seconds), 0u) << r.name << ": the audio thread allocated";
        EXPECT_TRUE (r.isRecording()) << r.name;
        EXPECT_GE (r.storage().committedSamples(), length) << r.name;
        expectTake (r.storage().audio(), length, r.fadeIn, r.name);
        r.toggleRecord();
        EXPECT_EQ (r.recorded(), length) << r.name;
        EXPECT_FALSE (r.outOfMemory()) << r.name;
    }
}

// The system refuses more memory a few seconds in: the recording stops at the committed end
// with what it holds, says so, and the loop plays.
TEST_F (LoopMemoryTest, RefusedCommitEndsTheRecordingAndKeepsTheTake)
{
    for (const auto& r : recorders())
    {
        // Past the idle lead, one more megabyte per channel: about 22 seconds in all.
        ReservedMemory::setCommitLimitForTesting (ReservedMemory::totalCommittedBytes() + ((size_t) 2 << 20));
        r.toggleRecord();
        ASSERT_TRUE (r.isRecording()) << r.name;
        EXPECT_EQ (record (r, 60.0), 0u) << r.name << ": the audio thread allocated";
        EXPECT_FALSE (r.isRecording()) << r.name << ": the recording stops at the committed end";
        EXPECT_TRUE (r.outOfMemory()) << r.name;
        const int committed = r.storage().committedSamples();
        const int held = r.recorded();
        // The committer may still add a step once the recording has stopped, never take one away.
        EXPECT_LE (held, committed) << r.name;
        EXPECT_GT (held, (int) (LoopStorage::idleLeadBytes / sizeof (float))) << r.name << ": the committer went past the idle lead";
        EXPECT_LT (held, (int) (30 * memoryRate)) << r.name;
        expectTake (r.storage().audio(), held - zu::TestAudioPlayer::recordFadeSamples, r.fadeIn, r.name);
        ReservedMemory::setCommitLimitForTesting (std::numeric_limits<size_t>::max());

        r.startPlaying();
        std::vector<float> l ((size_t) memoryBlock, 0.0f), right ((size_t) memoryBlock, 0.0f);
        r.process (l.data(), right.data(), memoryBlock);
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        r.process (l.data(), right.data(), memoryBlock);
        for (int i = 0; i < memoryBlock; ++i)
            ASSERT_NEAR (l[(size_t) i], memorySample (memoryBlock + i), 1.0e-6f) << r.name << " plays the take, sample " << i;
    }
}

// Memory follows what is held: a cleared slot, a shorter file and a lower rate give it back.
TEST_F (LoopMemoryTest, ClearingLoadingAndRateChangesGiveMemoryBack)
{
    auto recorder = recorders();
    auto committedBytes = [] (const LoopStorage& s)
    { return (size_t) s.committedSamples() * sizeof (float); };
    auto settles = [] (const LoopStorage& s, const std::function<bool()>& condition)
    {
        const_cast<LoopStorage&> (s).service();
        return zu::test::waitFor (condition, 5000);
    };

    // The advanced looper's slot, cleared.
    recorder[1].toggleRecord();
    record (recorder[1], 30.0);
    recorder[1].toggleRecord();
    ASSERT_GT (committedBytes (advanced.getSlot (0).storage), (size_t) 20 * 48000 * sizeof (float));
    advanced.clearSlot (0);
    EXPECT_TRUE (settles (advanced.getSlot (0).storage, [&]
                          { return committedBytes (advanced.getSlot (0).storage) <= LoopStorage::idleLeadBytes; }));

    // The simple looper's take, replaced by a one-second file.
    recorder[0].toggleRecord();
    record (recorder[0], 30.0);
    recorder[0].toggleRecord();
    juce::TemporaryFile fileHolder (".wav");
    ASSERT_TRUE (zu::test::writeWavFixture (fileHolder.getFile(), 2, (int) memoryRate, memoryRate));
    ASSERT_TRUE (looper.loadFile (fileHolder.getFile()));
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return looper.fileLoader.isFullyLoaded(); }));
    EXPECT_TRUE (settles (looper.storage, [&]
                          { return committedBytes (looper.storage) <= LoopStorage::idleLeadBytes; }));
    EXPECT_NEAR (looper.loopBuffer.getSample (0, 1000), zu::test::fixtureSample (0, 1000), 1.0e-4f);

    // From 192 kHz back to 48 kHz: the large reservation goes, with everything it committed.
    looper.prepare (192000.0, 999.0);
    recorder[0].toggleRecord();
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return looper.storage.committedSamples() >= (int) (192000.0 * LoopStorage::recordLeadSeconds); }));
    const size_t high = ReservedMemory::totalCommittedBytes();
    looper.prepare (memoryRate, 999.0);
    EXPECT_EQ (looper.storage.capacity(), (int) (memoryRate * 999.0));
    EXPECT_LE (committedBytes (looper.storage), LoopStorage::idleLeadBytes);
    // Two channels of 20 s at 192 kHz went, two idle leads at 48 kHz came: about 25 MB less.
    EXPECT_LT (ReservedMemory::totalCommittedBytes() + ((size_t) 20 << 20), high);
}

// A storage goes while the committer's pass over it is stalled touching the record lead (a starved
// core): its destructor waits for the pass, which then touches no further step, before the
// reservation goes.
TEST (LoopCommitter, StorageDestroyedWhileItsPassIsStalledWaitsForItThreaded)
{
    constexpr double rate = 192000.0; // a record lead of many commit steps beyond the idle lead
    const zu::test::WorkerPause pause ("Loop memory", 300);
    auto storage = std::make_unique<LoopStorage>();
    ASSERT_TRUE (storage->prepare (2, (int) (rate * 30.0), rate));
    storage->noteRecordHead (0);
    pause.destroyWhileHeld ([&]
                            { storage.reset(); });
}
