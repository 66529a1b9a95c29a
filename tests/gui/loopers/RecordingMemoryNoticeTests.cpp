/*
 * Checks that the looper, the advanced looper and the test player each show one notice when their
 * recording ran out of memory. The test builds the three panels on one processor and one fake
 * dialog service, raises each recorder's flag by hand and ticks its panel's timer. It ticks
 * before, with and after the raised flag, and counts the notices each time.
 */
#include "tests/gui/loopers/LooperPanelFixture.h"

#include "gui/loopers/AdvancedLooperComponent.h"
#include "gui/loopers/LooperComponent.h"
#include "gui/loopers/TestAudioPlayerComponent.h"

#include <atomic>
#include <functional>

namespace lt = zu::test::loopers;

namespace
{
// The fixture's own panel pointer stays empty here, as the test needs three different panels at
// once and makes them as locals.
struct RecordingMemoryNoticeFixture : lt::ProcessorPanelFixture<juce::Component>
{
};
} // namespace

// A recording the system refused more memory for is reported once, by the panel it was made in.
TEST_F (RecordingMemoryNoticeFixture, EachPanelTellsOnceThatTheRecordingStopped)
{
    auto& chain = processor.effectChain;
    zu::gui::LooperComponent looperPanel (&lookAndFeel, settings, services);
    looperPanel.setup (&chain.looper, &processor.parameters);
    zu::gui::AdvancedLooperComponent advancedPanel (&lookAndFeel, settings, services);
    advancedPanel.setup (&chain.advancedLooper, &processor.parameters);
    zu::gui::TestAudioPlayerComponent playerPanel (lookAndFeel, settings, services);
    playerPanel.setup (&chain.testPlayer, &processor.parameters);

    struct Case
    {
        const char* panel;
        // A reference, so setting it below reaches the recorder that the panel watches.
        std::atomic<bool>& flag;
        std::function<void()> tick;
    };
    const Case cases[] = {
        { "looper", chain.looper.recordingOutOfMemory, [&]
          { looperPanel.timerCallback(); } },
        { "advanced looper", chain.advancedLooper.recordingOutOfMemory, [&]
          { advancedPanel.timerCallback(); } },
        { "test player", chain.testPlayer.recordingOutOfMemory, [&]
          { playerPanel.timerCallback(); } },
    };
    for (const auto& c : cases)
    {
        // The notices of all three cases collect in the same list, so each case counts from where
        // the last one ended.
        const auto before = services.notices.size();
        c.tick();
        EXPECT_EQ (services.notices.size(), before) << c.panel << ": nothing to tell";
        c.flag = true;
        c.tick();
        ASSERT_EQ (services.notices.size(), before + 1) << c.panel;
        EXPECT_EQ (services.lastNotice(), "Recording Stopped / Recording stopped: out of memory. What was recorded is kept.") << c.panel;
        c.tick();
        EXPECT_EQ (services.notices.size(), before + 1) << c.panel << ": told once";
    }
}
