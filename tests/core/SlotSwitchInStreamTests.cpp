#include "StateTestSupport.h"
#include "support/SlotSwitchSignals.h"

#include <thread>

// A slot switch as a host drives it: asked for by the slot's select parameter before a block, in
// blocks of one length, either in real time (the message thread serviced after every block) or
// offline (the render flag set and the message thread never running).
namespace slot_switch_in_stream
{
using namespace zu::test::slot_switch;

struct Session
{
    explicit Session (int blockSize, bool offline)
        : block (blockSize), renderOffline (offline)
    {
        p.processor.setNonRealtime (offline);
        p.processor.setRateAndBufferSizeDetails (sampleRate, block);
        p.processor.prepareToPlay (sampleRate, block);
        p.set ("limiterEnabled", 0.0f);
    }

    // Renders `total` samples; before the block that holds each entry of `selects`, the host sets
    // that slot's select parameter, as a VST3 host's parameter changes arrive before their block.
    std::vector<float> render (int total, const std::vector<std::pair<int, int>>& selects)
    {
        std::vector<float> out;
        out.reserve ((size_t) total);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += block)
        {
            for (const auto& [at, slot] : selects)
                if (at >= start && at < start + block)
                    p.parameter (zu::core::SlotManager::getSelectParameterID (slot)).setValueNotifyingHost (1.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, input (start + i));
            p.processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            if (! renderOffline)
                p.processor.slotManager.handleUpdateNowIfNeeded();
        }
        return out;
    }

    const int block;
    const bool renderOffline;
    zu::test::PreparedProcessor p;
};

class SlotSwitchInStream : public ::testing::TestWithParam<SwitchCase>
{
};

// Each switch fades out over 256 samples, stays silent for no more than a few blocks (the same
// offline, where no message thread runs, as in real time, where it may add one block) and fades in
// to the target's sound.
TEST_P (SlotSwitchInStream, FadesWhereverItLandsAndRecallsTheTargetInTheStream)
{
    const auto c = GetParam();
    Session session (c.block, c.offline);
    session.p.set ("outputGain", -6.0f);
    std::vector<std::pair<int, int>> selects { { firstSwitchAt, 1 } };
    if (c.twoSwitches)
        selects.push_back ({ secondSwitchAt, 0 });
    const auto out = session.render (renderLength (c), selects);

    expectSwitches (out, c, session.p.processor.getLatencySamples(), c.offline ? 0 : c.block);
    EXPECT_EQ (session.p.processor.slotManager.getCurrentSlot(), c.twoSwitches && c.secondTaken ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, SlotSwitchInStream, ::testing::ValuesIn (switchCases()), switchCaseName);

class HostChangesAfterASelect : public ::testing::TestWithParam<bool>
{
};

// The host's audio thread delivers a select and more values with one block and more in the next:
// they all came after the switch, so the recall leaves them alone, the new slot keeps them and a
// saved state holds them; the old slot keeps what it held before that block.
TEST_P (HostChangesAfterASelect, StayAfterTheRecallAndAreSavedThreaded)
{
    Session session (64, GetParam());
    auto& p = session.p;
    auto& slots = p.processor.slotManager;
    p.set ("compThreshold", -30.0f);
    session.render (256, {});

    const auto onHostThread = [] (const std::function<void()>& work)
    {
        std::thread host (work);
        host.join();
    };
    onHostThread ([&]
                  {
                      p.set ("compThreshold", -20.0f);
                      p.set ("selectSlotB", 1.0f);
                      p.set ("reverbEnabled", 1.0f); });
    session.render (64, {});
    onHostThread ([&]
                  { p.set ("tremoloEnabled", 1.0f); });
    session.render (64 * 30, {});

    ASSERT_EQ (slots.getCurrentSlot(), 1);
    EXPECT_EQ (p.get ("reverbEnabled"), 1.0f);
    EXPECT_EQ (p.get ("tremoloEnabled"), 1.0f);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -20.0f) << "delivered with the select's block";

    const auto saved = zu::test::unwrap (p.save());
    ASSERT_NE (saved, nullptr);
    for (const auto* param : saved->getChildWithTagNameIterator ("PARAM"))
        for (const auto* id : { "reverbEnabled", "tremoloEnabled" })
        {
            if (param->getStringAttribute ("id") == id)
            {
                EXPECT_EQ (param->getDoubleAttribute ("value"), 1.0) << id;
            }
        }

    const auto slotA = slots.getSlotState (0);
    EXPECT_EQ ((float) slotA["reverbEnabled"], 0.0f);
    EXPECT_FLOAT_EQ ((float) slotA["compThreshold"], p.parameter ("compThreshold").convertTo0to1 (-30.0f));

    slots.requestSlot (0);
    session.render (64 * 30, {});
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -30.0f);
    EXPECT_EQ (p.get ("reverbEnabled"), 0.0f);
    slots.requestSlot (1);
    session.render (64 * 30, {});
    EXPECT_EQ (p.get ("reverbEnabled"), 1.0f) << "slot B was left with the host's values";
    EXPECT_EQ (p.get ("tremoloEnabled"), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (RenderModes, HostChangesAfterASelect, ::testing::Values (false, true), renderModeName);

// Offline a host's band count reaches the graphic EQ in the block it comes with, without waiting
// for the message thread.
TEST (GraphicEqBandCountOffline, LandsInTheBlockItComesWithThreaded)
{
    Session session (64, true);
    auto& eq = session.p.processor.effectChain.graphicEq1;
    for (const auto bands : { 10, 31, 121 })
    {
        std::thread host ([&]
                          {
                              auto& parameter = session.p.parameter (juce::String (zu::ids::prefix::graphicEq1) + zu::ids::graphicEq::bands);
                              const auto index = std::find (zu::dsp::graphicBandCounts.begin(), zu::dsp::graphicBandCounts.end(), bands) - zu::dsp::graphicBandCounts.begin();
                              parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) index)); });
        host.join();
        EXPECT_EQ (eq.getNumBands(), bands);
    }
}
} // namespace slot_switch_in_stream

namespace slot_switch_in_stream
{
// Offline a host's change of the spectral engine's block length builds the new core on the host's
// thread, so the block after it runs with it; in real time the build is left to the message thread.
TEST (SpectralRebuildOffline, ABlockLengthChangeIsBuiltWhereItIsMadeThreaded)
{
    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        Session session (64, offline);
        auto& p = session.p;
        p.set ("psEnabled", 1.0f);
        p.set ("psAlgorithm", 1.0f);
        session.render (512, {});
        const auto& engine = p.processor.effectChain.pitchShifter.getSpectralEngine();
        ASSERT_FALSE (engine.hasCoreWaitingForTheAudio());

        std::thread host ([&p]
                          { p.set ("psSignalsmithBlockSamples", 4096.0f); });
        host.join();
        EXPECT_EQ (engine.hasCoreWaitingForTheAudio(), offline) << "built on the host's thread";
        if (! offline)
            zu::dsp::PolledAsyncUpdater::handleAllPendingUpdates();
        EXPECT_TRUE (engine.hasCoreWaitingForTheAudio());
        session.render (64, {});
        EXPECT_FALSE (engine.hasCoreWaitingForTheAudio()) << "taken up by the next block";
    }
}
} // namespace slot_switch_in_stream
