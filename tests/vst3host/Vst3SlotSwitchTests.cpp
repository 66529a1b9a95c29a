#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/SlotSwitchSignals.h"
#include "Vst3HostSupport.h"

#include <map>

// Slot switches through JUCE's VST3 hosting, as a DAW plays (real time, paced by the clock, its
// message loop running while it waits) and as it renders (the offline process mode, as fast as the
// plug-in goes, no message loop at all).
namespace vst3_slot_switch
{
using namespace zu::test::slot_switch;

int layoutIndex (const juce::String& id)
{
    static const auto indices = []
    {
        std::map<juce::String, int> map;
        for (const auto& cells : vst3_host_support::readLayoutCells())
            map[cells[1]] = cells[0].getIntValue();
        return map;
    }();
    const auto it = indices.find (id);
    return it != indices.end() ? it->second : -1;
}

class Session
{
public:
    Session (int blockSize, bool offline)
        : block (blockSize), renderOffline (offline)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, VELMORIC2_VST3_PATH);
        if (found.size() != 1)
            throw std::runtime_error ("no plug-in");
        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], sampleRate, block, error);
        if (instance == nullptr)
            throw std::runtime_error (error.toStdString());
        instance->setNonRealtime (offline);
        instance->prepareToPlay (sampleRate, block);
        set ("limiterEnabled", 0.0f);
        set ("outputGain", 0.375f); // -6 dB
        // The host hears of the plug-in's latency on its message thread.
        vst3_host_support::pumpFor (50);
    }

    ~Session() { instance->releaseResources(); }

    juce::AudioProcessorParameter& parameter (const juce::String& id) { return *instance->getParameters()[layoutIndex (id)]; }
    void set (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    // Before the block that holds each entry's sample the host sets that parameter to 1.
    std::vector<float> render (int total, const std::vector<std::pair<int, juce::String>>& changes = {})
    {
        std::vector<float> out;
        out.reserve ((size_t) total);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        for (int start = 0; start < total; start += block)
        {
            for (const auto& [at, id] : changes)
                if (at >= start && at < start + block)
                    set (id, 1.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, input (renderedSamples + i));
            instance->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            renderedSamples += block;
            if (! renderOffline)
                waitUntil (startMs + 1000.0 * (start + block) / sampleRate);
        }
        return out;
    }

    std::unique_ptr<juce::XmlElement> ownState()
    {
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        return vst3_host_support::ownState (hostState);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;

private:
    // The host's message loop runs while a real-time block's time passes.
    static void waitUntil (double dueMs)
    {
        while (juce::Time::getMillisecondCounterHiRes() < dueMs)
            if (! juce::dispatchNextMessageOnSystemQueue (true) && dueMs - juce::Time::getMillisecondCounterHiRes() > 1.5)
                juce::Thread::sleep (1);
    }

    juce::VST3PluginFormat format;
    const int block;
    const bool renderOffline;
    int renderedSamples = 0;
};

class Vst3SlotSwitch : public ::testing::TestWithParam<SwitchCase>
{
};

// In real time the message thread may add a block and its own delay to the silence; offline the
// silence is the schedule's alone.
TEST_P (Vst3SlotSwitch, FadesWhereverItLandsAndRecallsTheTargetInTheStream)
{
    const auto c = GetParam();
    Session session (c.block, c.offline);
    std::vector<std::pair<int, juce::String>> selects { { firstSwitchAt, "selectSlotB" } };
    if (c.twoSwitches)
        selects.push_back ({ secondSwitchAt, "selectSlotA" });
    const auto out = session.render (renderLength (c), selects);

    const auto realTimeSlack = c.block + (int) (0.25 * sampleRate);
    expectSwitches (out, c, session.instance->getLatencySamples(), c.offline ? 0 : realTimeSlack);
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, Vst3SlotSwitch, ::testing::ValuesIn (switchCases()), switchCaseName);

double savedValue (const juce::XmlElement& state, const juce::String& id)
{
    for (const auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value");
    return -1.0;
}

class Vst3HostChangesAfterASelect : public ::testing::TestWithParam<bool>
{
};

// A host that selects slot B and sets more values in the same block and the next: they stay, the
// host reads them back, the saved state holds them and slot A keeps what it had.
TEST_P (Vst3HostChangesAfterASelect, StayAfterTheRecallAndAreSaved)
{
    Session session (64, GetParam());
    session.render (512);
    session.render (400 * 64, { { 0, "selectSlotB" }, { 0, "reverbEnabled" }, { 64, "tremoloEnabled" } });
    // The host hears of the recalled values on its message thread.
    vst3_host_support::pumpFor (200);

    EXPECT_EQ (session.parameter ("selectSlotB").getValue(), 1.0f);
    EXPECT_EQ (session.parameter ("reverbEnabled").getValue(), 1.0f);
    EXPECT_EQ (session.parameter ("tremoloEnabled").getValue(), 1.0f);
    EXPECT_NEAR (session.parameter ("outputGain").getValue(), 0.5f, 1.0e-6f) << "slot B's output gain of 0 dB";

    const auto state = session.ownState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (savedValue (*state, "outputGain"), 0.0);
    EXPECT_EQ (savedValue (*state, "reverbEnabled"), 1.0);
    EXPECT_EQ (savedValue (*state, "tremoloEnabled"), 1.0);
    EXPECT_EQ (state->getChildByName ("ComparisonSlots")->getIntAttribute ("currentSlot"), 1);
}

INSTANTIATE_TEST_SUITE_P (RenderModes, Vst3HostChangesAfterASelect, ::testing::Values (false, true), renderModeName);
} // namespace vst3_slot_switch
