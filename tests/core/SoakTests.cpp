/*
 * Runs one processor under load from three threads for a time set in the environment and checks
 * that resident memory levels off. An audio thread and a host thread work until the stop flag is
 * raised, while the test thread runs the message loop, changes modulation and samples memory about
 * every ten seconds. The threads share the processor and a few atomic counters. Both are joined
 * before the final measurement, and the test then checks for non-finite output, undo steps and
 * memory growth over the baseline.
 */
#include "StateTestSupport.h"
#include "support/MessagePump.h"
#include "support/ProcFields.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using zu::core::SlotManager;
using zu::test::PreparedProcessor;

namespace
{
// Off unless asked for: VELMORIC2_SOAK_SECONDS=600 is the full ten-minute soak.
double soakSeconds()
{
    // Text that is not a number gives 0 from atof, which skips the test just as an unset variable
    // does.
    const auto* text = std::getenv ("VELMORIC2_SOAK_SECONDS");
    return text != nullptr ? std::atof (text) : 0.0;
}

// Resident memory of this process in bytes, or -1 where /proc is not there to ask.
double residentBytes()
{
    return zu::test::procFieldBytes ("/proc/self/status", "VmRSS:");
}

// Serves both as the list of parameters automated in every block and as the targets that
// modulation is added to in turn.
constexpr const char* soakAutomated[] = { "compThreshold", "compRatio", "compAttack", "compRelease", "flangerMix", "flangerFeedback", "phaserMix", "wahPosition", "tremoloDepth", "peq1Freq0", "peq1Gain0", "ampLowSaturation", "ampWsMix", "outputGain", "flt1HPFFreq", "psSemitones" };

// A host session with the editor closed: the audio thread at real-time pace with new automation
// values every block and a slot switch every few seconds, a host thread saving and restoring the
// state every second, modulation added and removed, and the message thread running the store's
// timer and the posted updates. Resident memory after the first tenth of the run is the baseline.
TEST (Soak, ResidentMemoryStaysFlatThroughALongAutomatedSession)
{
    const auto seconds = soakSeconds();
    if (seconds <= 0.0)
        GTEST_SKIP() << "set VELMORIC2_SOAK_SECONDS (600 for the full soak)";
    if (residentBytes() < 0.0)
        GTEST_SKIP() << "needs /proc/self/status";

    PreparedProcessor p;
    auto& processor = p.processor;
    for (auto* id : { "compEnabled", "flangerEnabled", "tremoloEnabled", "ampEnabled", "flt1Enabled" })
        p.parameter (id).setValueNotifyingHost (1.0f);
    std::vector<juce::RangedAudioParameter*> automated;
    for (auto* id : soakAutomated)
        automated.push_back (&p.parameter (id));
    // Saved before the threads start, so the host thread has an unautomated state to go back to.
    const auto firstState = p.save();

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 }, blocks { 0 }, saves { 0 }, loads { 0 };
    std::atomic<size_t> stateBytes { firstState.getSize() };

    std::thread audio ([&]
                       {
                           constexpr int blockSize = 512;
                           const auto blockMs = 1000.0 * blockSize / 48000.0;
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::Random random (11);
                           auto next = juce::Time::getMillisecondCounterHiRes();
                           for (int block = 0; ! stop.load(); ++block)
                           {
                               for (auto* parameter : automated)
                                   parameter->setValueNotifyingHost (random.nextFloat());
                               // 300 blocks of 512 samples at 48 kHz last 3.2 seconds. The random
                               // slot may be the current one, in which case no switch follows.
                               if (block % 300 == 0)
                                   p.parameter (SlotManager::getSelectParameterID (random.nextInt (SlotManager::numSlots))).setValueNotifyingHost (1.0f);
                               nonFinite += zu::test::processNoiseBlock (processor, buffer, random);
                               ++blocks;
                               // The deadline moves on by a fixed step and not from the present
                               // time, so late wake-ups do not add up. When the thread has fallen
                               // behind, the wait is negative and blocks run without a pause until
                               // it has caught up.
                               next += blockMs;
                               const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                               if (wait > 0.0)
                                   std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
                           } });

    std::thread host ([&]
                      {
                          juce::MemoryBlock latest (firstState);
                          for (int i = 0; ! stop.load(); ++i)
                          {
                              juce::MemoryBlock block;
                              processor.getStateInformation (block);
                              stateBytes = block.getSize();
                              ++saves;
                              latest = block;
                              // Three loads out of four give back the state just saved; the fourth
                              // returns to the first state, so that large changes of state are
                              // exercised too.
                              const auto& restored = i % 4 == 3 ? firstState : latest;
                              processor.setStateInformation (restored.getData(), (int) restored.getSize());
                              ++loads;
                              // Splits the one-second pause into tenths so that the thread notices
                              // the stop flag within about 100 ms and join does not wait long.
                              for (int wait = 0; wait < 10 && ! stop.load(); ++wait)
                                  std::this_thread::sleep_for (std::chrono::milliseconds (100));
                          } });

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [&]
    { return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0; };
    double baseline = -1.0, highest = 0.0;
    std::vector<std::pair<double, double>> samples;
    for (int step = 0; elapsed() < seconds; ++step)
    {
        // Modulation comes and goes as a user's session would have it.
        if (step % 50 == 0)
            processor.modulationManager.setSettings (soakAutomated[(size_t) (step / 50) % std::size (soakAutomated)], zu::test::lfoSettings (step % 3));
        // Step / 50 is the same here as when the modulation was added 25 steps earlier, so the
        // same parameter is cleared: step 50 adds to entry 1 and step 75 removes it.
        if (step % 50 == 25)
            processor.modulationManager.removeModulation (soakAutomated[(size_t) (step / 50) % std::size (soakAutomated)]);
        zu::test::runMessageLoopFor (100.0);

        const auto now = elapsed();
        if (samples.empty() || now - samples.back().first >= 10.0)
        {
            const auto rss = residentBytes();
            samples.emplace_back (now, rss);
            // The baseline is the first sample taken after a tenth of the run, from about 60
            // seconds in a run of 600, so that memory claimed while warming up does not count as
            // growth.
            if (baseline < 0.0 && now >= 0.1 * seconds)
                baseline = rss;
            if (baseline >= 0.0)
                highest = std::max (highest, rss);
        }
    }
    // Both threads use the processor and locals of this function, so they have to end before any
    // of these are destroyed. The message loop then runs once more to handle updates they posted
    // last.
    stop.store (true);
    audio.join();
    host.join();
    zu::test::runMessageLoopFor (200.0);

    const auto final = residentBytes();
    highest = std::max (highest, final);
    // A run of 5 seconds, for instance, takes its only sample before the first tenth is over. The
    // final value then stands in as the baseline and the growth comes out as 0.
    if (baseline < 0.0)
        baseline = final;
    constexpr double mb = 1024.0 * 1024.0;
    std::printf ("soak: %.0f s, %d blocks, %d saves, %d loads, state %zu bytes, undo units %d\n",
                 elapsed(),
                 blocks.load(),
                 saves.load(),
                 loads.load(),
                 stateBytes.load(),
                 processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands());
    std::printf ("soak: resident at start %.1f MB, baseline %.1f MB, highest %.1f MB, final %.1f MB\n",
                 samples.front().second / mb,
                 baseline / mb,
                 highest / mb,
                 final / mb);
    for (const auto& [time, rss] : samples)
        std::printf ("soak: %6.0f s %7.1f MB\n", time, rss / mb);

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo()) << "nothing here is the user's edit";
    // Compares the highest sample and not the final one, so a rise that was given back before the
    // end still counts.
    EXPECT_LT ((highest - baseline) / mb, 4.0) << "resident memory grows";
}
} // namespace
