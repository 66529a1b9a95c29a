/*
 * Runs the bottom section of the plugin window against a real processor and checks its layout, the
 * looper and limiter swap, the maximised visualiser, the meters and the performance label. Button
 * clicks arrive through the message queue, so tests pump messages before looking; meter levels are
 * picked up in timerCallback, which tests call by hand instead of waiting for the timer. Sections
 * also listen to callbacks held by the one SettingsManager, so opening or closing one section
 * affects another.
 */
#include <gtest/gtest.h>

#include "ShellTestEditor.h"
#include "core/SettingsManager.h"
#include "gui/shell/BottomSection.h"
#include "gui/widgets/RepaintCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

namespace
{
using Rect = juce::Rectangle<int>;

struct BottomFixture : ::testing::Test
{
    zu::test::ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    zuCustomLookAndFeel lookAndFeel;
    std::unique_ptr<zu::gui::BottomSection> bottom = std::make_unique<zu::gui::BottomSection> (&lookAndFeel);

    ~BottomFixture() override
    {
        bottom.reset();
        // Mode 1 is what the maximising test, for one, starts from without setting it, so it is
        // put back after tests that change it. The section is already destroyed here and cannot
        // react to these changes.
        processor.setLooperMode (1);
        processor.setDisplaySignalLevels (true);
        zu::test::pumpMessages();
    }

    void connect (float scale = 1.0f)
    {
        // Has to come before the layout: a section without a processor leaves its children with
        // empty bounds.
        bottom->setProcessor (processor);
        layOut (scale);
    }

    void layOut (float scale)
    {
        lookAndFeel.uiScale = scale;
        bottom->setBounds (0, 0, static_cast<int> (1400 * scale), static_cast<int> (250 * scale));
        // setBounds does not call resized when the size is unchanged, as between two table rows
        // that differ just in the swap, so the layout is forced here.
        bottom->resized();
    }

    void setSwapped (bool swapped) { driver.set ("looperLimiterSwapped", swapped ? 1.0f : 0.0f); }
    float swappedValue() { return processor.parameters.getRawParameterValue ("looperLimiterSwapped")->load(); }
};
} // namespace

TEST_F (BottomFixture, BeforeTheProcessorIsConnectedNothingIsLaidOut)
{
    layOut (1.0f);
    EXPECT_FALSE (bottom->isSetUp());
    EXPECT_TRUE (bottom->getLimiterPanel().getBounds().isEmpty());
    EXPECT_TRUE (bottom->getVisualizer().getBounds().isEmpty());
    // Without the set-up these calls have nothing to act on and must simply return.
    bottom->randomizeLimiter();
    bottom->resetLimiter();
    bottom->getSwapButton().triggerClick();
    zu::test::pumpMessages();
    EXPECT_EQ (swappedValue(), 0.0f) << "the swap needs the parameter store";
}

TEST_F (BottomFixture, PanelsMetersAndVisualiserFollowTheLayoutAtScalesOneAndOneAndAHalf)
{
    processor.setLooperMode (1);
    connect();
    // Positions are added up from parts that are scaled and truncated one by one. At 1.5 the swap
    // button is at 15 + 937 + 6 = 958 and the limiter at 958 + 24 + 6 = 988; swapped, the looper
    // starts at 15 + 397 + 6 + 24 + 6 = 448. The meters lie 5 scaled pixels inside the looper's
    // edges, so at scale 1 the right one is at 635 - 5 - 3 = 627.
    const struct
    {
        float scale;
        bool swapped;
        Rect looper, swap, limiter, inputMeter, outputMeter, label, visualizer;
    } rows[] {
        { 1.0f, false, { 10, 5, 625, 110 }, { 639, 52, 16, 16 }, { 659, 5, 265, 110 }, { 15, 45, 3, 60 }, { 627, 45, 3, 60 }, { 1110, 31, 280, 14 }, { 10, 125, 1380, 115 } },
        { 1.0f, true, { 299, 5, 625, 110 }, { 279, 52, 16, 16 }, { 10, 5, 265, 110 }, { 304, 45, 3, 60 }, { 916, 45, 3, 60 }, { 1110, 31, 280, 14 }, { 10, 125, 1380, 115 } },
        // 10·s = 15, 5·s = 7, 625·s = 937, 265·s = 397, 110·s = 165, 16·s = 24, 4·s = 6.
        { 1.5f, false, { 15, 7, 937, 165 }, { 958, 77, 24, 24 }, { 988, 7, 397, 165 }, { 22, 67, 4, 90 }, { 941, 67, 4, 90 }, { 1665, 46, 420, 21 }, { 15, 187, 2070, 172 } },
        { 1.5f, true, { 448, 7, 937, 165 }, { 418, 77, 24, 24 }, { 15, 7, 397, 165 }, { 455, 67, 4, 90 }, { 1374, 67, 4, 90 }, { 1665, 46, 420, 21 }, { 15, 187, 2070, 172 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.scale) + (row.swapped ? " swapped" : ""));
        // The parameter is set first because the layout reads it to choose the order.
        setSwapped (row.swapped);
        layOut (row.scale);
        EXPECT_TRUE (bottom->getAdvancedLooperPanel().isVisible());
        EXPECT_FALSE (bottom->getLooperPanel().isVisible());
        EXPECT_EQ (bottom->getAdvancedLooperPanel().getBounds(), row.looper);
        EXPECT_EQ (bottom->getSwapButton().getBounds(), row.swap);
        EXPECT_EQ (bottom->getLimiterPanel().getBounds(), row.limiter);
        EXPECT_EQ (bottom->getInputMeter().getBounds(), row.inputMeter);
        EXPECT_EQ (bottom->getOutputMeter().getBounds(), row.outputMeter);
        EXPECT_EQ (bottom->getPerformanceLabel().getBounds(), row.label);
        EXPECT_EQ (bottom->getVisualizer().getBounds(), row.visualizer);
    }
}

TEST_F (BottomFixture, SwapButtonFlipsTheParameterTheChainReadsAndTheDisplayOrder)
{
    connect();
    ASSERT_EQ (swappedValue(), 0.0f);
    bottom->getSwapButton().triggerClick();
    zu::test::pumpMessages();
    EXPECT_EQ (swappedValue(), 1.0f);
    EXPECT_TRUE (bottom->isSwapped());
    // The click itself has to lay the section out again, since the test does not: the limiter
    // moves to the left margin at 10, and after the second click it is back at 659.
    EXPECT_EQ (bottom->getLimiterPanel().getX(), 10);

    bottom->getSwapButton().triggerClick();
    zu::test::pumpMessages();
    EXPECT_EQ (swappedValue(), 0.0f);
    EXPECT_EQ (bottom->getLimiterPanel().getX(), 659);
}

TEST_F (BottomFixture, MaximisingTheVisualiserHidesTheFinalStageAndASecondClickRestoresIt)
{
    connect();
    auto& maximise = bottom->getVisualizer().getMaximizeButton();
    processor.setDisplaySignalLevels (true);
    maximise.triggerClick();
    zu::test::pumpMessages();
    // The section's own tick, which runs whenever pumping lasts long enough, must not bring the meters back.
    bottom->timerCallback();
    ASSERT_TRUE (bottom->isVisualizerMaximised());
    // Maximised, the visualiser takes over the row above it: its top moves from 125 to 5 while the
    // bottom stays at 240, so the height grows from 115 to 235.
    EXPECT_EQ (bottom->getVisualizer().getBounds(), Rect (10, 5, 1380, 235));
    for (auto* hidden : std::initializer_list<juce::Component*> { &bottom->getLooperPanel(), &bottom->getAdvancedLooperPanel(), &bottom->getLimiterPanel(), &bottom->getSwapButton(), &bottom->getInputMeter(), &bottom->getOutputMeter() })
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_EQ (bottom->getPerformanceLabel().getBounds(), Rect (1110, 31, 280, 14)) << "the label keeps its place";

    maximise.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FALSE (bottom->isVisualizerMaximised());
    EXPECT_EQ (bottom->getVisualizer().getBounds(), Rect (10, 125, 1380, 115));
    EXPECT_TRUE (bottom->getLimiterPanel().isVisible());
    EXPECT_TRUE (bottom->getSwapButton().isVisible());
    EXPECT_TRUE (bottom->getAdvancedLooperPanel().isVisible());
}

TEST_F (BottomFixture, LooperModeSwitchesThePanelsAndTheMetersFollowTheActiveLoopersPeaks)
{
    connect();
    processor.setDisplaySignalLevels (true);
    processor.setLooperMode (0);
    zu::test::pumpMessages();
    EXPECT_TRUE (bottom->getLooperPanel().isVisible());
    EXPECT_FALSE (bottom->getAdvancedLooperPanel().isVisible());
    EXPECT_EQ (bottom->getLooperPanel().getBounds(), Rect (10, 5, 625, 110));

    bottom->timerCallback();
    // Both loopers measure while the meters are on, not just the one on show.
    EXPECT_TRUE (processor.effectChain.looper.meteringEnabled.load());
    EXPECT_TRUE (processor.effectChain.advancedLooper.meteringEnabled.load());
    // A sine of amplitude 0.5 peaks near 20 log10 (0.5) = -6.02 dB. The tolerance is wide because
    // this peak comes from processed audio, unlike the 0.25 written by hand below, which has to
    // give -12.04.
    for (int i = 0; i < 8; ++i)
        driver.process (512, [] (int, int64_t n)
                        { return 0.5f * std::sin (0.05f * (float) n); });
    bottom->timerCallback();
    EXPECT_NEAR (bottom->getInputMeter().getLevel(), -6.0f, 1.5f) << "the audio thread's peak before the looper";
    processor.effectChain.looper.outputPeak = 0.25f;
    bottom->timerCallback();
    EXPECT_NEAR (bottom->getOutputMeter().getLevel(), -12.04f, 0.01f);

    // The advanced looper's peaks drive the meters from the next tick after the switch.
    processor.setLooperMode (1);
    zu::test::pumpMessages();
    EXPECT_TRUE (bottom->getAdvancedLooperPanel().isVisible());
    processor.effectChain.advancedLooper.inputPeak = 1.0f;
    processor.effectChain.advancedLooper.outputPeak = 0.0f;
    bottom->timerCallback();
    EXPECT_FLOAT_EQ (bottom->getInputMeter().getLevel(), 0.0f);
    // A bar may take several ticks to fall, so silence is checked with an upper bound instead of
    // the floor.
    EXPECT_LT (bottom->getOutputMeter().getLevel(), -6.0f);
}

// A meter repaints itself when its bar moves; a tick that leaves the levels alone repaints nothing.
TEST_F (BottomFixture, MetersRepaintOnlyWhenTheirLevelsMove)
{
    connect();
    processor.setDisplaySignalLevels (true);
    processor.setLooperMode (0);
    zu::test::pumpMessages();
    auto& looper = processor.effectChain.looper;
    looper.inputPeak = 0.0f;
    looper.outputPeak = 0.0f;
    for (int i = 0; i < 100; ++i)
        bottom->timerCallback(); // the bars fall to the floor and stay there
    // The meters take ownership of the counters through setCachedComponentImage, so nothing
    // deletes them here. They go in after the bars have settled, which keeps the repaints of the
    // fall out of the counts.
    auto* inputRepaints = new zu::test::RepaintCounter();
    auto* outputRepaints = new zu::test::RepaintCounter();
    bottom->getInputMeter().setCachedComponentImage (inputRepaints);
    bottom->getOutputMeter().setCachedComponentImage (outputRepaints);
    const auto tickAndCount = [&]
    {
        const auto input = inputRepaints->count, output = outputRepaints->count;
        bottom->timerCallback();
        return std::make_pair (inputRepaints->count - input, outputRepaints->count - output);
    };

    EXPECT_EQ (tickAndCount(), std::make_pair (0, 0));
    looper.outputPeak = 0.5f;
    EXPECT_EQ (tickAndCount(), std::make_pair (0, 1));
}

// Only the looper panel on show ticks: the hidden one's timer would refresh nothing anyone sees.
TEST_F (BottomFixture, OnlyTheShownLooperPanelsTimerRuns)
{
    connect();
    // Going back to 0 at the end checks that a timer stopped by a switch is started again.
    for (const int mode : { 0, 1, 0 })
    {
        processor.setLooperMode (mode);
        zu::test::pumpMessages();
        EXPECT_EQ (bottom->getLooperPanel().isTimerRunning(), mode == 0) << "mode " << mode;
        EXPECT_EQ (bottom->getAdvancedLooperPanel().isTimerRunning(), mode == 1) << "mode " << mode;
    }
}

TEST_F (BottomFixture, DisplayFlagOffHidesTheMetersAndStopsTheLoopersMeasuring)
{
    connect();
    processor.setDisplaySignalLevels (false);
    zu::test::pumpMessages();
    bottom->timerCallback();
    EXPECT_FALSE (bottom->getInputMeter().isVisible());
    EXPECT_FALSE (bottom->getOutputMeter().isVisible());
    EXPECT_FALSE (processor.effectChain.looper.meteringEnabled.load());
    EXPECT_FALSE (processor.effectChain.advancedLooper.meteringEnabled.load());

    processor.setDisplaySignalLevels (true);
    // One tick is enough to bring the meter back; no messages are pumped here.
    bottom->timerCallback();
    EXPECT_TRUE (bottom->getInputMeter().isVisible());
}

TEST_F (BottomFixture, PerformanceTextKeepsFixedDecimalsAndTheLabelFollowsTheStoresFlag)
{
    auto& settings = zu::SettingsManager::getInstance();
    EXPECT_EQ (bottom->getPerformanceLabel().getText(), "CPU: -- | GUI: -- fps");
    EXPECT_EQ (bottom->getPerformanceLabel().isVisible(), settings.showPerformanceMetrics);

    // The percentage gets one decimal and the milliseconds two, while the frame rate is cut to a
    // whole number: 59.9 shows as 59, not 60.
    bottom->setCpuFigures (12.34f, 0.5);
    bottom->setGuiFigures (59.9, 3.0);
    EXPECT_EQ (bottom->getPerformanceLabel().getText(), "CPU: 12.3% (0.50ms) | GUI: 59 fps (3.00ms)");

    // Calling an empty std::function throws, hence the assert. The test calls the callback itself,
    // so the label has to follow the flag it is passed.
    ASSERT_TRUE (settings.onPerformanceMetricsChanged);
    settings.onPerformanceMetricsChanged (true);
    EXPECT_TRUE (bottom->getPerformanceLabel().isVisible());
    settings.onPerformanceMetricsChanged (false);
    EXPECT_FALSE (bottom->getPerformanceLabel().isVisible());
}

TEST_F (BottomFixture, TheSectionConstructedLastOwnsTheStoreCallbacksAndAnyDestructionEmptiesThem)
{
    auto& settings = zu::SettingsManager::getInstance();
    {
        // Each callback is a single slot, so constructing this section replaces the handlers of
        // the fixture's section. Its destructor leaves the slots empty and does not hand them
        // back.
        zu::gui::BottomSection second (&lookAndFeel);
        second.setProcessor (processor);
        processor.setLooperMode (0);
        zu::test::pumpMessages();
        EXPECT_TRUE (second.getLooperPanel().isVisible());
        EXPECT_FALSE (bottom->getLooperPanel().isVisible()) << "the first section no longer hears the store's callback";
    }
    EXPECT_FALSE (settings.onLooperModeChanged);
    EXPECT_FALSE (settings.onPerformanceMetricsChanged);
    processor.setLooperMode (1); // nobody listens: must not crash
    zu::test::pumpMessages();
}

TEST_F (BottomFixture, EveryOpenSectionFollowsTheLooperModeAfterAnotherOneClosed)
{
    connect();
    {
        zu::gui::BottomSection second (&lookAndFeel);
        second.setProcessor (processor);
    }
    processor.setLooperMode (0);
    zu::test::pumpMessages();
    // The other section's end has emptied the store's callback, so this one picks up the new mode
    // on its own tick. Calling it here avoids relying on how long the pump lasts.
    bottom->timerCallback();
    EXPECT_TRUE (bottom->getLooperPanel().isVisible());
    EXPECT_FALSE (bottom->getAdvancedLooperPanel().isVisible());
    EXPECT_EQ (bottom->getLooperPanel().getBounds(), Rect (10, 5, 625, 110));
    EXPECT_EQ (bottom->getInputMeter().getX(), 15) << "the meters moved with the panel";
}

TEST_F (BottomFixture, HostMenuCallbackAndLimiterActionsNeedTheSetUp)
{
    int menuCalls = 0;
    // Installed before the processor is connected. The count has to stay 0, as randomising and
    // resetting the limiter ask for no host menu.
    bottom->setHostParameterMenuCallback ([&] (juce::RangedAudioParameter*, juce::Point<int>)
                                          { ++menuCalls; });
    connect();
    // Compared by address: the panel must work on the processor's own state, not on a copy.
    EXPECT_EQ (bottom->getLimiterPanel().parameterRandomizableStates, &processor.parameterRandomizableStates);
    EXPECT_EQ (bottom->getLimiterPanel().stateMap, &processor.randomizableStates);
    EXPECT_EQ (bottom->getLimiterPanel().randomizationManager, &processor.randomizationManager);
    bottom->randomizeLimiter();
    bottom->resetLimiter();
    EXPECT_EQ (menuCalls, 0);
}

TEST_F (BottomFixture, PaintsPlaceholdersAndVisualiserIntoAnImage)
{
    connect();
    bottom->timerCallback();
    const auto image = zu::test::paintToImage (*bottom);
    // The limiter's place holds a drawn frame, distinct from the empty strip around it.
    const auto frame = image.getPixelAt (700, 6);
    const auto gap = image.getPixelAt (5, 60);
    EXPECT_NE (frame, gap);
    EXPECT_EQ (gap.getAlpha(), 0) << "the section paints no background";
    EXPECT_GT (zu::test::countNonUniformPixels (image), 10000);
}
