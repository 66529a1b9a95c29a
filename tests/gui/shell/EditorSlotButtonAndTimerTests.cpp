#include <gtest/gtest.h>

#include "ShellTestEditor.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"
#include "tests/gui/theme/HostLikeXErrors.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using Editor = ZuEffectAudioProcessorEditor;

struct LiveEditorFixture : ::testing::Test
{
    // A rate other than the usual one, so that the visualiser's rate shows where it came from.
    zu::test::ProcessorDriver driver { 2, 96000.0, 512 };
    ZuEffectAudioProcessor& processor = driver.processor;
    std::unique_ptr<Editor> editor;

    LiveEditorFixture()
    {
        processor.uiScale = 1.0f;
        zu::test::tolerateXErrorsLikeAHost();
    }

    ~LiveEditorFixture() override
    {
        editor.reset();
        zu::test::pumpMessages();
    }

    Editor& open()
    {
        editor = std::make_unique<Editor> (processor);
        zu::test::pumpMessages();
        return *editor;
    }

    void run (int blocks, float level)
    {
        for (int i = 0; i < blocks; ++i)
            driver.process (512, [level] (int, int64_t n)
                            { return level * (float) std::sin (0.05 * (double) n); });
    }
};

// Waits for the visualiser's render thread to finish more batches than `before`.
bool waitForRenderedBatches (const zu::gui::VisualizerComponent& visualiser, int before)
{
    for (int i = 0; i < 200 && visualiser.getRenderedBatchCount() <= before; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return visualiser.getRenderedBatchCount() > before;
}

// The rows between the first and the last that hold ink (alpha above half).
int inkHeight (const juce::Image& image)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
    return top < 0 ? 0 : bottom - top + 1;
}
} // namespace

// At 24 px button height the rounded-edge indents left the arrows less room than their glyph
// needs, and JUCE drew ".." instead.
TEST_F (LiveEditorFixture, SlotArrowsShowTheirGlyphsAtEveryScale)
{
    auto& e = open();
    for (const auto scale : { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f })
    {
        e.setScale (scale);
        const auto& font = e.lookAndFeel.getDefaultFont();
        // The arrows draw no body, so their ink is the glyph alone: an elided ".." sits on the
        // baseline (about a seventh of the font's height), while "<" and ">" rise through much of
        // it. A quarter leaves room for rasterisers that antialias the small sizes more softly.
        for (auto* arrow : { &e.prevSlotButton, &e.nextSlotButton })
        {
            arrow->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            juce::Image image (juce::Image::ARGB, arrow->getWidth(), arrow->getHeight(), true);
            juce::Graphics g (image);
            arrow->paintEntireComponent (g, true);
            EXPECT_GE ((float) inkHeight (image), 0.25f * font.getHeight()) << arrow->getButtonText() << " at scale " << scale;
        }
    }
}

TEST_F (LiveEditorFixture, UpdateTimerFeedsTheShowingVisualiserTheNewestSamplesAndTheRate)
{
    auto& e = open();
    EXPECT_EQ (e.updateTimer.getTimerInterval(), 30);
    e.updateTimer.stopTimer();
    auto& visualiser = e.bottomSection->getVisualizer();

    // Not showing: nothing is handed over.
    run (40, 0.8f);
    auto batches = visualiser.getRenderedBatchCount();
    const auto rateBefore = visualiser.getSampleRate();
    e.updateTimer.timerCallback();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (visualiser.getRenderedBatchCount(), batches);
    EXPECT_EQ (visualiser.getSampleRate(), rateBefore);

    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (visualiser.isShowing());
    const auto empty = zu::test::paintToImage (visualiser);

    e.updateTimer.timerCallback();
    EXPECT_FLOAT_EQ (visualiser.getSampleRate(), 96000.0f);
    ASSERT_TRUE (waitForRenderedBatches (visualiser, batches));
    const auto withSignal = zu::test::paintToImage (visualiser);
    int changed = 0;
    for (int y = 0; y < empty.getHeight(); ++y)
        for (int x = 0; x < empty.getWidth(); ++x)
            changed += empty.getPixelAt (x, y) != withSignal.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 100) << "the sine read from the scope ring is drawn";

    // Each tick hands over a new batch.
    batches = visualiser.getRenderedBatchCount();
    run (3, 0.8f);
    e.updateTimer.timerCallback();
    EXPECT_TRUE (waitForRenderedBatches (visualiser, batches));
    e.removeFromDesktop();
}

TEST_F (LiveEditorFixture, UpdateTimerHandsTheLoadAndPaintFiguresToTheShowingBottomSection)
{
    auto& e = open();
    e.updateTimer.stopTimer();
    auto& label = e.bottomSection->getPerformanceLabel();
    const auto initial = label.getText();

    run (40, 0.5f);
    e.guiFramesPerSecond = 42.7;
    e.guiPaintMilliseconds = 1.5;
    e.updateTimer.timerCallback();
    EXPECT_EQ (label.getText(), initial) << "a hidden bottom section is left alone";

    e.addToDesktop (0);
    e.setVisible (true);
    // Set again after showing: on Windows the window paints at once, and a real paint measures itself.
    e.guiFramesPerSecond = 42.7;
    e.guiPaintMilliseconds = 1.5;
    e.updateTimer.timerCallback();
    const auto load = processor.getCpuLoadStats();
    EXPECT_GT (load.averageMs, 0.0);
    EXPECT_EQ (label.getText(), "CPU: " + juce::String (load.averagePercent, 1) + "% (" + juce::String (load.averageMs, 2) + "ms) | GUI: 42 fps (1.50ms)");
    e.removeFromDesktop();
}
