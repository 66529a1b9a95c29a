/*
 * Checks the loop waveform view by painting it off screen and reading pixels, by sending it mouse
 * events, and by comparing the column data that feeds it. The view tests change a shared display
 * state, hand it over with show() and then paint or press; a changed state has no effect until
 * show() is called. The column tests need no view: they run computeWaveform step by step beside a
 * scan that starts afresh each time, and both must give the same minima and maxima.
 */
#include "tests/gui/loopers/LooperTestSupport.h"

#include "dsp/loopers/LoopPlayback.h"
#include "gui/loopers/LooperWaveformComponent.h"

using zu::gui::LooperWaveformComponent;
namespace lt = zu::test::loopers;

namespace
{
struct WaveformFixture : ::testing::Test
{
    // A width of 400 makes fractions easy to turn into pixels: 0.25 is pixel 100 and 0.75 is pixel
    // 300. The tests below rely on this size and on content being present.
    WaveformFixture()
    {
        lt::useTestColours (lookAndFeel);
        view.setSize (400, 40);
        state.hasContent = true;
        state.lengthSeconds = 10.0;
        view.setDisplayState (state);
    }

    void show() { view.setDisplayState (state); }
    juce::Image paint() { return lt::paintToImage (view); }
    static bool isColour (juce::Colour pixel, juce::Colour expected) { return pixel.getARGB() == expected.getARGB(); }

    zuCustomLookAndFeel lookAndFeel;
    LooperWaveformComponent view { &lookAndFeel };
    LooperWaveformComponent::DisplayState state;
};
} // namespace

TEST (LooperWaveformFormatTime, MinutesSecondsAndHundredths)
{
    const struct
    {
        // Hundredths are cut, not rounded: 61.257 seconds gives 1:01.25. A negative time shows as
        // zero.
        double seconds;
        const char* text;
    } rows[] { { -1.0, "0:00.00" }, { 0.0, "0:00.00" }, { 61.257, "1:01.25" }, { 600.0, "10:00.00" }, { 9.5, "0:09.50" } };
    for (const auto& row : rows)
        EXPECT_EQ (LooperWaveformComponent::formatTime (row.seconds), row.text) << row.seconds;
}

TEST_F (WaveformFixture, WithoutContentOnlyTheBackgroundIsPaintedTintedWhileRecording)
{
    state.hasContent = false;
    state.isRecording = true;
    state.recordCursor = 0.5f;
    show();
    const auto image = paint();
    const auto tint = juce::Colours::black.interpolatedWith (juce::Colours::red, 0.5f);
    // These columns are where the region markers (0, 1, 399) and a record cursor at 0.5 (200, 201)
    // would be drawn, so an even tint shows that neither was.
    for (int x : { 0, 1, 200, 201, 399 })
        for (int y : { 0, 20, 39 })
            EXPECT_TRUE (isColour (image.getPixelAt (x, y), tint)) << x << "," << y;
}

TEST_F (WaveformFixture, MarkersCursorsAndLoadBarLandOnTheirPixels)
{
    const auto fill = lookAndFeel.fillColour;
    // Region 0..1: start bar 0-1, end bar 398-399, end caps 392-399.
    auto image = paint();
    for (int x : { 0, 1, 398, 399 })
        EXPECT_TRUE (isColour (image.getPixelAt (x, 20), fill)) << x;
    EXPECT_FALSE (isColour (image.getPixelAt (2, 20), fill));
    EXPECT_FALSE (isColour (image.getPixelAt (397, 20), fill));
    for (int x : { 0, 7, 392, 399 })
        EXPECT_TRUE (isColour (image.getPixelAt (x, 1), fill)) << x;
    EXPECT_FALSE (isColour (image.getPixelAt (8, 1), fill));
    EXPECT_FALSE (isColour (image.getPixelAt (391, 1), fill));

    // Reverse playback a quarter into the region 100..300 reads from the end: pixel 250.
    state.loopStart = 0.25f;
    state.loopEnd = 0.75f;
    state.isReversed = true;
    state.playCursor = 0.25f;
    show();
    image = paint();
    EXPECT_TRUE (isColour (image.getPixelAt (250, 20), fill));
    EXPECT_TRUE (isColour (image.getPixelAt (251, 20), fill));
    // The cursor is two pixels wide and starts at its computed position: 300 - 0.25 * 200 = 250,
    // so 249 stays clear.
    EXPECT_FALSE (isColour (image.getPixelAt (249, 20), fill));

    // Recording puts the red cursor at the record fraction of the width, whatever the region.
    state.isReversed = false;
    state.isRecording = true;
    state.recordCursor = 0.5f;
    show();
    image = paint();
    EXPECT_TRUE (isColour (image.getPixelAt (200, 20), juce::Colours::red));
    EXPECT_TRUE (isColour (image.getPixelAt (201, 20), juce::Colours::red));

    // A quarter loaded: strong bar over 0-99, faint over 100-399; none when complete.
    state = {};
    state.hasContent = true;
    state.loopStart = 0.5f; // keeps the start marker off the bar's ends
    state.loadProgress = 0.25f;
    show();
    image = paint();
    // The expected colours are blended here in the same way as on screen; the checks allow a
    // difference of 2 for rounding in the blend.
    const auto strong = juce::Colours::black.overlaidWith (fill.withAlpha (0.6f));
    const auto faint = juce::Colours::black.overlaidWith (fill.withAlpha (0.3f));
    for (int x : { 10, 99 })
        EXPECT_NEAR (image.getPixelAt (x, 39).getGreen(), strong.getGreen(), 2) << x;
    for (int x : { 100, 150, 390 })
        EXPECT_NEAR (image.getPixelAt (x, 38).getGreen(), faint.getGreen(), 2) << x;
    state.loadProgress = 1.0f;
    show();
    EXPECT_TRUE (isColour (paint().getPixelAt (150, 39), juce::Colours::black));
}

TEST_F (WaveformFixture, ColumnsAreDrawnOnlyAtTheViewWidthAndFlatOnesStillShowOnePixel)
{
    std::vector<float> mins (400, -0.5f), maxs (400, 0.5f);
    // Column 50 is flat, with minimum and maximum both zero, so it has no height of its own.
    mins[50] = maxs[50] = 0.0f;
    state.waveformMin = &mins;
    state.waveformMax = &maxs;
    state.waveformColumns = 400;
    state.loopStart = 0.25f; // pixels below 100 lie outside the region
    show();
    // The request callback only counts. It supplies no columns, which is why the view stays empty
    // after the resize below.
    int requests = 0;
    view.onWaveformRequest = [&] (int)
    { ++requests; };

    auto image = paint();
    EXPECT_EQ (requests, 0);
    const auto inside = juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha (0.7f));
    const auto outside = juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha (0.15f));
    // Half amplitude in a view 40 high reaches 20 * 0.5 = 10 pixels from the middle at row 20.
    // Rows 10 and 29 are therefore inside the column, and rows 9 and 31 outside it.
    EXPECT_NEAR (image.getPixelAt (200, 10).getRed(), inside.getRed(), 2);
    EXPECT_NEAR (image.getPixelAt (200, 29).getRed(), inside.getRed(), 2);
    EXPECT_TRUE (isColour (image.getPixelAt (200, 9), juce::Colours::black));
    EXPECT_TRUE (isColour (image.getPixelAt (200, 31), juce::Colours::black));
    EXPECT_NEAR (image.getPixelAt (60, 20).getRed(), outside.getRed(), 2);
    // The flat column still paints the middle row, in the faint colour because pixel 50 lies
    // before the region start at 100. Row 18 stays black, so it has not grown to its neighbours'
    // height.
    EXPECT_NEAR (image.getPixelAt (50, 20).getRed(), outside.getRed(), 2);
    EXPECT_TRUE (isColour (image.getPixelAt (50, 18), juce::Colours::black));

    // A width change asks for new columns and draws none until they arrive.
    view.setSize (300, 40);
    image = paint();
    EXPECT_EQ (requests, 1);
    EXPECT_TRUE (isColour (image.getPixelAt (200, 20), juce::Colours::black));
}

TEST_F (WaveformFixture, PressesGrabTheMarkerWithinNinePixelsAndTheStartWinsATie)
{
    state.loopStart = 0.25f; // pixel 100
    state.loopEnd = 0.75f; // pixel 300
    show();
    const struct
    {
        // The marker is 1 for the start, 2 for the end and 0 for none. Reach is nine pixels on
        // both sides: 91 and 109 grab the start at 100, while 90 and 110 miss it.
        int x, marker;
    } rows[] { { 91, 1 }, { 90, 0 }, { 109, 1 }, { 110, 0 }, { 291, 2 }, { 309, 2 }, { 310, 0 }, { 200, 0 } };
    for (const auto& row : rows)
        EXPECT_EQ (view.hitTestMarker (row.x), row.marker) << row.x;

    // The end is now at 0.26 * 400 = 104, so a press at 102 is two pixels from both markers.
    state.loopEnd = 0.26f; // pixel 104, within reach of the start as well
    show();
    EXPECT_EQ (view.hitTestMarker (102), 1);

    state.hasContent = false;
    show();
    // Pixel 100 would grab the start marker if there were content; without it the press must leave
    // nothing to drag.
    view.mouseDown (lt::mouseAt (view, { 100, 20 }));
    EXPECT_EQ (view.getDragMarker(), 0);
}

TEST_F (WaveformFixture, DraggingKeepsTheRegionAHundredthWideAndReleaseHidesTheLabel)
{
    state.loopStart = 0.25f;
    state.loopEnd = 0.75f;
    show();
    std::vector<float> starts, ends;
    view.onLoopStartChanged = [&] (float v)
    { starts.push_back (v); };
    view.onLoopEndChanged = [&] (float v)
    { ends.push_back (v); };

    // The press is two pixels beside the marker at 100, within its reach.
    view.mouseDown (lt::mouseAt (view, { 102, 20 }));
    EXPECT_EQ (view.getDragMarker(), 1);
    EXPECT_TRUE (view.isShowingPositionLabel());
    EXPECT_TRUE (starts.empty()); // a press alone does not move the region
    // Pixel 380 is 0.95 of the width, past the end at 0.75, so the start stops at 0.74. Pixel -20
    // lies left of the view and gives 0.
    view.mouseDrag (lt::mouseAt (view, { 380, 20 }));
    view.mouseDrag (lt::mouseAt (view, { -20, 20 }));
    ASSERT_EQ (starts.size(), 2u);
    EXPECT_FLOAT_EQ (starts[0], 0.75f - 0.01f);
    EXPECT_FLOAT_EQ (starts[1], 0.0f);
    view.mouseUp (lt::mouseAt (view, { -20, 20 }));
    EXPECT_EQ (view.getDragMarker(), 0);
    EXPECT_FALSE (view.isShowingPositionLabel());

    view.mouseDown (lt::mouseAt (view, { 300, 20 }));
    // Pixel 40 is 0.1 and is held at 0.26, one hundredth above the start. That start is still 0.25
    // although the drag above reported 0: the test never passes the reported values back through
    // show(), so the region given to the view has not moved.
    view.mouseDrag (lt::mouseAt (view, { 40, 20 }));
    view.mouseDrag (lt::mouseAt (view, { 500, 20 }));
    ASSERT_EQ (ends.size(), 2u);
    EXPECT_FLOAT_EQ (ends[0], 0.25f + 0.01f);
    EXPECT_FLOAT_EQ (ends[1], 1.0f);

    // Near the right edge the label box ends at the edge instead of overflowing it.
    view.mouseDrag (lt::mouseAt (view, { 399, 20 }));
    const auto image = paint();
    bool textInside = false;
    // The label text is yellow, so it has high red and low blue. The green markers have no red and
    // cannot pass for it, and the range ends before the end caps at 392. The button is still held
    // here, which keeps the label on screen.
    for (int x = 340; x < 392; ++x)
        for (int y = 4; y < 20; ++y)
            textInside = textInside || (image.getPixelAt (x, y).getBlue() < 50 && image.getPixelAt (x, y).getRed() > 150);
    EXPECT_TRUE (textInside);
}

namespace
{
// Holds everything computeWaveform works on, so that columns, dirty flag and scan progress carry
// over from one call to the next. A test that wants a complete rescan resets the scan member
// first.
struct ColumnScanner
{
    juce::AudioBuffer<float> buffer;
    juce::CriticalSection lock;
    std::vector<float> mins, maxs;
    int columns = 0;
    std::atomic<bool> dirty { true };
    zu::dsp::loop::WaveformScan scan;

    // The content number tells one load from another; the loaded count says how many samples of
    // the buffer may be read so far.
    void compute (int length, int loaded, int width, juce::uint64 content)
    {
        const std::atomic<int> loadedCount { loaded };
        zu::dsp::loop::computeWaveform (buffer, lock, length, loadedCount, width, mins, maxs, columns, dirty, scan, content);
    }
};

void fillNoise (juce::AudioBuffer<float>& buffer, juce::int64 seed, int from = 0)
{
    // The same seed gives the same noise, so two buffers filled alike are equal sample for sample.
    juce::Random random (seed);
    for (int i = from; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
}
} // namespace

TEST (LooperWaveformColumns, IncrementalScansDuringALoadEqualAFullRescan)
{
    // The length does not divide evenly by the width (about 181.8 samples a column), so column
    // edges fall between samples and an error in continuing a partly filled column would show.
    constexpr int length = 100003, width = 550;
    ColumnScanner incremental, full;
    incremental.buffer.setSize (1, length);
    full.buffer.setSize (1, length);
    fillNoise (incremental.buffer, 1);
    fillNoise (full.buffer, 1);

    // The counts cover a repeat with nothing new, a step of 190 samples that is little more than
    // one column, a step of a single sample, and the completed load.
    for (int loaded : { 44100, 44100, 44290, 60000, 60001, 99999, length })
    {
        incremental.compute (length, loaded, width, 7);
        full.scan = {};
        full.compute (length, loaded, width, 7);
        EXPECT_EQ (incremental.mins, full.mins) << loaded;
        EXPECT_EQ (incremental.maxs, full.maxs) << loaded;
        // The flag has to stay set while samples are missing, or the columns would stop following
        // the load.
        EXPECT_EQ (incremental.dirty.load(), loaded < length);
    }

    // Another load of the same length rescans everything, even at the count the last scan
    // covered; so do a new width and a loaded count below the last one.
    const struct
    {
        juce::uint64 content;
        int loaded, width;
        bool newData;
    } steps[] { { 7, 50000, width, false }, { 8, 50000, width, true }, { 8, 60000, width, false }, { 8, 70000, 400, false }, { 8, 65000, 400, true }, { 9, 90000, 400, true } };
    for (const auto& step : steps)
    {
        // New noise replaces the whole buffer, so any column kept from the previous scan would
        // differ from the reference.
        if (step.newData)
            fillNoise (incremental.buffer, (juce::int64) step.content * 31 + step.loaded);
        full.buffer.makeCopyOf (incremental.buffer);
        incremental.compute (length, step.loaded, step.width, step.content);
        full.scan = {};
        full.compute (length, step.loaded, step.width, step.content);
        EXPECT_EQ (incremental.mins, full.mins) << step.content << " " << step.loaded;
        EXPECT_EQ (incremental.maxs, full.maxs) << step.content << " " << step.loaded;
    }
}
