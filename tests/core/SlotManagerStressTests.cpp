#include "StateTestSupport.h"

#include "support/MessagePump.h"

#include <thread>

using zu::core::SlotManager;
using zu::test::PreparedProcessor;
using zu::test::stressSeconds;

namespace
{
int selectedSlots (PreparedProcessor& p)
{
    int selected = 0;
    for (int i = 0; i < SlotManager::numSlots; ++i)
        selected += p.parameter (SlotManager::getSelectParameterID (i)).getValue() > 0.5f ? 1 : 0;
    return selected;
}

// What hosts do at once: the audio thread processes, an automation thread switches slots through
// the select parameters every 7 ms, a host thread saves or restores the state every 40 ms, and the
// message thread runs the recalls, timers and posted updates.
TEST (SlotStoreStressTest, HostStateCallsRunSafelyBesideAutomatedSwitches)
{
    PreparedProcessor p;
    auto& processor = p.processor;
    for (int i = 0; i < SlotManager::numSlots; ++i)
    {
        p.set ("compThreshold", -5.0f * (float) i);
        processor.effectChain.graphicEq1.setSeedsFromString ("seeds " + juce::String (i));
        processor.modulationManager.setSettings (i % 2 == 0 ? "outputGain" : "compRatio", zu::test::lfoSettings (i));
        processor.slotManager.storeSlot (i);
    }
    const auto firstState = p.save();

    std::array<juce::RangedAudioParameter*, SlotManager::numSlots> selects {};
    for (int i = 0; i < SlotManager::numSlots; ++i)
        selects[(size_t) i] = &p.parameter (SlotManager::getSelectParameterID (i));

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, loads { 0 };
    zu::test::NoiseAudioThread audio (processor, stop, 7);

    std::thread automation ([&]
                            {
                                for (int i = 0; ! stop.load(); ++i)
                                {
                                    selects[(size_t) (i % SlotManager::numSlots)]->setValueNotifyingHost (1.0f);
                                    std::this_thread::sleep_for (std::chrono::milliseconds (7));
                                } });

    std::thread host ([&]
                      {
                          juce::MemoryBlock latest (firstState);
                          for (int i = 0; ! stop.load(); ++i)
                          {
                              if (i % 2 == 0)
                              {
                                  juce::MemoryBlock block;
                                  processor.getStateInformation (block);
                                  latest = block;
                                  ++saves;
                              }
                              else
                              {
                                  const auto& block = i % 4 == 1 ? latest : firstState;
                                  processor.setStateInformation (block.getData(), (int) block.getSize());
                                  ++loads;
                              }
                              std::this_thread::sleep_for (std::chrono::milliseconds (40));
                          } });

    zu::test::runMessageLoopFor (stressSeconds() * 1000.0);
    stop.store (true);
    audio.join();
    automation.join();
    host.join();

    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_GT (saves.load(), 10);
    EXPECT_GT (loads.load(), 10);

    // Let the last switch finish; then a saved state names one slot, the current one, and restores it.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        zu::test::runMessageLoopFor (5.0);
    }
    const auto current = processor.slotManager.getCurrentSlot();
    EXPECT_EQ (processor.slotManager.getPendingSlot(), -1);
    EXPECT_EQ (p.parameter (SlotManager::getSelectParameterID (current)).getValue(), 1.0f);

    const auto saved = p.save();
    const auto xml = zu::test::unwrap (saved);
    ASSERT_NE (xml, nullptr);
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        for (int i = 0; i < SlotManager::numSlots; ++i)
        {
            if (param->getStringAttribute ("id") == SlotManager::getSelectParameterID (i))
            {
                EXPECT_EQ (param->getDoubleAttribute ("value"), i == current ? 1.0 : 0.0) << i;
            }
        }

    PreparedProcessor other;
    other.load (saved);
    EXPECT_EQ (other.processor.slotManager.getCurrentSlot(), current);
    EXPECT_EQ (selectedSlots (other), 1);
}
} // namespace
