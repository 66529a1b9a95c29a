/*
 * Drives the whole processor as a host would and checks what hosts, threads and the editor see of
 * it. The first tests cover layouts, latency, settings, the scope and the editor's life; the later
 * ones cover fades, slot switches and input learning, which wait for the audio thread but must
 * finish on the message thread when no blocks run. Blocks are fed by hand, pumpMessages runs the
 * queued message-thread work, and letTheAudioStop lets the clock count the audio as stopped. The
 * order of these three calls decides which thread completes the work. The settings store is shared
 * by the whole process, so a test that changes it affects later ones.
 */
#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "support/AudioClock.h"
#include "support/GoldenLayout.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

#include <optional>
#include <thread>

using juce::AudioChannelSet;

namespace
{
// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (AudioChannelSet in, AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// How a host that processes no audio got there, for the work that waits for the audio thread.
enum class HostAudio
{
    // Uses the plain processor without a driver, so no block ever runs.
    neverPrepared,
    stopped,
    // The request comes while the audio runs; one short block follows and then the blocks end.
    stopsDuringTheFade,
    // The request comes while the audio stands, and blocks run again before messages are pumped.
    resumesBeforeTheMessageThreadRuns
};

// A processor that a host either never prepared or drives block by block.
struct ProcessorWithOrWithoutAudio
{
    // Fills exactly one of the two optionals and binds the reference to the processor inside it,
    // so tests can use processor without knowing which kind they hold.
    explicit ProcessorWithOrWithoutAudio (bool prepared)
        : processor (prepared ? driver.emplace().processor : plain.emplace()) {}

    // Both optionals must be declared before the reference. Members are initialised in declaration
    // order, and the constructor emplaces into one of these while it binds processor. An empty
    // driver tells a test that there is no audio.
    std::optional<zu::test::ProcessorDriver> driver;
    std::optional<ZuEffectAudioProcessor> plain;
    ZuEffectAudioProcessor& processor;
};
} // namespace

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    ZuEffectAudioProcessor p;
    struct Case
    {
        AudioChannelSet in, out;
        bool accepted;
    };
    // Equal sets on both sides are not enough: three channels to three and disabled to disabled
    // are refused as well.
    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, HostFacingBasics)
{
    // createPluginFilter is the entry point that JUCE's plugin wrappers call; the caller owns the
    // result.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<ZuEffectAudioProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "velmoric2");
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 3.0);
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_TRUE (p->hasEditor());
    // Counts the rows of the layout table, so adding a parameter means extending the table, not
    // this test.
    EXPECT_EQ (p->getParameters().size(), zu::test::goldenLayoutSize (VELMORIC2_TEST_DATA_DIR "/parameterLayout.tsv"));
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
}

TEST (Processor, ReportsTheSumOfAmplifierAndPitchShifterLatencies)
{
    zu::test::ProcessorDriver d;
    const auto& chain = d.processor.effectChain;
    // The two stages run in series and the host takes a single figure, so their delays add up.
    EXPECT_EQ (d.processor.getLatencySamples(),
               chain.amplifier.getLatencySamples() + chain.pitchShifter.getLatencySamples());

    // Factor 0 means 1x, where the amplifier adds no oversampling delay and the shifter's share is
    // all that remains.
    d.processor.setOversamplingFactor (0);
    EXPECT_EQ (d.processor.getLatencySamples(), chain.pitchShifter.getLatencySamples());
}

TEST (Processor, PitchShifterLatencyChangesReachTheHostFromAnyThreadThreaded)
{
    zu::test::ProcessorDriver d (2, 44100.0, 512);
    // Set on the test's own thread: the new sum is expected at once, without pumping messages.
    d.set ("psAlgorithm", 0.0f);
    d.set ("psEnabled", 1.0f);
    // Kept from before the change, because the host's figure must still contain it after the
    // shifter has been switched off on the other thread.
    const auto shifterLatency = d.processor.effectChain.pitchShifter.getLatencySamples();
    EXPECT_GT (shifterLatency, 0);
    EXPECT_EQ (d.processor.getLatencySamples(), d.processor.effectChain.amplifier.getLatencySamples() + shifterLatency);

    // Host automation on the audio thread: reported only once the message thread runs.
    std::thread audio ([&]
                       { d.set ("psEnabled", 0.0f); });
    // Joined before the checks, so what they see is the state the other thread left behind and not
    // a race with it.
    audio.join();
    EXPECT_EQ (d.processor.getLatencySamples(), d.processor.effectChain.amplifier.getLatencySamples() + shifterLatency);
    d.processor.handleUpdateNowIfNeeded(); // what the message thread's poll runs
    EXPECT_EQ (d.processor.getLatencySamples(), d.processor.effectChain.amplifier.getLatencySamples());
}

TEST (Processor, TwoInstancesAreIndependent)
{
    zu::test::ProcessorDriver a, b;
    a.set ("outputGain", -12.0f);
    EXPECT_FLOAT_EQ (b.processor.parameters.getRawParameterValue ("outputGain")->load(), 0.0f);
    // Checks the holders by address and then the engines they point to, since two separate holders
    // could still share one engine.
    EXPECT_NE (&a.processor.getModulationEngineReference(), &b.processor.getModulationEngineReference());
    EXPECT_NE (a.processor.getModulationEngineReference().load(), b.processor.getModulationEngineReference().load());
}

TEST (Processor, BandCountChoiceSetsTheGraphicEqBands)
{
    zu::test::ProcessorDriver d;
    // The parameter carries a choice index, not a band count: index 2 selects 31 bands.
    const int expected[] = { 10, 15, 31, 61, 121 };
    for (int index = 0; index < 5; ++index)
    {
        d.set ("geq1Bands", (float) index);
        EXPECT_EQ (d.processor.effectChain.graphicEq1.getNumBands(), expected[index]);
    }
    // The first equaliser was left at index 4, so its 121 bands must survive a change to the
    // second.
    d.set ("geq2Bands", 0.0f);
    EXPECT_EQ (d.processor.effectChain.graphicEq2.getNumBands(), 10);
    EXPECT_EQ (d.processor.effectChain.graphicEq1.getNumBands(), 121);
}

TEST (Processor, LooperModeIsClampedAndCallsBackOnlyOnChange)
{
    ZuEffectAudioProcessor p;
    auto& settings = zu::SettingsManager::getInstance();
    // The store lives as long as the program, and earlier cases in the same run may have changed it.
    settings.storeLooperMode (1);
    int looperCalls = 0, changeCalls = 0;
    // Both callbacks capture local counters by reference, so they must be cleared before this test
    // returns; the store outlives it.
    settings.onLooperModeChanged = [&] (int)
    { ++looperCalls; };
    settings.onSettingsChanged = [&]
    { ++changeCalls; };

    // 5 is clamped to 1, which the store already holds, so neither callback may fire.
    p.setLooperMode (5);
    EXPECT_EQ (p.looperMode, 1);
    EXPECT_EQ (looperCalls + changeCalls, 0) << "the store already held 1";

    p.setLooperMode (0);
    EXPECT_EQ (settings.getLooperMode(), 0);
    EXPECT_EQ (looperCalls, 1);
    EXPECT_EQ (changeCalls, 1);

    // Leaves the store at 1 for later tests.
    p.setLooperMode (1);
    settings.onLooperModeChanged = nullptr;
    settings.onSettingsChanged = nullptr;
}

// A dropped request is not queued: its action must not run even after the first fade has finished.
TEST (Processor, SecondTransitionRequestWhileOneRunsIsDropped)
{
    zu::test::ProcessorDriver d (2, 48000.0, 512);
    int first = 0, second = 0;
    d.processor.runWithTransitionFade ([&]
                                       { ++first; });
    d.processor.runWithTransitionFade ([&]
                                       { ++second; });
    // The action runs from the message queue between the fade-out and the fade-in, so each block
    // is followed by a pump. Eight blocks of 512 samples, about 85 ms at 48 kHz, carry the
    // transition to its end.
    for (int block = 0; block < 8; ++block)
    {
        d.process (512, zu::test::constant);
        zu::test::pumpMessages();
    }
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    EXPECT_TRUE (d.processor.chainEntryFade.isIdle());
    EXPECT_TRUE (d.processor.chainExitFade.isIdle());
}

TEST (Processor, ScopeReturnsTheNewestSamplesOldestFirst)
{
    zu::test::ProcessorDriver d (1, 48000.0, 64);
    // At 1x the amplifier's bypass carries no oversampling latency, so samples line up.
    d.processor.setOversamplingFactor (0);
    // Writes samples 0 to 9 as 0.00 to 0.09, in a block shorter than the prepared 64.
    d.process (10, [] (int, int64_t i)
               { return 0.01f * (float) i; });
    float left[4], right[4];
    d.processor.readScopeSamples (left, right, 4);
    for (int i = 0; i < 4; ++i)
    {
        // The newest four of ten samples are numbers 6 to 9, so left[0] is 0.06 and left[3] is
        // 0.09.
        EXPECT_FLOAT_EQ (left[i], 0.01f * (float) (6 + i));
        EXPECT_FLOAT_EQ (right[i], left[i]) << "mono shows on both scope channels";
    }
}

TEST (Processor, ClosingTheEditorEndsLearningAndTheTunerMute)
{
    zu::test::ProcessorDriver d;
    std::unique_ptr<juce::AudioProcessorEditor> editor (d.processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1400);
    EXPECT_EQ (editor->getHeight(), 930);

    // Three things are left open on purpose when the editor goes: learning, the tuner mute and a
    // transition whose action is still waiting.
    d.processor.startInputCalibration();
    d.processor.tunerActive = true;
    int pendingActions = 0;
    d.processor.runWithTransitionFade ([&]
                                       { ++pendingActions; });
    d.process (512, zu::test::constant); // fades out far enough to queue the action
    editor.reset();

    EXPECT_FALSE (d.processor.inputCalibration.active.load());
    EXPECT_FALSE (d.processor.tunerActive.load());
    // Pumped only after the editor is gone, so an action still in the queue would run here and be
    // counted.
    zu::test::pumpMessages();
    EXPECT_EQ (pendingActions, 0) << "an action queued by a closed editor must not run";

    // Gives the interrupted transition time to fade back in. The last sample is checked, since
    // earlier ones may still belong to the fade.
    for (int i = 0; i < 6; ++i)
    {
        d.process (512, zu::test::constant);
        zu::test::pumpMessages();
    }
    EXPECT_NEAR (d.buffer.getSample (0, 511), 0.5f, 1.0e-6f) << "the output is no longer muted";
}

TEST (Processor, StateRestoredOnTheMessageThreadRefreshesTheEditorHeaderThreaded)
{
    zu::test::ProcessorDriver d;
    std::unique_ptr<juce::AudioProcessorEditor> editor (d.processor.createEditorIfNeeded());
    auto* main = dynamic_cast<ZuEffectAudioProcessorEditor*> (editor.get());
    ASSERT_NE (main, nullptr);

    juce::MemoryBlock state;
    d.processor.getStateInformation (state);
    d.processor.setStateInformation (state.getData(), (int) state.getSize());
    // On the message thread the refresh happens inside setStateInformation, so the count rises
    // without a pump.
    EXPECT_EQ (main->getHeaderRefreshCount(), 1);

    // From another thread the refresh is posted, never run there.
    std::thread host ([&]
                      { d.processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    EXPECT_EQ (main->getHeaderRefreshCount(), 1);
    // Runs the posted update right away; the count of 2 shows that it was pending and ran once.
    d.processor.handleUpdateNowIfNeeded();
    EXPECT_EQ (main->getHeaderRefreshCount(), 2);
}

// With no audio device, or a host that stops calling processBlock while its transport stands, the
// work that waits for the audio thread completes on the message thread.
TEST (Processor, WorkThatWaitsForTheAudioCompletesWhenNoBlocksRun)
{
    const auto waitPastTheAudio = zu::test::letTheAudioStop;
    for (const auto audio : { HostAudio::neverPrepared, HostAudio::stopped, HostAudio::stopsDuringTheFade })
    {
        SCOPED_TRACE ((int) audio);
        ProcessorWithOrWithoutAudio setup (audio != HostAudio::neverPrepared);
        auto& driver = setup.driver;
        auto& p = setup.processor;
        // Takes each kind of host to the point where no audio runs and then pumps once. For
        // stopsDuringTheFade the single 64-sample block starts the fade and leaves it unfinished;
        // a host that was never prepared has no audio to wait for.
        const auto runUntilStopped = [&]
        {
            if (audio == HostAudio::stopsDuringTheFade)
                driver->process (64, zu::test::constant);
            if (audio != HostAudio::neverPrepared)
                waitPastTheAudio();
            zu::test::pumpMessages();
        };
        if (driver)
            driver->process (512, zu::test::constant);
        // Only this host stops before the request is made. With stopsDuringTheFade the audio still
        // counts as running at that moment, so the request begins as an ordinary fade.
        if (audio == HostAudio::stopped)
            waitPastTheAudio();

        int actions = 0;
        p.runWithTransitionFade ([&]
                                 { ++actions; });
        runUntilStopped();
        EXPECT_EQ (actions, 1) << "global randomise and reset";
        // Needs no further wait, because the audio still counts as stopped. It would be dropped if
        // the first transition had not left its fades idle.
        p.runWithTransitionFade ([&]
                                 { ++actions; });
        zu::test::pumpMessages();
        EXPECT_EQ (actions, 2) << "and the next one after it";

        // A switch asked for while no audio runs.
        if (driver)
        {
            // Runs one block and stops again, so the slot switch starts from audio that has just
            // ended and not from the earlier stop.
            driver->process (512, zu::test::constant);
            waitPastTheAudio();
        }
        p.slotManager.requestSlot (3);
        zu::test::pumpMessages();
        EXPECT_EQ (p.slotManager.getCurrentSlot(), 3) << "slot switch";
        // -1 means that no switch is waiting.
        EXPECT_EQ (p.slotManager.getPendingSlot(), -1);
        p.slotManager.requestSlot (1);
        zu::test::pumpMessages();
        EXPECT_EQ (p.slotManager.getCurrentSlot(), 1) << "and the next one after it";
        // Slots count from 0, so slot 1 belongs to selectSlotB, and its parameter has to follow
        // the switch.
        EXPECT_FLOAT_EQ (p.parameters.getParameter ("selectSlotB")->getValue(), 1.0f);

        p.startInputCalibration();
        // Moves the start back by the whole learning time in milliseconds, so the time is up
        // without a real wait.
        p.calibrationStartMs -= (juce::uint32) (zu::core::InputCalibration::learningSeconds * 1000.0);
        p.endInputCalibrationWithoutAudio();
        EXPECT_TRUE (p.inputCalibration.done.load()) << "input learning ends when its time is up";
    }
}

// A host may stop processing in the middle of a slot switch it started: the message thread then
// finishes the switch, and the audio, when it comes back, fades in from silence. An audio thread
// that resumes before the message thread looks keeps the switch and finishes it itself.
TEST (Processor, SlotSwitchTheAudioLeavesHalfDoneCompletesWithoutItThreaded)
{
    struct Case
    {
        const char* stage;
        int blocksBeforeTheStop; // of 64 samples: four fade out, the sixth posts the recall
        bool resumesBeforeTheMessageThreadLooks;
    };
    // Two blocks stop inside the fade-out, four at its end with the recall not yet posted, and
    // nine after the sixth block's recall has run. The last two cases repeat the unrecalled stages
    // with audio that comes back first.
    const Case cases[] = {
        { "fading out", 2, false },
        { "muted before the recall", 4, false },
        { "fading in after the recall", 9, false },
        { "fading out", 2, true },
        { "muted before the recall", 4, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stage) + (c.resumesBeforeTheMessageThreadLooks ? ", resumes" : ", stays stopped"));
        zu::test::ProcessorDriver d (2, 48000.0, 64);
        auto& slots = d.processor.slotManager;
        // Returns one peak per block. The pump after each block lets a recall posted by that block
        // run before the next one.
        const auto peaksOfBlocks = [&d] (int count)
        {
            std::vector<float> peaks;
            for (int b = 0; b < count; ++b)
            {
                peaks.push_back (d.process (64, zu::test::constant).getMagnitude (0, 64));
                zu::test::pumpMessages();
            }
            return peaks;
        };
        const auto threshold = [&d]
        { return d.processor.parameters.getRawParameterValue ("compThreshold")->load(); };
        // The steady level before a switch, which the later peaks are measured against.
        const auto level = peaksOfBlocks (1).back();
        // Marks slot 0 with a value that shows later whether its settings were stored and
        // recalled.
        d.set ("compThreshold", -30.0f);

        slots.requestSlot (3);
        peaksOfBlocks (c.blocksBeforeTheStop);
        // The recall has already run only in the nine-block case; with two or four blocks slot 3
        // is still pending.
        const auto recalledBeforeTheStop = c.blocksBeforeTheStop > 6;
        ASSERT_EQ (slots.getPendingSlot(), recalledBeforeTheStop ? -1 : 3);
        zu::test::letTheAudioStop();

        auto expectedSlot = 3;
        if (c.resumesBeforeTheMessageThreadLooks)
        {
            // One block before the pump makes the audio count as running again, so the message
            // thread must keep its hands off. Otherwise both threads would finish the same switch.
            d.process (64, zu::test::constant);
            zu::test::pumpMessages();
            EXPECT_EQ (slots.getPendingSlot(), 3) << "the switch is left to the audio that came back";
        }
        else
        {
            zu::test::pumpMessages();
            EXPECT_EQ (slots.getCurrentSlot(), 3);
            EXPECT_EQ (slots.getPendingSlot(), -1);
            // The reverb keeps an active slot of its own, which must move together with the slot
            // manager's.
            EXPECT_EQ (d.processor.effectChain.reverb.getActiveSlot(), 3);
            EXPECT_FLOAT_EQ (d.processor.parameters.getParameter ("selectSlotD")->getValue(), 1.0f);
            EXPECT_NE (threshold(), -30.0f) << "slot D starts from the defaults";

            // The audio is still stopped, so a single pump has to complete this switch too.
            slots.requestSlot (1);
            zu::test::pumpMessages();
            EXPECT_EQ (slots.getCurrentSlot(), 1) << "and the next switch while the audio still stands";
            expectedSlot = 1;
        }

        // The audio comes back here, and ten blocks leave room for the rest of a fade-out, the
        // recall and the fade-in.
        const auto peaks = peaksOfBlocks (10);
        EXPECT_EQ (slots.getCurrentSlot(), expectedSlot);
        EXPECT_EQ (slots.getPendingSlot(), -1);
        // A fade-out the audio came back to ends first, on the output side as well.
        const auto firstSilent = std::find (peaks.begin(), peaks.end(), 0.0f);
        ASSERT_NE (firstSilent, peaks.end()) << "silent while the new slot comes in";
        // Searched from the silent block onward, so the tail of a resumed fade-out is not taken
        // for the fade-in.
        const auto firstHeard = std::find_if (firstSilent, peaks.end(), [] (float peak)
                                              { return peak > 0.0f; });
        ASSERT_NE (firstHeard, peaks.end());
        EXPECT_LT (*firstHeard, 0.5f * level) << "and fades in from silence";
        EXPECT_NEAR (peaks.back(), level, 1.0e-4f) << "faded back in";

        // The fade's state machine is whole again: a switch with the audio running fades as always.
        slots.requestSlot (0);
        const auto again = peaksOfBlocks (12);
        EXPECT_EQ (slots.getCurrentSlot(), 0);
        // Four blocks fade out and the output then stays muted for the recall, so the sixth block,
        // index 5, is fully silent.
        EXPECT_EQ (again[5], 0.0f);
        EXPECT_NEAR (again.back(), level, 1.0e-4f);
        EXPECT_FLOAT_EQ (threshold(), -30.0f) << "slot A was stored when the first switch began";
    }
}

// A host sets the slot parameters from threads of its own (its UI or automation thread), also while
// its transport stands and no blocks run: the message thread then makes the switch.
TEST (Processor, SlotSwitchAskedOnAHostThreadCompletesWhenNoBlocksRunThreaded)
{
    // The third host comes back to life before any message runs, so there the audio thread has to
    // carry the switch through with a fade.
    for (const auto audio : { HostAudio::neverPrepared, HostAudio::stopped, HostAudio::resumesBeforeTheMessageThreadRuns })
    {
        SCOPED_TRACE ((int) audio);
        ProcessorWithOrWithoutAudio setup (audio != HostAudio::neverPrepared);
        auto& driver = setup.driver;
        auto& p = setup.processor;
        if (driver)
        {
            driver->process (512, zu::test::constant);
            zu::test::letTheAudioStop();
        }

        // Joined at once: the call comes from a foreign thread, but the requests keep a fixed
        // order and never overlap the test's own calls.
        const auto onAHostThread = [] (std::function<void()> call)
        {
            std::thread host (std::move (call));
            host.join();
        };
        const auto setFromTheHost = [&] (const char* id, float value)
        {
            onAHostThread ([&p, id, value]
                           { p.parameters.getParameter (id)->setValueNotifyingHost (value); });
        };
        bool silentBlock = false;
        // With the audio stopped, a single pump must be enough. With the audio resumed, thirty
        // blocks, each followed by a pump, give the fade room to finish.
        const auto letTheMessageThreadRun = [&]
        {
            for (int i = 0; i < (audio == HostAudio::resumesBeforeTheMessageThreadRuns ? 30 : 1); ++i)
            {
                if (audio == HostAudio::resumesBeforeTheMessageThreadRuns)
                {
                    const auto& out = driver->process (512, zu::test::constant);
                    // Remembers whether a block was fully silent, which happens only when the
                    // switch faded.
                    silentBlock = silentBlock || out.getMagnitude (0, 512) == 0.0f;
                }
                zu::test::pumpMessages();
            }
        };

        auto& threshold = *p.parameters.getParameter ("compThreshold");
        // A normalised marker for slot 0, set before leaving it and expected again on return.
        threshold.setValueNotifyingHost (0.2f);
        setFromTheHost ("selectSlotC", 1.0f);
        // Slot 2 is already waiting from selectSlotC, so this request for slot 4 must change
        // nothing.
        onAHostThread ([&p]
                       { p.slotManager.requestSlot (4); });
        EXPECT_EQ (p.slotManager.getPendingSlot(), 2) << "a second request while the first waits is dropped";
        letTheMessageThreadRun();
        EXPECT_EQ (p.slotManager.getCurrentSlot(), 2);
        EXPECT_EQ (p.slotManager.getPendingSlot(), -1);
        EXPECT_EQ (silentBlock, audio == HostAudio::resumesBeforeTheMessageThreadRuns) << "faded only when the audio runs";
        EXPECT_NE (threshold.getValue(), 0.2f) << "slot C starts from the defaults";

        // One step back from slot 2 leads to slot 1.
        setFromTheHost ("snapshotSlotPrev", 1.0f);
        letTheMessageThreadRun();
        EXPECT_EQ (p.slotManager.getCurrentSlot(), 1) << "and the next one after it";
        onAHostThread ([&p]
                       { p.slotManager.requestSlot (0); });
        letTheMessageThreadRun();
        EXPECT_EQ (p.slotManager.getCurrentSlot(), 0);
        EXPECT_FLOAT_EQ (threshold.getValue(), 0.2f) << "slot A was stored before the first switch";
        // The six select parameters act as a radio group: just the current slot's reads 1.
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_EQ (p.parameters.getParameter (zu::core::SlotManager::getSelectParameterID (slot))->getValue(), slot == 0 ? 1.0f : 0.0f) << slot;
    }
}

namespace
{
// A host's play head that, asked for the position inside a block, runs what a test gives it there:
// the message thread's work at a moment when a block is surely running.
struct PlayHeadInsideTheBlock : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // The function is taken out before it runs, so it runs once and a further position query
        // inside it cannot start it again.
        if (auto run = std::exchange (insideTheBlock, nullptr))
            run();
        return {};
    }

    // Mutable because getPosition is const. It is empty after use, which tells the test that the
    // block really asked for the position.
    mutable std::function<void()> insideTheBlock;
};
} // namespace

// A host block may last longer than the clock's stop time (8192 samples at 48 kHz are 171 ms), so the
// clock may count the audio as stopped while a block runs. The message thread's work without audio
// must then wait: nothing it changes may be what that block is using.
TEST (Processor, WorkWithoutAudioWaitsForABlockThatRunsPastTheStopTimeThreaded)
{
    struct Case
    {
        const char* work;
        // Before the block: sets the work up. Inside it: asks for the work as the clock tells
        // that no audio runs, and returns whether the work was done there.
        std::function<void (ZuEffectAudioProcessor&)> before;
        std::function<bool (ZuEffectAudioProcessor&, int& actions)> inside;
        // After the block, with the audio stopped for real: whether the work is done.
        std::function<bool (ZuEffectAudioProcessor&, int actions)> doneWithoutAudio;
    };
    // The manager, the reverb and the delay must all have reached slot 3 for the switch to count
    // as done.
    const auto slotSwitched = [] (ZuEffectAudioProcessor& p, int)
    { return p.slotManager.getCurrentSlot() == 3 && p.effectChain.reverb.getActiveSlot() == 3 && p.effectChain.delay.getActiveSlot() == 3; };
    // The opposite measure: if even one of the three has left slot 0, work was done inside the
    // block.
    const auto switchedInside = [] (ZuEffectAudioProcessor& p)
    { return p.effectChain.reverb.getActiveSlot() != 0 || p.effectChain.delay.getActiveSlot() != 0 || p.slotManager.getCurrentSlot() != 0; };
    // Exactly one run: the request made inside the block is kept for later, neither lost nor
    // repeated.
    const auto actionRan = [] (ZuEffectAudioProcessor&, int actions)
    { return actions == 1; };
    // Builds the case for work that starts through a fade. It has no set-up step, because the
    // request itself is made inside the block. The start function is captured by copy, since the
    // Case outlives this call.
    const auto fadeCase = [&] (const char* work, std::function<void (ZuEffectAudioProcessor&, std::function<void()>)> start)
    {
        return Case { work, nullptr, [start] (ZuEffectAudioProcessor& p, int& actions)
                      {
                          start (p, [&actions]
                                 { ++actions; });
                          return actions > 0;
                      },
                      actionRan };
    };
    const Case cases[] = {
        { "slot switch asked on the message thread", nullptr, [&] (ZuEffectAudioProcessor& p, int&)
          {
              p.slotManager.requestSlot (3);
              return switchedInside (p);
          },
          slotSwitched },
        { "slot switch a host thread handed over", [] (ZuEffectAudioProcessor& p)
          {
              // The audio counts as stopped when the host thread asks, so the request is handed to
              // the message thread.
              zu::test::letTheAudioStop();
              std::thread host ([&p] { p.slotManager.requestSlot (3); });
              host.join(); },
          [&] (ZuEffectAudioProcessor& p, int&)
          {
              // Runs the pending message-thread update directly, at a point where the queue cannot
              // be pumped by the test body.
              p.slotManager.handleUpdateNowIfNeeded();
              return switchedInside (p);
          },
          slotSwitched },
        { "slot switch the audio left muted before its recall", [] (ZuEffectAudioProcessor& p)
          { p.slotManager.requestSlot (3); },
          [&] (ZuEffectAudioProcessor& p, int&)
          {
              p.slotManager.handleUpdateNowIfNeeded();
              return switchedInside (p);
          },
          slotSwitched },
        fadeCase ("global randomise and reset", [] (ZuEffectAudioProcessor& p, std::function<void()> action)
                  { p.runWithTransitionFade (std::move (action)); }),
        fadeCase ("the tone stage's transition", [] (ZuEffectAudioProcessor& p, std::function<void()> action)
                  { p.runWithChainTransition (std::move (action)); }),
        fadeCase ("the amplifier panel's fade", [] (ZuEffectAudioProcessor& p, std::function<void()> action)
                  { p.effectChain.amplifier.transitionFade.start (std::move (action)); }),
        fadeCase ("the cabinet panel's fade", [] (ZuEffectAudioProcessor& p, std::function<void()> action)
                  { p.effectChain.cabinet.transitionFade.start (std::move (action)); }),
        { "input learning whose time is up", [] (ZuEffectAudioProcessor& p)
          {
              p.startInputCalibration();
              p.calibrationStartMs -= (juce::uint32) (zu::core::InputCalibration::learningSeconds * 1000.0); },
          [] (ZuEffectAudioProcessor& p, int&)
          {
              p.endInputCalibrationWithoutAudio();
              return p.inputCalibration.done.load();
          },
          [] (ZuEffectAudioProcessor& p, int)
          {
              // Asks again, because the refused call inside the block left the learning open.
              p.endInputCalibrationWithoutAudio();
              return p.inputCalibration.done.load();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.work);
        zu::test::ProcessorDriver d (2, 48000.0, 512);
        auto& p = d.processor;
        PlayHeadInsideTheBlock playHead;
        p.setPlayHead (&playHead);
        d.process (512, zu::test::constant);
        if (c.before)
            c.before (p);
        // Carries the set-up forward by one block. For a slot switch already requested, 512
        // samples exceed the 4 * 64 = 256 that its fade-out takes at 48 kHz, so the output is
        // muted when the next block begins.
        d.process (512, zu::test::constant);

        int actions = 0;
        // Starts as true, so the test fails if the function inside the block never runs.
        bool doneInside = true;
        playHead.insideTheBlock = [&]
        {
            // The block runs on and on: for the clock the audio stopped.
            zu::test::letTheAudioStop();
            doneInside = c.inside (p, actions);
        };
        // The position is asked for during this call, so the function runs on this same thread
        // with the block half done. The moment is therefore fixed and does not depend on thread
        // timing.
        d.process (512, zu::test::constant);
        ASSERT_FALSE (playHead.insideTheBlock) << "the block asked for the position";
        EXPECT_FALSE (doneInside) << "the message thread did the work while a block ran";

        // When the audio really stops, the work completes on the message thread.
        zu::test::letTheAudioStop();
        zu::test::pumpMessages();
        EXPECT_TRUE (c.doneWithoutAudio (p, actions));
        // The play head is declared after the driver and so is destroyed first; the processor must
        // not keep a pointer to it.
        p.setPlayHead (nullptr);
    }
}
