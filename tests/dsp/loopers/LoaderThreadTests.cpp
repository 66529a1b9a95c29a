/*
 * Stress tests for loading a file while other threads use the object that owns the loader. The
 * first two tests use runConcurrently, which starts an audio thread and a view thread and runs the
 * message-thread work on the calling thread, so loads, prepares and button presses land between
 * running blocks and scans. Their end checks hold because the last load in each is left
 * undisturbed until it is complete. The third test compares columns scanned during repeated loads
 * with those of an undisturbed looper. The fourth destroys each kind of owner while its loader
 * thread is held. All of them read the one WAV file that the fixture writes.
 */
#include <gtest/gtest.h>

#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/Looper.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "support/TestParameters.h"
#include "support/WorkerPause.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// File loads whose rest arrives on the "AudioFileLoader" thread while the audio thread processes,
// the waveform view moves region markers and scans columns, and the message thread re-prepares,
// presses the transport and clears. Meant for the ThreadSanitizer build; elsewhere it checks that
// nothing crashes and that the output stays finite.
namespace
{
// 6.25 seconds at 48 kHz, well inside the 20 seconds the loopers are prepared for, so a finished
// load can be checked against this exact count.
constexpr int fileSamples = 300000;
constexpr int rounds = 6;

struct LoaderThreadTest : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File file;

    void SetUp() override
    {
        ASSERT_TRUE (folderHolder.getFile().createDirectory());
        file = folderHolder.getFile().getChildFile ("long.wav");
        ASSERT_TRUE (zu::test::writeWavFixture (file, 2, fileSamples));
    }

    // GoogleTest calls this even when an assertion in SetUp or the test has failed, so the folder
    // goes in those cases too.
    void TearDown() override { folderHolder.getFile().deleteRecursively(); }
};

// Runs the audio thread and the waveform view's thread around `messageThread`, then joins them.
template <typename Process, typename View, typename Message>
bool runConcurrently (Process&& process, View&& view, Message&& messageThread)
{
    // finite only ever turns from true to false, so a single bad sample in any block still shows
    // after the join.
    std::atomic<bool> running { true }, finite { true };
    std::thread audio ([&]
                       {
                           std::vector<float> left (64), right (64);
                           int n = 0;
                           while (running.load())
                           {
                               // Processing overwrites the buffers in place, so the input is
                               // written afresh for each block. Counting on from n keeps the sine
                               // continuous across blocks, with a period of about 126 samples.
                               for (int i = 0; i < 64; ++i)
                                   left[(size_t) i] = right[(size_t) i] = 0.1f * std::sin (0.05f * (float) (n + i));
                               n += 64;
                               process (left.data(), right.data(), 64);
                               for (int i = 0; i < 64; ++i)
                                   if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                                       finite = false;
                           } });
    std::thread waveformView ([&]
                              {
                                  for (int step = 0; running.load(); ++step)
                                  {
                                      view (step);
                                      std::this_thread::yield();
                                  } });
    // Runs on the calling thread. A failed ASSERT inside the lambda returns from the lambda only,
    // so the stop and the joins below still happen; destroying a thread that is still joinable
    // would end the process.
    messageThread();
    running = false;
    audio.join();
    waveformView.join();
    return finite.load();
}

// Goes back to 0 after the 1, so that the next press of the same parameter is a change again.
void press (zu::test::TestParameters& params, const char* id)
{
    params.set (id, 1.0f);
    params.set (id, 0.0f);
}
} // namespace

TEST_F (LoaderThreadTest, LooperLoadRunsWhilePrepareMarkersAndProcessRunThreaded)
{
    zu::test::TestParameters params;
    zu::dsp::Looper looper;
    looper.prepare (48000.0, 20.0);
    looper.attach (&params.tree);

    const bool finite = runConcurrently (
        [&] (float* l, float* r, int n)
        { looper.processStereo (l, r, n); },
        [&] (int step)
        {
            // The view writes the markers directly, as the panel does, and rescans its columns.
            looper.waveformDirty = true;
            // Start runs through 0, 0.1, 0.2, 0.3 and end through 0.6 to 0.9. The audio thread may
            // see a new start with an old end, but even the tightest mix, 0.3 with 0.6, keeps
            // start below end.
            looper.loopStart = 0.1f * (float) (step % 4);
            looper.loopEnd = 0.6f + 0.1f * (float) (step % 4);
            looper.computeWaveformDisplay (128);
            (void) looper.getPositionProportion();
            (void) looper.fileLoader.getProgress();
        },
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                ASSERT_TRUE (looper.loadFile (file));
                press (params, "looperPlay");
                juce::Thread::sleep (3);
                // Rounds 1 and 5 go to 44.1 kHz and round 3 back to 48 kHz, so each of these calls
                // really changes the rate. Even rounds leave the load running into the next
                // loadFile.
                if (round % 2 == 1)
                    looper.prepare (round % 4 == 1 ? 44100.0 : 48000.0, 20.0); // stops the load at once
                press (params, "looperReverse");
                press (params, "looperRecord");
                juce::Thread::sleep (2);
                press (params, "looperRecord");
            }
            // No prepare follows this load, so it can finish, and the length checks after the join
            // depend on that. The other two threads keep running during the wait.
            ASSERT_TRUE (looper.loadFile (file));
            press (params, "looperPlay");
            ASSERT_TRUE (zu::test::waitFor ([&]
                                            { return looper.fileLoader.isFullyLoaded(); },
                                            60000));
        });
    EXPECT_TRUE (finite);
    EXPECT_EQ (looper.recordedLength.load(), fileSamples);
    EXPECT_EQ (looper.fileLoader.loadedSamples.load(), fileSamples);
}

TEST_F (LoaderThreadTest, AdvancedLooperSlotLoadRunsWhilePrepareMarkersAndProcessRunThreaded)
{
    zu::test::TestParameters params;
    zu::dsp::AdvancedLooper looper;
    // The block size matches the 64 samples runConcurrently passes to each process call.
    looper.prepare (48000.0, 20.0, 64);
    looper.attach (&params.tree);

    const bool finite = runConcurrently (
        [&] (float* l, float* r, int n)
        { looper.processStereo (l, r, n); },
        [&] (int step)
        {
            // Slot 0 gets the even steps, with starts of 0 and 0.2, and slot 1 the odd ones, with
            // 0.1 and 0.3. The view thus visits both the slot being loaded and the other one.
            const int index = step % 2;
            auto& slot = looper.getSlot (index);
            slot.waveformDirty = true;
            slot.loopStart = 0.1f * (float) (step % 4);
            slot.loopEnd = 0.6f + 0.1f * (float) (step % 4);
            looper.computeSlotWaveform (index, 128);
            (void) looper.getSlotPositionProportion (index);
            (void) looper.getSlotLoadProgress (index);
        },
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                ASSERT_TRUE (looper.loadFileIntoSlot (round % 2, file));
                looper.selectSlot (round % 2);
                press (params, "advLoopPlay");
                juce::Thread::sleep (3);
                // Over six rounds, 1 and 4 re-prepare at 44.1 and then 48 kHz, 2 and 5 clear the
                // slot just loaded (slot 0, then slot 1), and 0 and 3 do neither.
                if (round % 3 == 1)
                    looper.prepare (round % 2 == 1 ? 44100.0 : 48000.0, 20.0, 64);
                if (round % 3 == 2)
                    looper.clearSlot (round % 2);
                press (params, "advLoopRecord");
                juce::Thread::sleep (2);
                press (params, "advLoopRecord");
            }
            ASSERT_TRUE (looper.loadFileIntoSlot (0, file));
            ASSERT_TRUE (zu::test::waitFor ([&]
                                            { return looper.getSlot (0).loadedSamples.load() == fileSamples; },
                                            60000));
        });
    EXPECT_TRUE (finite);
    EXPECT_EQ (looper.getSlot (0).recordedLength.load(), fileSamples);
    EXPECT_EQ (looper.getSlot (0).loadedSamples.load(), fileSamples);
}

// A waveform view that scans on a thread of its own while each new load of a long file replaces
// the loop an earlier scan began on: no scan reads samples that the new load's thread is writing,
// and once the last load is in, the columns show the file as a looper that loaded it alone does.
TEST_F (LoaderThreadTest, WaveformScansWhileNewLoadsReplaceTheLoopThreaded)
{
    // The reference and both cases must use the same count, or their column vectors could not be
    // compared element by element.
    constexpr int columns = 512;
    zu::dsp::Looper looper, reference;
    zu::dsp::AdvancedLooper advanced;
    for (auto* l : { &looper, &reference })
        l->prepare (48000.0, 20.0);
    advanced.prepare (48000.0, 20.0, 64);

    // The reference is scanned once, after its load is complete and with no other thread on it, so
    // its columns cover the whole file.
    ASSERT_TRUE (reference.loadFile (file));
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return reference.fileLoader.isFullyLoaded(); },
                                    60000));
    reference.computeWaveformDisplay (columns);

    // Lets one test body drive both kinds of looper. The minima and maxima calls return copies of
    // the vectors, which a running scan could be changing, so they are made only after the view
    // thread is joined.
    struct Case
    {
        const char* name;
        std::function<bool()> load;
        std::function<int()> loaded;
        std::function<void()> scan;
        std::function<std::vector<float>()> minima, maxima;
    };
    const Case cases[] {
        { "looper", [&]
          { return looper.loadFile (file); },
          [&]
          { return looper.fileLoader.loadedSamples.load(); },
          [&]
          { looper.computeWaveformDisplay (columns); },
          [&]
          { return looper.waveformMin; },
          [&]
          { return looper.waveformMax; } },
        { "advanced looper slot 2", [&]
          { return advanced.loadFileIntoSlot (1, file); },
          [&]
          { return advanced.getSlot (1).loadedSamples.load(); },
          [&]
          { advanced.computeSlotWaveform (1, columns); },
          [&]
          { return advanced.getSlot (1).waveformMin; },
          [&]
          { return advanced.getSlot (1).waveformMax; } },
    };

    for (const auto& c : cases)
    {
        std::atomic<bool> running { true };
        std::thread view ([&]
                          {
                              while (running.load())
                              {
                                  c.scan();
                                  std::this_thread::yield();
                              } });
        // The first load fills an empty loop; the three after it replace one that the view may be
        // scanning at that moment.
        for (int round = 0; round < 4; ++round)
        {
            // EXPECT rather than ASSERT, because returning from the test here would destroy the
            // view thread unjoined and end the process.
            EXPECT_TRUE (c.load()) << c.name;
            EXPECT_TRUE (zu::test::waitFor ([&]
                                            { return c.loaded() == fileSamples; },
                                            60000))
                << c.name;
        }
        running = false;
        view.join();

        // The thread's last scan may have begun before the final samples arrived. This one runs
        // alone over the complete file, so the comparison does not depend on timing.
        c.scan();
        EXPECT_EQ (c.minima(), reference.waveformMin) << c.name;
        EXPECT_EQ (c.maxima(), reference.waveformMax) << c.name;
    }
}

// Each owner goes while its loader thread is stalled inside a chunk (a starved core): the owner
// waits for the thread, which then reads no further slice, before the buffer it writes into and
// the callback it calls go. The plain loader's stall outlasts any time-out a stop could end in.
TEST_F (LoaderThreadTest, OwnersWaitForALoaderStalledInAChunkThreaded)
{
    // The owners have unrelated types. A shared_ptr<void> made from a typed one keeps the original
    // deleter, so resetting it still runs the right destructor.
    struct Case
    {
        const char* owner;
        int holdMs;
        std::function<std::shared_ptr<void> (const juce::File&)> startLoad;
    };
    const Case cases[] = {
        { "loader", 2100, [] (const juce::File& f)
          {
              struct Plain
              {
                  juce::AudioBuffer<float> audio;
                  zu::AudioFileLoader loader; // after the buffer it fills
              };
              auto plain = std::make_shared<Plain>();
              // Captures a raw pointer, since a shared_ptr held by the loader's own callback would
              // form a cycle and the reset would never destroy the object. The callback touches
              // the buffer, so it must not run once that is gone.
              plain->loader.onChunkLoaded = [p = plain.get()]
              { p->audio.setSample (0, 0, 0.0f); };
              EXPECT_TRUE (plain->loader.load (f, plain->audio, 0, 1000));
              return std::shared_ptr<void> (plain);
          } },
        { "looper", 150, [] (const juce::File& f)
          {
              auto looper = std::make_shared<zu::dsp::Looper>();
              looper->prepare (48000.0, 20.0);
              EXPECT_TRUE (looper->loadFile (f));
              return std::shared_ptr<void> (looper);
          } },
        { "advanced looper", 150, [] (const juce::File& f)
          {
              auto looper = std::make_shared<zu::dsp::AdvancedLooper>();
              looper->prepare (48000.0, 20.0, 64);
              EXPECT_TRUE (looper->loadFileIntoSlot (1, f));
              return std::shared_ptr<void> (looper);
          } },
        { "test player", 150, [] (const juce::File& f)
          {
              auto player = std::make_shared<zu::TestAudioPlayer>();
              player->prepare (48000.0, 64, 20.0);
              EXPECT_TRUE (player->loadFile (f));
              return std::shared_ptr<void> (player);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.owner);
        // Set up before the load starts, so that the hold is in place when the loader thread
        // begins its work.
        const zu::test::WorkerPause pause ("AudioFileLoader", c.holdMs);
        auto owner = c.startLoad (file);
        // This is the only reference left once startLoad has returned, so the reset runs the
        // owner's destructor right here.
        pause.destroyWhileHeld ([&]
                                { owner.reset(); });
    }
}
