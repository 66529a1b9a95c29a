/*
 * Feeds blocks of ones to the slot manager's fade, so that each sample read back is the gain
 * applied to it. A request moves through fade-out, silence, a recall on the message thread and
 * fade-in. The test thread plays both audio and message thread: fadeBlock moves the fade along and
 * handleUpdateNowIfNeeded runs the posted recall, so neither alone completes a switch. The fixture
 * gives each test its own prepared processor, starting in slot 0 with the other slots empty. Later
 * tests cover what a slot stores, requests from another thread, restoring a whole set and a switch
 * heard through processBlock.
 */
#include "StateTestSupport.h"
#include "support/AllocationCounter.h"

#include <thread>

using zu::core::SlotManager;
using zu::test::PreparedProcessor;

namespace
{
// Runs one block of ones through both halves of the fade; returns the input side's samples and
// leaves the output side (both halves applied) in `output`.
std::vector<float> fadeBlock (SlotManager& slots, int n, std::vector<float>* output = nullptr)
{
    juce::AudioBuffer<float> buffer (2, n);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, n);
    slots.processFade (buffer, 2, n);
    // Copied here because applyFadeGain works in place on the same buffer. At a gain of 0.5 the
    // input copy reads 0.5 and the output 0.25, since both halves have then been applied.
    std::vector<float> input (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    slots.applyFadeGain (buffer, 2, n);
    if (output != nullptr)
        output->assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    return input;
}

// Compares exactly, without a tolerance, so a very quiet remainder of a fade counts as sound. An
// empty vector passes.
bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x)
                        { return x == 0.0f; });
}

class SlotManagerTest : public ::testing::Test
{
protected:
    SlotManager& slots() { return p.processor.slotManager; }

    // Drives a requested switch to its end: blocks until the recall is posted, the recall on
    // the message thread, then blocks until the fade-in is over.
    void completeSwitch (int block = 64)
    {
        // Every pass is one audio block followed by one turn of the message thread, since the
        // recall is posted from the block and clears the pending slot. The cap of 100 ends the
        // loop when a switch never finishes, so the test fails on its expectations instead of
        // hanging.
        for (int i = 0; i < 100 && slots().getPendingSlot() >= 0; ++i)
        {
            fadeBlock (slots(), block);
            slots().handleUpdateNowIfNeeded();
        }
        // The pending slot clears before the fade-in starts. At the default 64 samples these
        // blocks cover 1280 samples, more than the one silent block and the 256 samples of
        // fade-in, so the next request finds the manager idle.
        for (int i = 0; i < 20; ++i)
            fadeBlock (slots(), block);
    }

    void switchTo (int index)
    {
        slots().requestSlot (index);
        completeSwitch();
    }

    float selectValue (int index) { return p.parameter (SlotManager::getSelectParameterID (index)).getValue(); }

    // Takes the host's 0 to 1 range and notifies listeners, as a host's own change would, whereas
    // p.set is given values in the parameter's units.
    void setNormalised (const juce::String& id, float value) { p.parameter (id).setValueNotifyingHost (value); }

    PreparedProcessor p;
};

// The fade is 256 samples long whatever the block size: four blocks of 64, or the first half of
// one block of 512. The two cases cover a fade spread over blocks and one that ends inside a
// block.
TEST_F (SlotManagerTest, FadeFollowsTheBlockScheduleAtSmallAndLargeBlocks)
{
    struct Case
    {
        int block, fadeOutBlocks;
    };
    for (const auto c : { Case { 64, 4 }, Case { 512, 1 } })
    {
        SCOPED_TRACE (c.block);
        PreparedProcessor fresh;
        auto& slots = fresh.processor.slotManager;
        // A request for the current slot is refused, so the target has to be a different one.
        slots.requestSlot (slots.getCurrentSlot() == 0 ? 1 : 0);
        const auto target = slots.getPendingSlot();

        std::vector<float> gains, output;
        for (int b = 0; b < c.fadeOutBlocks; ++b)
        {
            const auto in = fadeBlock (slots, c.block, &output);
            gains.insert (gains.end(), in.begin(), in.end());
        }
        EXPECT_FLOAT_EQ (gains[0], 1.0f);
        // The fade-out follows a quarter cosine: sample i has the gain cos (i / 256 * pi / 2).
        // Sample 255 gives 0.0061 and sample 128 gives 0.7071, so the gain first reaches zero in
        // the sample after the fade.
        EXPECT_NEAR (gains[255], 0.0061f, 1.0e-4f);
        EXPECT_NEAR (gains[128], std::cos (0.5f * juce::MathConstants<float>::halfPi), 1.0e-6f);
        if (c.block == 512)
        {
            // The block in which the fade-out ends keeps the fade on the output side too: no cut.
            for (int i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ (output[(size_t) i], gains[(size_t) i] * gains[(size_t) i]) << i;
            EXPECT_TRUE (std::all_of (output.begin() + 256, output.end(), [] (float x)
                                      { return x == 0.0f; }));
        }

        // One full muted block, then the block that switches the reverb and delay instance and posts
        // the recall; the audio stays silent until the message thread has run it.
        auto& chain = fresh.processor.effectChain;
        // The reverb must still be on its old instance after this block. Changing instances any
        // earlier would happen before a whole block of silence had passed.
        EXPECT_TRUE (allZero (fadeBlock (slots, c.block)));
        EXPECT_EQ (chain.reverb.getActiveSlot(), 0);
        EXPECT_TRUE (allZero (fadeBlock (slots, c.block, &output)));
        EXPECT_TRUE (allZero (output));
        EXPECT_EQ (chain.reverb.getActiveSlot(), target);
        EXPECT_EQ (chain.delay.getActiveSlot(), target);
        // The instances have moved but the parameters have not, so the slot stays pending until
        // the recall has run.
        EXPECT_EQ (slots.getPendingSlot(), target);
        EXPECT_TRUE (allZero (fadeBlock (slots, c.block))) << "no recall yet: still silent";

        slots.handleUpdateNowIfNeeded();
        EXPECT_EQ (slots.getCurrentSlot(), target);
        EXPECT_EQ (slots.getPendingSlot(), -1);
        EXPECT_TRUE (allZero (fadeBlock (slots, c.block))) << "first block after the recall is silent";

        gains.clear();
        // Collects at least one block beyond the fade so that gains[256] exists: five blocks of 64
        // make 320 samples, two blocks of 512 make 1024.
        for (int b = 0; b * c.block < 256 + c.block; ++b)
        {
            const auto in = fadeBlock (slots, c.block);
            gains.insert (gains.end(), in.begin(), in.end());
        }
        EXPECT_FLOAT_EQ (gains[0], 0.0f);
        // The fade-in is the matching quarter sine, so sample 255 has sin (255 / 256 * pi / 2) =
        // 0.99998 and sample 256 is exactly 1.
        EXPECT_NEAR (gains[255], 0.99998f, 1.0e-5f);
        EXPECT_FLOAT_EQ (gains[256], 1.0f);
        EXPECT_TRUE (std::is_sorted (gains.begin(), gains.begin() + 256));

        // Idle again: blocks pass untouched and a new request is taken.
        std::vector<float> idleOut;
        fadeBlock (slots, c.block, &idleOut);
        EXPECT_TRUE (std::all_of (idleOut.begin(), idleOut.end(), [] (float x)
                                  { return x == 1.0f; }));
        slots.requestSlot ((target + 1) % 6);
        EXPECT_EQ (slots.getPendingSlot(), (target + 1) % 6);
    }
}

TEST_F (SlotManagerTest, RefusedRequestsAreNeitherStartedNorQueued)
{
    // Slot 0 is the current one, -1 and 6 lie just outside the valid range of 0 to 5, and 100 lies
    // far outside.
    for (const auto index : { 0, -1, 6, 100 })
    {
        slots().requestSlot (index);
        EXPECT_EQ (slots().getPendingSlot(), -1) << index;
    }

    // Slot 3 is asked for before any audio has run and slot 4 after 64 of the 256 fade-out
    // samples. Both must be dropped: a queued request would show up as a pending slot, or a
    // different current slot, after completeSwitch.
    slots().requestSlot (2);
    slots().requestSlot (3);
    fadeBlock (slots(), 64);
    slots().requestSlot (4);
    completeSwitch();
    EXPECT_EQ (slots().getCurrentSlot(), 2);
    EXPECT_EQ (slots().getPendingSlot(), -1);

    // The same slot is accepted once the manager is idle, so an earlier refusal leaves nothing
    // behind.
    switchTo (4);
    EXPECT_EQ (slots().getCurrentSlot(), 4);
}

TEST_F (SlotManagerTest, StepParametersWrapAndActOnlyOnARisingEdge)
{
    // Stepping back from slot 0 wraps to slot 5, and stepping on from 5 wraps to 0.
    setNormalised ("snapshotSlotPrev", 1.0f);
    EXPECT_EQ (slots().getPendingSlot(), 5) << "previous of A is F";
    completeSwitch();

    setNormalised ("snapshotSlotNext", 1.0f);
    EXPECT_EQ (slots().getPendingSlot(), 0) << "next of F is A";
    completeSwitch();

    setNormalised ("snapshotSlotNext", 0.9f);
    EXPECT_EQ (slots().getPendingSlot(), -1) << "held high: no second step";
    // 0.5 has to count as low, otherwise the following 1.0 would not be a new rising edge and no
    // step would be taken.
    setNormalised ("snapshotSlotNext", 0.5f);
    setNormalised ("snapshotSlotNext", 1.0f);
    EXPECT_EQ (slots().getPendingSlot(), 1);
    completeSwitch();
}

TEST_F (SlotManagerTest, SelectParametersSwitchAndStayExclusive)
{
    setNormalised ("selectSlotA", 1.0f);
    setNormalised ("selectSlotA", 0.0f);
    EXPECT_EQ (slots().getPendingSlot(), -1) << "the current slot's select parameter does nothing";

    setNormalised ("selectSlotC", 1.0f);
    EXPECT_EQ (slots().getPendingSlot(), 2);
    completeSwitch();
    EXPECT_EQ (slots().getCurrentSlot(), 2);
    // Exact comparison is intended: a select parameter is fully on or fully off.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (selectValue (i), i == 2 ? 1.0f : 0.0f) << i;

    setNormalised ("selectSlotC", 0.0f);
    EXPECT_EQ (slots().getPendingSlot(), -1) << "releasing a select parameter does nothing";
}

// The host, its automation and the parameter store must all see the old slot switched off, or a
// saved state holds two selected slots and a host that sends its values again switches back.
TEST_F (SlotManagerTest, SwitchClearsTheOldSelectionWithHostNotification)
{
    // Keeps the last value notified for each parameter index, which is what a host would display
    // and record.
    struct Host : juce::AudioProcessorListener
    {
        std::map<int, float> shown;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { shown[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    // The listener hears only changes, so the map starts from the present values of all six select
    // parameters.
    for (int i = 0; i < 6; ++i)
        host.shown[p.parameter (SlotManager::getSelectParameterID (i)).getParameterIndex()] = selectValue (i);
    p.processor.addListener (&host);

    // Two switches in a row make C first the new and then the old selection, so clearing only the
    // slot the test began with would not be enough.
    setNormalised ("selectSlotC", 1.0f);
    completeSwitch();
    setNormalised ("selectSlotE", 1.0f);
    completeSwitch();
    EXPECT_EQ (slots().getCurrentSlot(), 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (host.shown[p.parameter (SlotManager::getSelectParameterID (i)).getParameterIndex()], i == 4 ? 1.0f : 0.0f) << i;

    const auto xml = zu::test::unwrap (p.save());
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id").startsWith ("selectSlot"))
        {
            EXPECT_EQ (param->getDoubleAttribute ("value"), param->getStringAttribute ("id") == "selectSlotE" ? 1.0 : 0.0)
                << param->getStringAttribute ("id");
        }
    }

    // The host sends back what it shows: nothing moves.
    p.processor.removeListener (&host);
    // Slot E's 1.0 selects the slot that is already current and the zeros are releases, so none of
    // these values may ask for a switch.
    for (const auto& [index, value] : host.shown)
        p.processor.getParameters()[index]->setValueNotifyingHost (value);
    EXPECT_EQ (slots().getPendingSlot(), -1);
    EXPECT_EQ (slots().getCurrentSlot(), 4);
}

TEST_F (SlotManagerTest, SavedStateNamesOnlyTheCurrentSlotWhileASwitchIsPending)
{
    // The host has already raised D's parameter, but the sound is still slot A's. A save at this
    // moment has to describe A, or loading it would pair D's selection with A's values.
    setNormalised ("selectSlotD", 1.0f);
    ASSERT_EQ (slots().getPendingSlot(), 3);
    const auto xml = zu::test::unwrap (p.save());
    int selected = 0;
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id").startsWith ("selectSlot") && param->getDoubleAttribute ("value") > 0.5)
        {
            EXPECT_EQ (param->getStringAttribute ("id"), "selectSlotA") << ++selected;
        }
    }
    EXPECT_EQ (xml->getChildByName ("ComparisonSlots")->getIntAttribute ("currentSlot"), 0);
}

TEST_F (SlotManagerTest, EmptySlotResetsTheSoundAndStoredSlotBringsItBack)
{
    auto& chain = p.processor.effectChain;
    p.set ("compThreshold", -30.0f);
    p.set ("inputGain", 6.0f);
    p.set ("limiterThreshold", -6.0f);
    p.set ("looperGain", -3.0f);
    p.set ("advLoopTiedBuffers", 1.0f);
    // EQ seeds, the waveshaper curve and the modulation settings are set through their own objects
    // and not through p.set, so they show that a slot carries more than parameter values.
    chain.graphicEq1.setSeedsFromString (zu::test::graphicEqSeeds (0.25f));
    chain.graphicEq2.setSeedsFromString (zu::test::graphicEqSeeds (-0.5f));
    chain.amplifier.waveshaperCurve.loadPreset (5);
    // Drawing over the preset makes a curve that the preset index alone cannot describe. The
    // comparison with curveText therefore needs the whole curve to come back.
    chain.amplifier.waveshaperCurve.drawLine (-0.5f, 0.1f, 0.5f, 0.8f);
    const auto curveText = chain.amplifier.waveshaperCurve.saveToString();
    p.processor.modulationManager.setSettings ("outputGain", zu::test::lfoSettings (2));

    // Slot 1 has never been stored, so the recall has nothing to read and must put back the
    // defaults, such as -12 for the compressor threshold.
    switchTo (1);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -12.0f);
    EXPECT_FLOAT_EQ (p.get ("inputGain"), 0.0f);
    EXPECT_EQ (chain.graphicEq1.getSeedsString(), zu::test::graphicEqSeeds (0.0f));
    EXPECT_EQ (chain.graphicEq2.getSeedsString(), zu::test::graphicEqSeeds (0.0f));
    EXPECT_EQ (chain.amplifier.waveshaperCurve.presetIndex, 0) << "the linear curve";
    EXPECT_FALSE (p.processor.modulationManager.hasModulation ("outputGain"));
    EXPECT_FLOAT_EQ (p.get ("limiterThreshold"), -6.0f) << "limiter settings are not part of a slot";
    EXPECT_FLOAT_EQ (p.get ("looperGain"), -3.0f);
    EXPECT_FLOAT_EQ (p.get ("advLoopTiedBuffers"), 1.0f);

    // Edited while slot B is live and never stored explicitly. Leaving the slot has to store it,
    // which the return to slot 1 below confirms.
    p.set ("compThreshold", -40.0f);
    switchTo (0);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -30.0f);
    EXPECT_FLOAT_EQ (p.get ("inputGain"), 6.0f);
    EXPECT_EQ (chain.graphicEq1.getSeedsString(), zu::test::graphicEqSeeds (0.25f));
    EXPECT_EQ (chain.graphicEq2.getSeedsString(), zu::test::graphicEqSeeds (-0.5f));
    EXPECT_EQ (chain.amplifier.waveshaperCurve.saveToString(), curveText);
    EXPECT_TRUE (p.processor.modulationManager.hasModulation ("outputGain"));

    switchTo (1);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -40.0f) << "slot B kept what was live when it was left";

    const auto snapshot = slots().getSlotState (0);
    EXPECT_TRUE (snapshot.hasType ("SlotState"));
    for (auto* excluded : { "limiterThreshold", "looperGain", "advLoopTiedBuffers", "selectSlotA", "snapshotSlotNext" })
        EXPECT_FALSE (snapshot.hasProperty (excluded)) << excluded;
    EXPECT_TRUE (snapshot.hasProperty ("advLoopRecord")) << "the advanced looper's other parameters are stored";
}

TEST_F (SlotManagerTest, SwitchFromAnotherThreadStoresTheOldSlotOnTheMessageThreadWithoutAllocatingThreaded)
{
    p.set ("compThreshold", -30.0f);
    // Looked up before the thread starts, so that only the value change itself falls within the
    // allocation count.
    auto& select = p.parameter ("selectSlotB");

    // Starts at 1 so that the check for zero fails if the thread never writes its count.
    size_t allocations = 1;
    std::thread automation ([&]
                            {
                                zu::test::AllocationCounter counter;
                                select.setValueNotifyingHost (1.0f);
                                allocations = counter.count(); });
    automation.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (slots().getPendingSlot(), 1);
    // The request only marks the slot as pending. The old slot is stored later, when
    // completeSwitch runs the posted update on this thread.
    EXPECT_FALSE (slots().getSlotState (0).isValid()) << "nothing stored on the automation thread";

    completeSwitch();
    EXPECT_EQ (slots().getCurrentSlot(), 1);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -12.0f);
    ASSERT_TRUE (slots().getSlotState (0).isValid());
    switchTo (0);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -30.0f);
}

TEST_F (SlotManagerTest, RestoreAllSlotsDropsASwitchAndCopiesTheSet)
{
    // Stores the live sound in slot 3 while slot 0 stays current, then leaves a switch to slot 2
    // part way through its fade-out for the restore to drop.
    slots().storeSlot (3);
    slots().requestSlot (2);
    fadeBlock (slots(), 64);

    auto set = slots().getAllSlots();
    ASSERT_TRUE (set.snapshots[3].isValid());
    set.currentSlot = 3;
    set.modulation[3] = std::make_unique<juce::XmlElement> ("Modulation");
    slots().restoreAllSlots (set);

    EXPECT_EQ (slots().getCurrentSlot(), 3);
    EXPECT_EQ (slots().getPendingSlot(), -1);
    EXPECT_EQ (selectValue (3), 1.0f);
    EXPECT_EQ (selectValue (0), 0.0f);
    ASSERT_NE (slots().getSlotModulation (3), nullptr);
    EXPECT_NE (slots().getSlotModulation (3), set.modulation[3].get()) << "the manager keeps its own copy";
    std::vector<float> output;
    fadeBlock (slots(), 64, &output);
    // Had the fade gone on, this block would start at sample 64 with cos (pi / 8) = 0.924 on each
    // side, about 0.854 after both.
    EXPECT_EQ (output[0], 1.0f) << "no fade after the restore";

    // An index outside 0 to 5 falls back to slot 0.
    set.currentSlot = 9;
    slots().restoreAllSlots (set);
    EXPECT_EQ (slots().getCurrentSlot(), 0);

    // Out-of-range reads give an invalid tree or a null pointer. The two writes after them have no
    // expectation; they only have to return.
    EXPECT_FALSE (slots().getSlotState (-1).isValid());
    EXPECT_EQ (slots().getSlotModulation (6), nullptr);
    slots().setSlotState (6, juce::ValueTree ("SlotState"));
    slots().setSlotModulation (-1, std::make_unique<juce::XmlElement> ("Modulation"));
}

TEST_F (SlotManagerTest, WaitForPendingSwitchGivesUpAfterItsCount)
{
    // No audio block runs in this test, so the switch cannot finish and the wait can end only by
    // its count. The lower bound leaves room for timer tolerance, the upper one for a busy
    // machine.
    slots().requestSlot (1);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    slots().waitForPendingSwitch (50);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (waited, 45.0);
    EXPECT_LT (waited, 2000.0);
}

TEST_F (SlotManagerTest, SwitchThroughTheProcessorIsSilentInTheMiddleAndRecallsTheTarget)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto processBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 512);
        p.processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 512);
    };
    // With the limiter off, the peaks follow from the input level and the output gain alone.
    p.set ("limiterEnabled", 0.0f);
    // Slot 1 receives the sound before the gain is lowered, so the slots differ only in output
    // gain: 0.25 * 0.501 = 0.125 in slot 0 and 0.25 in slot 1.
    slots().storeSlot (1);
    p.set ("outputGain", -6.0f);

    for (int b = 0; b < 4; ++b)
        processBlock();
    EXPECT_NEAR (processBlock(), 0.25f * juce::Decibels::decibelsToGain (-6.0f), 1.0e-3f);
    slots().requestSlot (1);
    std::vector<float> peaks;
    for (int b = 0; b < 8; ++b)
    {
        peaks.push_back (processBlock());
        p.processor.slotManager.handleUpdateNowIfNeeded();
    }
    EXPECT_GT (peaks[0], 0.1f) << "the fade-out of the block that asked for the switch";
    EXPECT_EQ (peaks[1], 0.0f);
    EXPECT_NEAR (peaks.back(), 0.25f, 1.0e-3f) << "slot B's output gain of 0 dB";
    EXPECT_EQ (slots().getCurrentSlot(), 1);
}

// A section joins the slots by its scope alone: the slot manager stores, recalls and resets it
// with the parameters, and leaves the sections that only the state carries alone.
TEST_F (SlotManagerTest, SectionsMarkedForSlotsTravelWithEachSlot)
{
    int value = 1, stateOnlyCalls = 0;
    zu::core::StateSection inSlots;
    inSlots.name = "Probe";
    inSlots.scope = zu::core::StateSection::inState | zu::core::StateSection::inSlots;
    inSlots.storeInSlot = [&value] (juce::ValueTree& snapshot)
    { snapshot.setProperty ("_probe", value, nullptr); };
    // The fallback of -1 matches none of the expected values, so a snapshot without the property
    // fails the test.
    inSlots.recallFromSlot = [&value] (const juce::ValueTree& snapshot)
    { value = snapshot.getProperty ("_probe", -1); };
    inSlots.resetForEmptySlot = [&value]
    { value = 0; };
    // Copies the first section and changes only its scope and callbacks. Any call made for it
    // during a switch raises the counter.
    auto stateOnly = inSlots;
    stateOnly.scope = zu::core::StateSection::inState;
    stateOnly.storeInSlot = [&stateOnlyCalls] (juce::ValueTree&)
    { ++stateOnlyCalls; };
    stateOnly.recallFromSlot = [&stateOnlyCalls] (const juce::ValueTree&)
    { ++stateOnlyCalls; };
    stateOnly.resetForEmptySlot = [&stateOnlyCalls]
    { ++stateOnlyCalls; };

    const zu::core::StateSectionList list { inSlots, stateOnly };
    slots().setStateSections (&list);

    switchTo (1);
    EXPECT_EQ (value, 0) << "an empty slot resets the section";
    // Leaving slot 0 stored 1 and the empty slot 1 gave 0. This 2 is stored on leaving slot 1, so
    // the next switches must bring back 1 and then 2.
    value = 2;
    switchTo (0);
    EXPECT_EQ (value, 1);
    switchTo (1);
    EXPECT_EQ (value, 2);
    EXPECT_EQ (stateOnlyCalls, 0);

    // The list and the variables its callbacks capture are local to this test, while the processor
    // lives on in the fixture, so the processor's own sections are put back first.
    slots().setStateSections (&p.processor.stateSerializer.getSections());
}
} // namespace
