#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/visual/InkTiles.h"
#include "gui/visual/ParameterArtComponent.h"
#include "gui/visual/ParameterArtTestSupport.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "support/WorkerPause.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using zu::gui::ParameterArtComponent;
using zu::test::ParameterArtFixture;
using zu::test::SmallProcessor;

namespace
{
int countLitPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return lit;
}
} // namespace

TEST (ParameterArtComponent, TargetsForEmptyAndKnownParameterSets)
{
    struct Case
    {
        std::vector<float> values;
        ParameterArtComponent::Targets expected;
    };
    const Case cases[] = {
        { {}, { 0.0f, 0.0f, 1.0f, 0.0f, 0.75f, 0.95f } },
        { { 0.25f, 0.5f, 1.0f }, { 111.50861f, 560.36368f, 0.34974f, -1.87355f, 1.32975f, 1.39924f } },
    };
    for (const auto& c : cases)
    {
        SmallProcessor processor (c.values);
        zuCustomLookAndFeel lf;
        ParameterArtComponent view (lf);
        view.setValueTreeState (&processor.store);
        const auto t = view.getTargets();
        EXPECT_NEAR (t.offsetX, c.expected.offsetX, 1e-3f);
        EXPECT_NEAR (t.offsetY, c.expected.offsetY, 1e-3f);
        EXPECT_NEAR (t.scale, c.expected.scale, 1e-5f);
        EXPECT_NEAR (t.rotation, c.expected.rotation, 1e-5f);
        EXPECT_NEAR (t.strength, c.expected.strength, 1e-5f);
        EXPECT_NEAR (t.frequency, c.expected.frequency, 1e-5f);
    }
}

TEST (ParameterArtComponent, RealParameterLayoutMovesTheTargets)
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lf;
    ParameterArtComponent view (lf);
    view.setValueTreeState (&processor.parameters);
    const auto before = view.getTargets();
    EXPECT_TRUE (std::isfinite (before.offsetX) && std::isfinite (before.scale) && std::isfinite (before.frequency));
    auto* first = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[0]);
    ASSERT_NE (first, nullptr);
    first->setValueNotifyingHost (first->getValue() > 0.5f ? 0.0f : 1.0f);
    view.computeParameterTargets();
    EXPECT_NE (view.getTargets().offsetY, before.offsetY); // the first parameter weighs in through sin(1.7)
}

TEST (ParameterArtComponent, StaysBlankAndIdleUntilGivenAStore)
{
    SmallProcessor processor ({ 0.3f });
    ParameterArtFixture f;
    EXPECT_FALSE (f.view.isTimerRunning());
    EXPECT_EQ (countLitPixels (f.paint(), f.view.getLocalBounds()), 0);
    f.view.setValueTreeState (&processor.store);
    EXPECT_TRUE (f.view.isTimerRunning());
}

TEST (ParameterArtComponent, TimerTakesTheGoalsAtOnceThenMovesFourPercentPerTick)
{
    SmallProcessor processor ({ 0.25f, 0.5f, 1.0f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    auto& settings = f.view.getSettings();
    settings.positionInfluence = 0.5f;
    settings.offsetX = 100.0f;
    settings.pivotMode = 2;
    settings.pivotX = 30.0f;
    settings.pivotY = 40.0f;
    f.view.timerCallback();
    auto st = f.view.copySnapshot();
    const auto t = f.view.getTargets();
    EXPECT_NEAR (st.offsetX, 0.5f * t.offsetX + 100.0f, 1e-3f);
    EXPECT_NEAR (st.scale, t.scale * 2.0f, 1e-5f);
    EXPECT_EQ (st.area, juce::Rectangle<float> (10.0f, 0.0f, 620.0f, 395.0f));
    EXPECT_EQ (st.pivot, juce::Point<float> (40.0f, 40.0f));
    EXPECT_NEAR (st.rotationCos, std::cos (st.rotation), 1e-6f);

    settings.offsetX = 200.0f;
    settings.pivotMode = 1;
    std::this_thread::sleep_for (std::chrono::milliseconds (15));
    f.view.timerCallback();
    const auto next = f.view.copySnapshot();
    EXPECT_NEAR (next.offsetX, st.offsetX + 0.04f * 100.0f, 1e-3f);
    EXPECT_EQ (next.pivot, juce::Point<float> (320.0f, 197.5f));
    EXPECT_EQ (next.settings.offsetX, 200.0f);
    EXPECT_GT (next.time, st.time);
}

// An idle view traces a frame only when something it draws has visibly changed, or when the
// animation's own step is due (the level is drawn at those steps); every other tick leaves the
// worker asleep.
TEST (ParameterArtComponent, TicksAskForAFrameOnlyWhenSomethingDrawnChangedOrTheAnimationStepIsDue)
{
    SmallProcessor processor ({ 0.25f, 0.5f, 1.0f });
    ParameterArtFixture f;
    f.view.stoppedClockMs = 1000;
    f.view.setValueTreeState (&processor.store);
    auto* second = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[1]);
    ASSERT_NE (second, nullptr);

    constexpr int tick = ParameterArtComponent::timerIntervalMs, step = ParameterArtComponent::animationStepMs;
    struct Case
    {
        const char* what;
        int sinceLastFrameMs;
        std::function<void()> change;
        bool asks;
    };
    const Case cases[] = {
        { "nothing", tick, [] {}, false },
        { "nothing, one tick before the step", step - tick, [] {}, false },
        { "nothing, the step is due", step, [] {}, true },
        { "the level", tick, [&]
          { f.view.setOutputLevel (0.3f); },
          false },
        { "the level, the step is due", step, [&]
          { f.view.setOutputLevel (0.6f); },
          true },
        { "a parameter by 1/2000", tick, [&]
          { second->setValueNotifyingHost (second->getValue() + 0.0005f); },
          false },
        { "a parameter", tick, [&]
          { second->setValueNotifyingHost (second->getValue() > 0.5f ? 0.0f : 1.0f); },
          true },
        { "a flow setting", tick, [&]
          { ++f.view.getSettings().lineCount; },
          true },
        { "the tab background under an opaque frame", tick, [&]
          { f.lf.tabBackgroundColour = juce::Colour (0xff202020); },
          true },
        { "the view's size", tick, [&]
          { f.view.setSize (f.view.getWidth() + 1, 400); },
          true },
    };
    for (const auto& c : cases)
    {
        // The smoothing of an earlier case settles while hidden; then a tick a whole step later
        // asks for a frame of the state as it is now.
        f.view.renderEnabled = false;
        for (int i = 0; i < 600; ++i)
        {
            f.view.advanceClock (tick);
            f.view.timerCallback();
        }
        f.view.renderEnabled = true;
        f.view.advanceClock (step);
        f.view.timerCallback();
        const auto before = f.view.getRequestedFrames();
        f.view.advanceClock ((juce::uint32) c.sinceLastFrameMs);
        c.change();
        f.view.timerCallback();
        EXPECT_EQ (f.view.getRequestedFrames() - before, c.asks ? 1 : 0) << c.what;
    }
}

// Between two frames the level may dip and rise many times; the next frame shows the highest.
TEST (ParameterArtComponent, AFrameShowsTheHighestLevelSinceTheLastOne)
{
    SmallProcessor processor ({ 0.5f });
    ParameterArtFixture f;
    f.view.stoppedClockMs = 1000;
    f.view.setValueTreeState (&processor.store);
    constexpr auto step = (juce::uint32) ParameterArtComponent::animationStepMs;
    struct Case
    {
        std::vector<float> levels; // handed over one tick apart
        float shown;
    };
    const Case cases[] = {
        { { 0.25f, 0.166f, 0.25f, 0.166f }, 0.25f },
        { { 0.166f, 0.166f }, 0.166f },
        { { 0.1f, 0.9f, 0.2f }, 0.9f },
        { { 0.0f }, 0.2f }, // the level at the last frame lasted until the first new reading
        { { 0.0f }, 0.0f },
    };
    for (const auto& c : cases)
    {
        for (const auto l : c.levels)
        {
            f.view.setOutputLevel (l);
            f.view.advanceClock (1);
            f.view.timerCallback();
        }
        f.view.advanceClock (step);
        const auto before = f.view.getRequestedFrames();
        f.view.timerCallback();
        EXPECT_EQ (f.view.getRequestedFrames(), before + 1);
        EXPECT_FLOAT_EQ (f.view.copySnapshot().level, c.shown);
    }

    // A peak while the view was hidden is not shown once it is on screen again.
    f.view.renderEnabled = false;
    for (const auto l : { 0.8f, 0.1f })
    {
        f.view.setOutputLevel (l);
        f.view.advanceClock (step);
        f.view.timerCallback();
    }
    f.view.renderEnabled = true;
    f.view.advanceClock (step);
    f.view.timerCallback();
    EXPECT_FLOAT_EQ (f.view.copySnapshot().level, 0.1f);
}

TEST (ParameterArtComponent, WorkerTracesOnRequestAndSwapsTheBuffersThreaded)
{
    SmallProcessor processor ({ 0.25f, 0.5f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);

    // A hidden view keeps ticking but asks for no render.
    f.view.renderEnabled = false;
    f.view.timerCallback();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (f.view.getCompletedPasses(), 0);
    EXPECT_FALSE (f.view.isFrontBufferReady());

    f.view.renderEnabled = true;
    ASSERT_TRUE (f.tickAndWait());
    EXPECT_TRUE (f.view.isFrontBufferReady());
    EXPECT_EQ (f.view.getFrontLineCount(), 64);
    EXPECT_GT (countLitPixels (f.paint(), f.view.getLocalBounds()), 500);

    // A view too small for the engine's area renders nothing and keeps the lines it has.
    f.view.setSize (15, 4);
    f.view.timerCallback();
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    EXPECT_EQ (f.view.getCompletedPasses(), 1);
    EXPECT_EQ (f.view.getFrontLineCount(), 64);
    EXPECT_EQ (countLitPixels (f.paint(), f.view.getLocalBounds()), 0); // paint's own area is empty
}

TEST (ParameterArtComponent, IsolinesAreTracedOnTheWorkerNotInPaintThreaded)
{
    SmallProcessor processor ({ 0.6f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    f.view.getSettings().mode = 1;
    f.view.getSettings().smoothing = 0.5f;
    f.view.renderEnabled = false;
    f.view.timerCallback();
    EXPECT_EQ (countLitPixels (f.paint(), f.view.getLocalBounds()), 0);

    f.view.renderEnabled = true;
    ASSERT_TRUE (f.tickAndWait());
    EXPECT_EQ (f.view.getFrontLineCount(), 64);
    const auto image = f.paint();
    EXPECT_GT (countLitPixels (image, f.view.getLocalBounds()), 500);
}

TEST (ParameterArtComponent, LinesStopAtThePanelAreasThreaded)
{
    SmallProcessor processor ({ 0.4f, 0.9f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    f.view.getSettings().lineCount = 400;
    const juce::Rectangle<int> panel (100, 50, 300, 200);
    f.view.setPanelAreas ({ panel });
    ASSERT_TRUE (f.tickAndWait());
    const auto image = f.paint();
    EXPECT_EQ (countLitPixels (image, panel), 0);
    EXPECT_GT (countLitPixels (image, { 0, 260, 640, 140 }), 200);
    EXPECT_EQ (countLitPixels (image, { 0, 0, 12, 400 }), 0); // the side inset stays clear too

    f.view.setPanelAreas ({});
    const auto open = f.paint();
    EXPECT_GT (countLitPixels (open, panel), 100);
}

TEST (ParameterArtComponent, PaintShowsTheWorkersLastImageUntilItPublishesAnotherThreaded)
{
    SmallProcessor processor ({ 0.35f, 0.8f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    ASSERT_TRUE (f.tickAndWait());
    const auto first = f.paint();

    // Live edits change nothing on screen until a pass has rasterised them.
    f.view.getSettings().lineCount = 400;
    f.view.getSettings().mode = 1;
    f.view.setOutputLevel (1.0f);
    const auto again = f.paint();
    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly), b (again, juce::Image::BitmapData::readOnly);
    bool same = true;
    for (int y = 0; y < first.getHeight() && same; ++y)
        same = std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.lineStride) == 0;
    EXPECT_TRUE (same);

    f.view.getSettings().mode = 0;
    ASSERT_TRUE (f.tickAndWait());
    EXPECT_EQ (f.view.getFrontLineCount(), 400);
    EXPECT_GT (countLitPixels (f.paint(), f.view.getLocalBounds()), countLitPixels (first, f.view.getLocalBounds()));
}

TEST (InkTiles, FindsTheTilesWithInkAndMapsThemBackThroughTheScale)
{
    constexpr int t = zu::gui::InkTiles::tileSize;
    juce::Image image (juce::Image::ARGB, 3 * t + 5, 2 * t, true);
    image.setPixelAt (0, 0, juce::Colours::white.withAlpha (0.01f)); // faint ink counts
    image.setPixelAt (3 * t + 4, 2 * t - 1, juce::Colours::red); // the partial last column
    image.setPixelAt (t + 1, t, juce::Colours::red);

    zu::gui::InkTiles tiles;
    tiles.scan (image);
    ASSERT_EQ (tiles.getColumns(), 4);
    ASSERT_EQ (tiles.getRows(), 2);
    const std::vector<std::pair<int, int>> inked { { 0, 0 }, { 1, 1 }, { 3, 1 } };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (tiles.isInked (c, r), std::find (inked.begin(), inked.end(), std::make_pair (c, r)) != inked.end()) << c << "," << r;

    // Drawn at twice the pixel scale: tiles map to half their size in view coordinates.
    const auto area = tiles.toArea (2.0f);
    EXPECT_TRUE (area.containsRectangle ({ 0, 0, t / 2, t / 2 }));
    EXPECT_TRUE (area.containsRectangle ({ t / 2, t / 2, t / 2, t / 2 }));
    EXPECT_FALSE (area.intersectsRectangle ({ t, 0, t / 2, t / 2 }));

    // Neighbours in a row join; the union keeps both maps' ink.
    juce::Image other (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    other.setPixelAt (2 * t, t + 3, juce::Colours::red);
    zu::gui::InkTiles more;
    more.scan (other);
    tiles.addInkOf (more);
    EXPECT_TRUE (tiles.isInked (2, 1));
    EXPECT_EQ (tiles.toArea (1.0f).getNumRectangles(), 2); // (0,0) and the joined run (1..3, 1)

    tiles.scan (juce::Image());
    EXPECT_EQ (tiles.getColumns(), 0);
    EXPECT_TRUE (tiles.toArea (1.0f).isEmpty());

    // An RGB image is inked where it differs from its background, by as little as one step.
    const auto background = juce::Colour (0xffdedede);
    juce::Image laid (juce::Image::RGB, 2 * t + 3, t, false);
    laid.clear (laid.getBounds(), background);
    laid.setPixelAt (2 * t + 2, 5, juce::Colour (0xffdededf));
    tiles.scan (laid, background);
    ASSERT_EQ (tiles.getColumns(), 3);
    EXPECT_FALSE (tiles.isInked (0, 0));
    EXPECT_FALSE (tiles.isInked (1, 0));
    EXPECT_TRUE (tiles.isInked (2, 0));
    tiles.scan (laid, juce::Colours::black); // against another background every tile has ink
    EXPECT_TRUE (tiles.isInked (0, 0) && tiles.isInked (1, 0));
}

// Over an opaque tab background the worker lays the lines over it, and the opaque frame still
// covers only the free area: the panels and the side insets keep what lay under the view.
TEST (ParameterArtComponent, AnOpaqueFrameCoversOnlyTheFreeAreaThreaded)
{
    SmallProcessor processor ({ 0.4f, 0.9f });
    ParameterArtFixture f;
    const auto tab = juce::Colour (0xffdedede), under = juce::Colour (0xffff00ff);
    f.lf.tabBackgroundColour = tab;
    f.view.setValueTreeState (&processor.store);
    f.view.getSettings().lineCount = 400;
    const juce::Rectangle<int> panel (100, 50, 300, 200);
    f.view.setPanelAreas ({ panel });
    ASSERT_TRUE (f.tickAndWait());
    const auto image = f.paint (under);

    int lines = 0, covered = 0, uncovered = 0;
    const juce::Rectangle<int> free (12, 2, 616, 391); // the view less its insets
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (free.contains (x, y) && ! panel.contains (x, y))
            {
                covered += pixel == under ? 0 : 1;
                lines += pixel == tab || pixel == under ? 0 : 1;
            }
            else
                uncovered += pixel == under ? 0 : 1;
        }
    EXPECT_EQ (covered, free.getWidth() * free.getHeight() - panel.getWidth() * panel.getHeight());
    EXPECT_GT (lines, 500);
    EXPECT_EQ (uncovered, 0);

    // With the noise visualisation on the frame is traced transparent again, so the field beneath
    // the lines shows.
    f.view.getSettings().noiseVisualisation = 1;
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    ASSERT_TRUE (f.tickAndWait());
    // Counted over the free area, not read at one pixel: the animated lines may cross any one of them.
    const auto withField = f.paint (under);
    int fieldShows = 0;
    for (int y = free.getY(); y < free.getBottom(); ++y)
        for (int x = free.getX(); x < free.getRight(); ++x)
            fieldShows += ! panel.contains (x, y) && withField.getPixelAt (x, y) == under ? 1 : 0;
    EXPECT_GT (fieldShows, (free.getWidth() * free.getHeight() - panel.getWidth() * panel.getHeight()) / 2);
}

// A tick repaints only where the old or the new image has ink, never inside a panel, and that
// covers every pixel the new frame changes.
TEST (ParameterArtComponent, TickRepaintsOnlyTheTilesTheNewFrameCanChangeThreaded)
{
    SmallProcessor processor ({ 0.2f, 0.7f, 0.4f });
    ParameterArtFixture f (900, 500);
    f.lf.tabBackgroundColour = juce::Colour (0xffdedede); // frames laid over it, as by default
    f.view.setValueTreeState (&processor.store);
    f.view.getSettings().lineCount = 4;
    const juce::Rectangle<int> panel (300, 150, 250, 150);
    f.view.setPanelAreas ({ panel });

    // Publishes one image, then takes it without asking for another, and shows it.
    auto publishAndTake = [&f]
    {
        f.view.renderEnabled = true;
        EXPECT_TRUE (f.tickAndWait());
        f.view.renderEnabled = false;
        f.view.repainted.clear();
        f.view.timerCallback();
        return f.paint();
    };
    publishAndTake(); // the first image repaints everything
    const auto before = f.paint();

    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    f.view.setOutputLevel (0.9f); // every line changes brightness
    const auto after = publishAndTake();
    const auto& region = f.view.repainted;

    int changed = 0, outside = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
            {
                ++changed;
                outside += region.containsPoint ({ x, y }) ? 0 : 1;
            }
    EXPECT_GT (changed, 100);
    EXPECT_EQ (outside, 0);
    EXPECT_FALSE (region.intersectsRectangle (panel.reduced (1)));
    juce::int64 area = 0;
    for (const auto& r : region)
        area += (juce::int64) r.getWidth() * r.getHeight();
    EXPECT_LT (area, (juce::int64) f.view.getWidth() * f.view.getHeight() / 2) << area;

    // A new tab background changes every pixel of an opaque frame, ink or not, and so does a
    // change between opaque and transparent frames.
    for (const auto tab : { juce::Colour (0xff303030), juce::Colour(), juce::Colour (0xffdedede) })
    {
        f.lf.tabBackgroundColour = tab;
        publishAndTake();
        EXPECT_TRUE (f.view.repainted.containsRectangle ({ 0, 0, 900, 150 })) << tab.toString();
        publishAndTake();
        EXPECT_FALSE (f.view.repainted.containsRectangle ({ 0, 0, 900, 150 })) << tab.toString();
    }

    // Seeds are drawn from the live state in paint, so while there are any (and once after) the
    // whole free area is repainted.
    f.click ({ 100.0f, 100.0f });
    ASSERT_EQ (f.view.getManualSeeds().size(), 1u);
    publishAndTake();
    EXPECT_TRUE (f.view.repainted.containsRectangle ({ 0, 0, 900, 150 }));
    EXPECT_FALSE (f.view.repainted.intersectsRectangle (panel.reduced (1)));
}

TEST (ParameterArtComponent, SeedsAreAddedMovedAndRemovedWithTheMouse)
{
    SmallProcessor processor ({ 0.5f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    using P = juce::Point<float>;

    f.click ({ 100, 100 });
    f.click ({ 300, 200 });
    ASSERT_EQ (f.view.getManualSeeds().size(), 2u);

    // A press within 15 pixels grabs the seed instead of adding one; the drag moves it.
    f.press ({ 110, 105 });
    f.drag ({ 150, 160 });
    f.release ({ 150, 160 });
    ASSERT_EQ (f.view.getManualSeeds().size(), 2u);
    EXPECT_EQ (f.view.getManualSeeds()[0], P (150, 160));
    f.drag ({ 10, 10 }); // no seed held after the release
    EXPECT_EQ (f.view.getManualSeeds()[0], P (150, 160));

    // A right press within 20 pixels removes the nearest seed; further away it opens the menu.
    f.click ({ 318, 200 }, true);
    ASSERT_EQ (f.view.getManualSeeds().size(), 1u);
    EXPECT_EQ (f.view.menusShown, 0);
    f.click ({ 500, 350 }, true);
    EXPECT_EQ (f.view.getManualSeeds().size(), 1u);
    EXPECT_EQ (f.view.menusShown, 1);

    // Seed lines and handles are drawn in flow-line mode.
    const auto image = f.paint();
    EXPECT_GT (countLitPixels (image, { 142, 152, 17, 17 }), 20);
}

TEST (ParameterArtComponent, ContextMenuOffersTheFlowSettingsMetricsAndSeedCommands)
{
    SmallProcessor processor ({ 0.5f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    f.click ({ 100, 100 });

    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };
    std::vector<Item> items;
    const auto menu = f.view.buildContextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID != 0)
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    const Item expected[] = {
        { 200, "Flow Settings...", true, false },
        { 300, "Performance Metrics: OFF", true, false },
        { 12, "Seeds: 1", false, false },
        { 22, "Clear Seeds", true, false },
        { 30, "Left click: Add seed", false, false },
        { 31, "Left drag: Move seed", false, false },
        { 32, "Right click: Remove seed", false, false },
    };
    ASSERT_EQ (items.size(), std::size (expected));
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].id);
        EXPECT_EQ (items[i].text, expected[i].text);
        EXPECT_EQ (items[i].enabled, expected[i].enabled) << i;
        EXPECT_EQ (items[i].ticked, expected[i].ticked) << i;
    }

    f.view.handleMenuResult (300);
    EXPECT_GT (countLitPixels (f.paint(), { 5, 352, 240, 38 }), 5000); // the metrics overlay
    f.view.handleMenuResult (22);
    EXPECT_TRUE (f.view.getManualSeeds().empty());
}

TEST (ParameterArtComponent, SnapshotAndSwapUnderThreadsThreaded)
{
    SmallProcessor processor ({ 0.1f, 0.7f, 0.3f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    std::mt19937 random (1234);
    for (int i = 0; i < 150; ++i)
    {
        auto& settings = f.view.getSettings();
        settings.lineCount = (int) (random() % 120);
        settings.mode = (int) (random() % 2);
        settings.traceDirection = (int) (random() % 3);
        settings.startZone = (int) (random() % 2);
        f.view.setOutputLevel ((float) (random() % 100) / 100.0f);
        f.view.timerCallback();
        f.paint();
        if (i % 10 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    auto& settings = f.view.getSettings();
    settings.lineCount = 77;
    settings.mode = 0;
    ASSERT_TRUE (f.tickAndWait());
    // Passes started by earlier ticks may still finish; the last request always renders.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (f.view.getFrontLineCount() != 77 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_EQ (f.view.getFrontLineCount(), 77);
    EXPECT_EQ (f.view.copySnapshot().settings.lineCount, 77);
}

TEST (ParameterArtComponent, DestructionStopsAWorkerInTheMiddleOfAPassThreaded)
{
    SmallProcessor processor ({ 0.5f });
    for (int run = 0; run < 5; ++run)
    {
        auto f = std::make_unique<ParameterArtFixture>();
        f->view.setValueTreeState (&processor.store);
        auto& settings = f->view.getSettings();
        settings.lineCount = 999;
        settings.stepsMin = settings.stepsMax = 999;
        settings.octavesMin = settings.octavesMax = 9;
        f->view.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (run * 3));
        f.reset();
    }
}

// The view goes while its worker is stalled on a line (a starved core), tracing or drawing, in both
// modes: the destructor joins the worker, which then takes no further line.
TEST (ParameterArtComponent, DestructionWaitsForAWorkerStalledOnALineThreaded)
{
    constexpr int lines = 40;
    SmallProcessor processor ({ 0.5f });
    for (const auto mode : { 0, 1 })
        for (const auto drawing : { false, true })
        {
            SCOPED_TRACE (juce::String (mode) + (drawing ? " drawing" : " tracing"));
            auto f = std::make_unique<ParameterArtFixture>();
            f->view.setValueTreeState (&processor.store);
            auto& settings = f->view.getSettings();
            settings.mode = mode;
            settings.lineCount = lines;
            const zu::test::WorkerPause pause ("parameter art", 150, drawing ? lines : 0);
            f->view.timerCallback();
            pause.destroyWhileHeld ([&]
                                    { f.reset(); });
        }
}

TEST (ParameterArtComponent, LinesKeepTheirOwnStrengthOverEveryNoiseVisualisationThreaded)
{
    SmallProcessor processor ({ 0.4f, 0.9f });
    ParameterArtFixture f;
    f.view.setValueTreeState (&processor.store);
    f.view.getSettings().lineCount = 400;
    auto strongestAlpha = [&] (int visualisation)
    {
        f.view.getSettings().noiseVisualisation = visualisation;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_TRUE (f.tickAndWait());
        const auto image = f.paint();
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());
        return strongest;
    };
    const auto alone = strongestAlpha (0);
    ASSERT_GT (alone, 150);
    // Drawn over a translucent field, a line can only come out stronger than alone.
    for (const int visualisation : { 1, 2, 3 })
        EXPECT_GE (strongestAlpha (visualisation), alone - 2) << "visualisation " << visualisation;
}
