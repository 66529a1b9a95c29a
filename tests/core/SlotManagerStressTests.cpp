#include "StateTestSupport.h"

#include "support/AudioClock.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

#include <random>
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
TEST (SlotStoreStressTest, HostStateCallsRunSafelyBesideAutomatedSwitchesThreaded)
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

namespace
{
// The real millisecond clock for one test: the others run on the test programs' standing clock.
struct RealAudioClock
{
    RealAudioClock() { zu::dsp::AudioActivity::setClock (nullptr); }
    ~RealAudioClock() { zu::test::useTheTestAudioClock(); }
};

// A host with 8192-sample blocks at 48 kHz (171 ms each, longer than the audio's stop time) and a
// user clicking the slots every 10 to 70 ms: the clock counts the audio as stopped between blocks
// and during them, yet no switch may change what a running block uses (ThreadSanitizer watches;
// here a switch made at once inside one block counts).
TEST (SlotStoreStressTest, SlotClicksBesideLongHostBlocksAtRealTimePaceThreaded)
{
    constexpr int blockSize = 8192, blocks = 14;
    constexpr double rate = 48000.0;
    const RealAudioClock realClock;
    zu::test::ProcessorDriver d (2, rate, blockSize);
    auto& processor = d.processor;
    // Every effect whose state a switch clears, in every slot.
    for (auto* id : { "reverbEnabled", "reverbSpillover", "delayEnabled", "delaySpillover", "flt1Enabled", "flt2Enabled" })
        d.set (id, 1.0f);
    for (int i = 0; i < SlotManager::numSlots; ++i)
        processor.slotManager.storeSlot (i);

    std::atomic<int> started { 0 }, finished { 0 }, nonFinite { 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           juce::Random random (46);
                           const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
                           auto next = std::chrono::steady_clock::now();
                           for (int b = 0; b < blocks; ++b)
                           {
                               std::this_thread::sleep_until (next);
                               next += period;
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < blockSize; ++i)
                                       buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
                               ++started;
                               processor.processBlock (buffer, midi);
                               ++finished;
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < blockSize; ++i)
                                       nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
                           } });

    std::mt19937 random (46);
    std::uniform_int_distribution<int> pause (10, 70), slot (0, SlotManager::numSlots - 1);
    int clicks = 0, completedInsideABlock = 0;
    while (finished.load() < blocks)
    {
        const auto target = slot (random);
        const auto switching = target != processor.slotManager.getCurrentSlot() && target != processor.effectChain.reverb.getActiveSlot();
        const auto startedBefore = started.load();
        const auto inBlock = startedBefore != finished.load();
        processor.parameters.getParameter (SlotManager::getSelectParameterID (target))->setValueNotifyingHost (1.0f);
        ++clicks;
        // Made at once, while the block that ran before the click still runs.
        if (switching && inBlock && started.load() == startedBefore && finished.load() < startedBefore
            && processor.slotManager.getCurrentSlot() == target && processor.effectChain.reverb.getActiveSlot() == target)
            ++completedInsideABlock;
        zu::test::runMessageLoopFor (pause (random));
    }
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (clicks, blocks);
    EXPECT_EQ (completedInsideABlock, 0);

    // With the audio stopped for real a switch completes at once, the effects' instances with it.
    zu::test::runMessageLoopFor (zu::dsp::AudioActivity::stoppedAfterMs + 2000.0 * blockSize / rate + 50.0);
    const auto last = (processor.slotManager.getCurrentSlot() + 1) % SlotManager::numSlots;
    processor.slotManager.requestSlot (last);
    EXPECT_EQ (processor.slotManager.getCurrentSlot(), last);
    EXPECT_EQ (processor.effectChain.reverb.getActiveSlot(), last);
    EXPECT_EQ (processor.effectChain.delay.getActiveSlot(), last);
}
} // namespace
