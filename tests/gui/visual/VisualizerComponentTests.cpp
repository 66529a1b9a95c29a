/*
 * Checks the visualizer's spectrum maths, colours, gestures, labels and threading by calling the
 * component directly, without a window. Fixture owns a look-and-feel and a component, sends
 * made-up mouse events to it and paints it into an image whose pixels the tests read. Samples go
 * in through pushSamples and are rendered on the component's own thread, so tests that look at a
 * rendered result first wait for the rendered batch count to rise. Button clicks and repaints
 * travel as messages, so those tests pump the message queue before they look or before they end.
 */
#include <gtest/gtest.h>

#include "gui/visual/VisualizerComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "support/MessagePump.h"
#include "support/WorkerPause.h"

#include <chrono>
#include <cmath>
#include <thread>

using zu::gui::VisualizerComponent;

namespace
{
// The drag distance is what the component can read as pos minus down, so a press passes the same
// point twice, while a drag or release keeps the original press point in down. Both times are the
// present moment and the click count is 1, so these events can't stand for double-clicks or long
// presses.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::ModifierKeys mods, juce::Point<int> down)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down.toFloat(), juce::Time::getCurrentTime(), 1, false);
}

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys shiftRight { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys ctrlRight { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier };

// The look-and-feel is declared before the component built from it, so it is constructed first and
// destroyed last. Swapping the two members would hand the component an object that does not exist
// yet.
struct Fixture
{
    zuCustomLookAndFeel lf;
    VisualizerComponent v { lf };

    // The default width of 310 gives panes of 150 pixels, and several tests below rest their pixel
    // positions on that.
    Fixture (int w = 310, int h = 115)
    {
        v.setSize (w, h);
        paint();
    }

    // Starts from a transparent image and calls the component's own paint, which leaves out its
    // child components. The sync and maximise buttons are therefore absent from the picture and
    // can't be mistaken for label pixels.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
        juce::Graphics g (image);
        v.paint (g);
        return image;
    }

    juce::Point<int> inLeftPane() const { return v.getLeftPane().getCentre(); }

    // Sends the press without a release, which is enough for right-clicks because they act on the
    // press. A left click needs its release too, so tests make one with drag (0, 0).
    void press (juce::ModifierKeys mods) { v.mouseDown (mouseAt (v, inLeftPane(), mods, inLeftPane())); }

    // Plays a whole gesture: press at the pane's centre, one move straight to the end point,
    // release there. Since the move is a single jump, the outcome depends on the total distance
    // and not on the steps between. With (0, 0) the gesture counts as a click and toggles the
    // pause.
    void drag (int dx, int dy, juce::ModifierKeys mods = left)
    {
        const auto start = inLeftPane();
        v.mouseDown (mouseAt (v, start, mods, start));
        v.mouseDrag (mouseAt (v, start + juce::Point<int> (dx, dy), mods, start));
        v.mouseUp (mouseAt (v, start + juce::Point<int> (dx, dy), mods, start));
    }

    // The same batch pushed count times, each one rendered before the next.
    bool pushBatches (const std::vector<float>& leftSamples, const std::vector<float>& rightSamples, int count)
    {
        // The right channel is read up to the left one's length, so rightSamples must hold at
        // least as many values.
        for (int batch = 1; batch <= count; ++batch)
        {
            // Counted before the push: the render thread may finish the batch before we look.
            const auto rendered = v.getRenderedBatchCount();
            v.pushSamples (leftSamples.data(), rightSamples.data(), (int) leftSamples.size());
            if (! waitForBatches (rendered + 1))
                return false;
        }
        return true;
    }

    // Right-clicks step round the cycle waveform, spectrum, spectrogram until the wanted mode
    // comes up. A mode outside that cycle would keep this loop running forever.
    void setMode (int mode)
    {
        while (v.getDisplayMode() != mode)
            press (right);
    }

    // The count is the total since the component was made, not the number of further batches, so a
    // caller that has already rendered some must add them. After three seconds without reaching it
    // the result is false, which turns a stuck render thread into a failed test instead of a hang.
    bool waitForBatches (int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (v.getRenderedBatchCount() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }
};

// Frequency is given per sample: a tone of f Hz at rate r is f / r, and k / n puts exactly k
// cycles into n samples, the centre of FFT bin k. The phase is in radians.
std::vector<float> sine (int n, double cyclesPerSample, float amplitude, double phase = 0.0)
{
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i + phase);
    return out;
}

// Brightness is the largest of red, green and blue, so a strongly coloured pixel counts as bright
// just as a white one does. Transparent black counts as dark.
bool brightPixelIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                return true;
    return false;
}
} // namespace

// Calls computeSpectrum from the test itself, so nothing has to be waited for. The amplitude is
// chosen as 10^(4/20) / 8192, which the transform turns back into 4 dB, and (4 + 40) / 88 = 0.5 on
// the normalised scale.
TEST (VisualizerComponent, SpectrumPeaksAtTheSineBinAndNormalisesBetweenFloorAndCeiling)
{
    Fixture f;
    // Hann, normalised to a mean of 1: a bin-centred sine of amplitude A gives A * N / 2; 4 dB sits halfway in -40..+48.
    const auto amplitude = (float) (std::pow (10.0, 4.0 / 20.0) / 8192.0);
    const auto input = sine (16384, 1000.0 / 16384.0, amplitude);
    f.v.computeSpectrum (0, input.data(), 16384);
    int peak = 0;
    // The bins next to the tone hold half its amplitude through the Hann window, about 6 dB less,
    // so the maximum is unambiguous.
    for (int bin = 1; bin < 8192; ++bin)
        if (f.v.getMagnitude (0, bin) > f.v.getMagnitude (0, peak))
            peak = bin;
    EXPECT_EQ (peak, 1000);
    EXPECT_NEAR (f.v.getMagnitude (0, 1000), 0.2f * 0.5f, 1e-3f); // one batch: 20 % of the way
    EXPECT_FLOAT_EQ (f.v.getMagnitude (0, 4000), 0.0f); // below the floor
    // Each pass covers 20 % of the remaining distance, so after 41 passes 0.8^41, about 0.0001, of
    // it is left and the value has settled well within the tolerance.
    for (int i = 0; i < 40; ++i)
        f.v.computeSpectrum (0, input.data(), 16384);
    EXPECT_NEAR (f.v.getMagnitude (0, 1000), 0.5f, 2e-3f);

    // Silence is -100 dB, clamped to the floor; a full-scale sine saturates at the ceiling.
    const std::vector<float> silence (16384, 0.0f);
    const auto loud = sine (16384, 2000.0 / 16384.0, 1.0f);
    // Channel 0 starts from the 0.5 left above and must fall to the floor while channel 1 climbs
    // from nothing to the ceiling. The passes alternate, so smoothing state shared by the two
    // channels would show up here. The loud tone comes to 20 log10 (8192), about 78 dB, far above
    // the 48 dB ceiling.
    for (int i = 0; i < 60; ++i)
    {
        f.v.computeSpectrum (1, loud.data(), 16384);
        f.v.computeSpectrum (0, silence.data(), 16384);
    }
    EXPECT_NEAR (f.v.getMagnitude (1, 2000), 1.0f, 1e-4f);
    EXPECT_NEAR (f.v.getMagnitude (0, 1000), 0.0f, 1e-4f);
}

TEST (VisualizerComponent, SampleRateOfZeroBeforePrepareKeepsTheLastPositiveRate)
{
    Fixture f;
    struct Step
    {
        double in;
        float kept;
    };
    // The order matters, as each step starts from the rate the previous one left: the second 0.0
    // must keep 48000, not go back to the initial 44100. NaN is in the list because it fails every
    // ordered comparison, so a test for "not positive" written as rate <= 0 would let it in.
    const Step steps[] = { { 0.0, 44100.0f }, { -1.0, 44100.0f }, { 48000.0, 48000.0f }, { 0.0, 48000.0f }, { std::nan (""), 48000.0f }, { 96000.0, 96000.0f } };
    for (const auto& s : steps)
    {
        f.v.setSampleRate (s.in);
        EXPECT_FLOAT_EQ (f.v.getSampleRate(), s.kept) << s.in;
    }
    // The spectrum paint divides by the rate: it must draw at any rate it was given.
    f.setMode (VisualizerComponent::spectrum);
    // Nothing is compared here; the check is that painting gets through with the rates set above.
    f.paint();
}

TEST (VisualizerComponent, HeatMapRunsThroughItsBreakpointsWithoutJumps)
{
    struct Breakpoint
    {
        float v;
        juce::uint8 r, g, b;
    };
    // The last two entries lie outside 0..1 and must give the end colours, white and black.
    const Breakpoint points[] = { { 0.0f, 0, 0, 0 }, { 0.15f, 0, 0, 139 }, { 0.3f, 0, 0, 255 }, { 0.45f, 0, 255, 255 }, { 0.6f, 0, 255, 0 }, { 0.75f, 255, 255, 0 }, { 0.9f, 255, 0, 0 }, { 1.0f, 255, 255, 255 }, { 1.5f, 255, 255, 255 }, { -1.0f, 0, 0, 0 } };
    for (const auto& p : points)
    {
        const auto c = VisualizerComponent::spectrogramColour (p.v, VisualizerComponent::heat, {});
        EXPECT_NEAR (c.getRed(), p.r, 2) << p.v;
        EXPECT_NEAR (c.getGreen(), p.g, 2) << p.v;
        EXPECT_NEAR (c.getBlue(), p.b, 2) << p.v;
    }
    auto previous = VisualizerComponent::spectrogramColour (0.0f, VisualizerComponent::heat, {});
    // The steepest stretch runs from red at 0.9 to white at 1.0, where green and blue each rise by
    // 255. That is about 2.55 a channel for a step of 0.001, 5.1 together, so a limit of 12 leaves
    // room for rounding yet catches a real jump.
    for (float v = 0.001f; v <= 1.0f; v += 0.001f)
    {
        const auto c = VisualizerComponent::spectrogramColour (v, VisualizerComponent::heat, {});
        EXPECT_LE (std::abs (c.getRed() - previous.getRed()) + std::abs (c.getGreen() - previous.getGreen()) + std::abs (c.getBlue() - previous.getBlue()), 12) << v;
        previous = c;
    }

    const auto channelColour = juce::Colour (200, 100, 40);
    EXPECT_EQ (VisualizerComponent::spectrogramColour (1.0f, VisualizerComponent::channel, channelColour), channelColour);
    EXPECT_EQ (VisualizerComponent::spectrogramColour (0.0f, VisualizerComponent::channel, channelColour), juce::Colours::black);
    EXPECT_EQ (VisualizerComponent::spectrogramColour (1.0f, VisualizerComponent::gray, channelColour), juce::Colours::white);
    // A scheme number that does not exist falls back to gray.
    EXPECT_EQ (VisualizerComponent::spectrogramColour (0.5f, 7, channelColour), VisualizerComponent::spectrogramColour (0.5f, VisualizerComponent::gray, channelColour));
}

// Each row gives one gesture and the complete settings expected after it, so a drag that also
// moves a neighbouring setting fails too. The modes are 0 for waveform, 1 for spectrum and 2 for
// spectrogram.
TEST (VisualizerComponent, DragGesturesChangeTheViewSettings)
{
    struct Case
    {
        const char* what;
        int mode, dx, dy;
        bool shift;
        int bufferSize, order, history;
        float floor, ceiling;
        const char* label;
    };
    // Horizontal travel counts in whole steps. 25 px are two steps of 10, so 2048 + 2 * 128 = 2304
    // samples; -90 px are three steps of 30, so the order drops from 14 to 11; 50 px with Shift
    // are ten steps of 5, so the history grows from 96 to 106. The far drags show the limit at
    // which each setting stops. Vertical travel moves the ceiling, or the floor with Shift: 6 px
    // down take 3 dB off and 10 px take 6.
    const Case cases[] = {
        { "25 px right", 0, 25, 0, false, 2304, 14, 96, -40, 48, "2304 samples" },
        { "far left", 0, -5000, 0, false, 128, 14, 96, -40, 48, "128 samples" },
        { "far right", 0, 5000, 30, true, 16384, 14, 96, -40, 48, "16384 samples" },
        { "90 px left", 1, -90, 0, false, 2048, 11, 96, -40, 48, "2048 FFT  -40/+48dB" },
        { "far left order", 1, -5000, 0, false, 2048, 7, 96, -40, 48, "128 FFT  -40/+48dB" },
        { "up 10", 1, 0, -10, false, 2048, 14, 96, -40, 48, "16384 FFT  -40/+48dB" },
        { "down 6", 1, 0, 6, false, 2048, 14, 96, -40, 45, "16384 FFT  -40/+45dB" },
        { "down 10", 1, 0, 10, false, 2048, 14, 96, -40, 42, "16384 FFT  -40/+42dB" },
        { "far down", 1, 0, 500, false, 2048, 14, 96, -40, -6, "16384 FFT  -40/-6dB" },
        { "shift right in spectrum", 1, 50, 0, true, 2048, 14, 96, -40, 48, "16384 FFT  -40/+48dB" },
        { "shift down", 1, 0, 30, true, 2048, 14, 96, -55, 48, "16384 FFT  -55/+48dB" },
        { "shift far up", 1, 0, -500, true, 2048, 14, 96, -20, 48, "16384 FFT  -20/+48dB" },
        { "shift right in spectrogram", 2, 50, 0, true, 2048, 14, 106, -40, 48, "16384 FFT  106h  channel  log" },
        { "shift far right", 2, 5000, 0, true, 2048, 14, 256, -40, 48, "16384 FFT  256h  channel  log" },
    };
    for (const auto& c : cases)
    {
        // A new component for each row, because a drag changes the setting from its current value
        // and the rows assume the defaults.
        Fixture f;
        f.setMode (c.mode);
        f.drag (c.dx, c.dy, c.shift ? shiftLeft : left);
        EXPECT_EQ (f.v.getWaveformBufferSize(), c.bufferSize) << c.what;
        EXPECT_EQ (f.v.getFftOrder(), c.order) << c.what;
        EXPECT_EQ (f.v.getFftSize(), 1 << c.order) << c.what;
        EXPECT_EQ (f.v.getHistoryLength(), c.history) << c.what;
        EXPECT_FLOAT_EQ (f.v.getDbFloor(), c.floor) << c.what;
        EXPECT_FLOAT_EQ (f.v.getDbCeiling(), c.ceiling) << c.what;
        EXPECT_EQ (f.v.getBottomLabel(), juce::String (c.label)) << c.what;
        EXPECT_FALSE (f.v.isPaused()) << c.what; // a drag never toggles the pause
    }
}

TEST (VisualizerComponent, ClicksPauseAndResumeAndRightClicksCycleModesAndSchemes)
{
    Fixture f;
    f.drag (0, 0);
    EXPECT_TRUE (f.v.isPaused());
    f.drag (2, -3); // within the 3-pixel slack: still a click
    EXPECT_FALSE (f.v.isPaused());

    // A press in the gap between the panes does nothing.
    const juce::Point<int> gap (f.v.getLeftPane().getRight() + 2, 50);
    f.v.mouseDown (mouseAt (f.v, gap, left, gap));
    f.v.mouseUp (mouseAt (f.v, gap, left, gap));
    EXPECT_FALSE (f.v.isPaused());

    // Modifier right-clicks act only in the spectrogram mode; Shift wins over Ctrl.
    f.press (shiftRight);
    f.press (ctrlRight);
    EXPECT_EQ (f.v.getDisplayMode(), VisualizerComponent::waveform);
    EXPECT_EQ (f.v.getColourScheme(), VisualizerComponent::channel);
    EXPECT_TRUE (f.v.isLogFrequency());
    EXPECT_TRUE (f.v.getSyncButton().isVisible());

    // Four presses from waveform go once round the cycle and one further, so the wrap from
    // spectrogram back to waveform is covered. The sync button belongs to the waveform and must
    // come and go with it.
    const int modes[] = { VisualizerComponent::spectrum, VisualizerComponent::spectrogram, VisualizerComponent::waveform, VisualizerComponent::spectrum };
    for (const auto mode : modes)
    {
        f.press (right);
        EXPECT_EQ (f.v.getDisplayMode(), mode);
        EXPECT_EQ (f.v.getSyncButton().isVisible(), mode == VisualizerComponent::waveform);
    }
    f.press (right);
    f.press (shiftRight);
    EXPECT_EQ (f.v.getColourScheme(), VisualizerComponent::heat);
    // With both modifiers held the scheme moves on from heat to gray while the axis stays
    // logarithmic, so just one of the two actions has run.
    f.press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (f.v.getColourScheme(), VisualizerComponent::gray);
    EXPECT_TRUE (f.v.isLogFrequency());
    f.press (ctrlRight);
    EXPECT_FALSE (f.v.isLogFrequency());
    EXPECT_EQ (f.v.getBottomLabel(), juce::String ("16384 FFT  96h  gray  lin"));

    f.v.resetParametersToDefaults();
    EXPECT_EQ (f.v.getBottomLabel(), juce::String ("16384 FFT  96h  channel  log"));
    EXPECT_EQ (f.v.getDisplayMode(), VisualizerComponent::spectrogram); // the mode stays
}

TEST (VisualizerComponent, EveryPushAddsExactlyOneSpectrogramColumnThreaded)
{
    Fixture f (310, 100);
    f.setMode (VisualizerComponent::spectrogram);
    const auto loud = sine (16384, 0.05, 1.0f);
    for (int batch = 1; batch <= 5; ++batch)
    {
        f.v.pushSamples (loud.data(), loud.data(), 16384);
        // Waiting for each batch before pushing the next makes sure that five pushes really are
        // five rendered columns.
        ASSERT_TRUE (f.waitForBatches (batch));
    }
    // No new data, no work: the count stays while the thread keeps polling.
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (f.v.getRenderedBatchCount(), 5);

    const auto image = f.v.copySpectrogramImage (0);
    ASSERT_EQ (image.getWidth(), 96);
    ASSERT_EQ (image.getHeight(), 100);
    auto columnLit = [&] (int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.05f)
                return true;
        return false;
    };
    // New columns enter at the right edge and push older ones left, so five batches light columns
    // 91 to 95 of 96.
    for (int x = 0; x < 96; ++x)
        EXPECT_EQ (columnLit (x), x >= 91) << x;

    // A new colour scheme restarts the picture from black at the next batch.
    f.press (shiftRight);
    f.v.pushSamples (loud.data(), loud.data(), 16384);
    ASSERT_TRUE (f.waitForBatches (6));
    const auto restarted = f.v.copySpectrogramImage (1);
    int lit = 0;
    for (int x = 0; x < 96; ++x)
        for (int y = 0; y < 100; ++y)
            lit += restarted.getPixelAt (x, y).getBrightness() > 0.05f ? 1 : 0;
    EXPECT_GT (lit, 0);
    // Column 94 held the fifth batch's picture before the restart. Had the picture merely scrolled
    // on, that column would still be lit; black here shows that the sixth batch stands alone in
    // column 95.
    for (int y = 0; y < 100; ++y)
        EXPECT_EQ (restarted.getPixelAt (94, y), juce::Colours::black);
}

TEST (VisualizerComponent, PaintShowsTheLabelsLettersAndPauseMark)
{
    Fixture f;
    EXPECT_EQ (f.v.getBottomLabel(), juce::String ("2048 samples"));
    const auto pane = f.v.getLeftPane();
    const juce::Rectangle<int> labelArea (pane.getX() + pane.getWidth() / 4, pane.getBottom() - 16, pane.getWidth() / 2, 16);
    // The corner texts keep 5 pixels from the pane's sides, so nothing runs into the centre gap.
    const juce::Rectangle<int> pauseArea (pane.getRight() - 13, pane.getBottom() - 14, 13, 14);
    const juce::Rectangle<int> gapArea (pane.getRight(), pane.getY(), 5, pane.getHeight());
    const juce::Rectangle<int> letterArea (pane.getX() + 5, pane.getY() + 1, 12, 15);

    auto image = f.paint();
    EXPECT_TRUE (brightPixelIn (image, labelArea));
    EXPECT_FALSE (brightPixelIn (image, pauseArea));
    EXPECT_TRUE (brightPixelIn (image, { pane.getRight() - 80, pane.getY(), 80, 14 })); // "waveform" at the top right
    EXPECT_FALSE (brightPixelIn (image, gapArea));
    bool letter = false;
    // The letter is looked for as a pixel that differs from the background, not as a bright one,
    // since its colour comes from the look-and-feel and need not be bright.
    for (int y = letterArea.getY(); y < letterArea.getBottom(); ++y)
        for (int x = letterArea.getX(); x < letterArea.getRight(); ++x)
            letter = letter || image.getPixelAt (x, y) != f.lf.visualizerBackgroundColour;
    EXPECT_TRUE (letter); // the "L" in the left channel's colour

    f.drag (0, 0);
    image = f.paint();
    EXPECT_TRUE (brightPixelIn (image, pauseArea));
    EXPECT_FALSE (brightPixelIn (image, gapArea));

    f.setMode (VisualizerComponent::spectrum);
    EXPECT_EQ (f.v.getBottomLabel(), juce::String ("16384 FFT  -40/+48dB"));
    image = f.paint();
    EXPECT_TRUE (brightPixelIn (image, labelArea));
}

namespace
{
// Draws the waveform panes itself at every paint, as the one to compare the frames with.
struct DrawingVisualizer : VisualizerComponent
{
    using VisualizerComponent::VisualizerComponent;
    // With this false, paint has to do the drawing itself, so its shown frame count stays at 0.
    bool showsRenderedFrames() const override { return false; }
};

// Returns the largest difference in a single colour or alpha channel over both panes, leaving out
// the gap between them. The 8-bit values are promoted to int before the subtraction, so a negative
// difference does not wrap. Both images must cover the panes of v.
int largestPaneDifference (const juce::Image& a, const juce::Image& b, const VisualizerComponent& v)
{
    int largest = 0;
    for (const auto& pane : { v.getLeftPane(), v.getRightPane() })
        for (int y = pane.getY(); y < pane.getBottom(); ++y)
            for (int x = pane.getX(); x < pane.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                    largest = std::max (largest, std::abs (d));
            }
    return largest;
}
} // namespace

// The render thread draws each pushed batch into a frame that paint only copies. The copy looks as
// paint's own drawing does, and once the look changes without a new batch (a new buffer size while
// paused) paint draws again instead of showing the old frame.
TEST (VisualizerComponent, WaveformFramesOfTheRenderThreadLookAsPaintDrawsThreaded)
{
    Fixture f;
    // Serves to give the drawing component a look-and-feel of its own. It is declared first so
    // that it outlives that component.
    Fixture reference;
    DrawingVisualizer drawing { reference.lf };
    drawing.setSize (f.v.getWidth(), f.v.getHeight());
    const auto paintDrawing = [&drawing]
    {
        juce::Image image (juce::Image::ARGB, drawing.getWidth(), drawing.getHeight(), true);
        juce::Graphics g (image);
        drawing.paint (g);
        return image;
    };
    // Gives this component the one early paint that Fixture's constructor gives the other, so both
    // start alike.
    paintDrawing();

    const auto leftSamples = sine (2048, 0.01, 0.8f), rightSamples = sine (2048, 0.003, 0.5f, 1.0);
    f.v.pushSamples (leftSamples.data(), rightSamples.data(), 2048);
    drawing.pushSamples (leftSamples.data(), rightSamples.data(), 2048);
    // Just the first component has to be waited for, because the other one draws the pushed
    // samples when it is painted.
    ASSERT_TRUE (f.waitForBatches (1));
    const auto shown = f.paint();
    EXPECT_EQ (f.v.getShownFrameCount(), 1);
    EXPECT_EQ (drawing.getShownFrameCount(), 0);
    EXPECT_LE (largestPaneDifference (shown, paintDrawing(), f.v), 1);

    f.drag (0, 0); // pauses: no more batches
    f.drag (25, 0);
    ASSERT_EQ (f.v.getWaveformBufferSize(), 2304);
    const auto start = drawing.getLeftPane().getCentre();
    // Repeats on the second component the two gestures made above: the distance 0 is the click
    // that pauses, and 25 is the drag to 2304 samples.
    for (const auto dx : { 0, 25 })
    {
        const auto to = start + juce::Point<int> (dx, 0);
        drawing.mouseDown (mouseAt (drawing, start, left, start));
        drawing.mouseDrag (mouseAt (drawing, to, left, start));
        drawing.mouseUp (mouseAt (drawing, to, left, start));
    }
    ASSERT_EQ (drawing.getWaveformBufferSize(), 2304);
    const auto redrawn = f.paint();
    // Still 1 after a second paint, so this picture was drawn by paint and not copied from the old
    // frame.
    EXPECT_EQ (f.v.getShownFrameCount(), 1);
    EXPECT_LE (largestPaneDifference (redrawn, paintDrawing(), f.v), 1);
    // Guards the comparison above, which would also hold if both components had gone on showing
    // the old window.
    EXPECT_GT (largestPaneDifference (redrawn, shown, f.v), 40); // the longer window moved the curve
}

// The editor pushes the scope every tick, also while it holds silence: a waveform batch equal to
// the one shown, with the same look, is not drawn again, while the spectra take every batch.
TEST (VisualizerComponent, ARepeatedBatchIsTakenOnlyWhereItCanChangeWhatIsShown)
{
    Fixture f;
    const auto a = sine (2048, 0.01, 0.8f), b = sine (2048, 0.02, 0.4f);
    struct Step
    {
        const char* what;
        const std::vector<float>& samples;
        int count, width, mode;
        bool taken;
    };
    constexpr auto wave = VisualizerComponent::waveform, spectrum = VisualizerComponent::spectrum;
    // Each row is judged against the state the rows before it left, so their order is part of the
    // test. The shorter batch holds the same leading samples as its predecessor, which shows that
    // the length counts as well as the values. The last two rows repeat identical input in
    // spectrum mode, where each batch still moves the smoothed magnitudes.
    const Step steps[] = {
        { "the first batch", a, 2048, 310, wave, true },
        { "the same batch", a, 2048, 310, wave, false },
        { "a shorter batch", a, 2000, 310, wave, true },
        { "other samples", b, 2048, 310, wave, true },
        { "the same samples", b, 2048, 310, wave, false },
        { "the same samples, resized", b, 2048, 320, wave, true },
        { "the same samples as a spectrum", b, 2048, 320, spectrum, true },
        { "the same spectrum again", b, 2048, 320, spectrum, true },
    };
    for (const auto& step : steps)
    {
        f.v.setSize (step.width, 115);
        f.setMode (step.mode);
        // The pushed count is settled when pushSamples returns, so there is no need to wait for
        // the render thread.
        const auto before = f.v.getPushedBatchCount();
        f.v.pushSamples (step.samples.data(), step.samples.data(), step.count);
        EXPECT_EQ (f.v.getPushedBatchCount() - before, step.taken ? 1 : 0) << step.what;
    }
}

TEST (VisualizerComponent, RequestedSampleCountFollowsModeBufferAndSync)
{
    Fixture f;
    EXPECT_EQ (f.v.getRequestedSampleCount(), 2048);
    f.v.getSyncButton().triggerClick();
    // triggerClick posts the click as a message, so the button's state changes when the queue is
    // pumped and not before.
    zu::test::pumpMessages();
    EXPECT_TRUE (f.v.isWaveformSync());
    // Sync asks for three times the buffer, 3 * 2048, to have room to search for a starting point.
    EXPECT_EQ (f.v.getRequestedSampleCount(), 6144);
    f.drag (400, 0); // 2048 + 40 x 128 = 7168 samples, tripled beyond the ring
    EXPECT_EQ (f.v.getRequestedSampleCount(), 16384);
    f.setMode (VisualizerComponent::spectrum);
    f.drag (-30, 0);
    // One step of 30 px takes the FFT from 16384 to 8192. Sync is still on, but the tripling
    // applies to the waveform and not here.
    EXPECT_EQ (f.v.getRequestedSampleCount(), 8192);
}

TEST (VisualizerComponent, SyncOffsetFindsTheRisingCrossingAfterADip)
{
    // One cycle is 48 samples, and the phase of 0.1 rad moves the crossing about 0.76 samples
    // earlier, to 47.24. Sample 48 is the first one past it.
    const auto wave = sine (16384, 1000.0 / 48000.0, 0.8f, 0.1);
    // The sine starts rising: it first dips below -0.05 in its second half-cycle, then rises through 0 just before 48.
    EXPECT_EQ (VisualizerComponent::findSyncOffset (wave.data(), 16384, 2048), 48);
    const std::vector<float> positive (16384, 0.5f);
    EXPECT_EQ (VisualizerComponent::findSyncOffset (positive.data(), 16384, 2048), 0);
    // 2147 is one short of 2048 + 100, the smallest length that is searched, so the result is 0
    // although the wave does have a crossing.
    EXPECT_EQ (VisualizerComponent::findSyncOffset (wave.data(), 2147, 2048), 0); // fewer than buffer + 100 samples

    // Successive frames of a 1 kHz sine start at the same phase.
    const auto later = sine (16384 + 17, 1000.0 / 48000.0, 0.8f, 0.1);
    const auto offset = VisualizerComponent::findSyncOffset (later.data() + 17, 16384, 2048);
    // Starting 17 samples later, the same crossing is reached after 31 samples, and 17 + 31 = 48.
    // The tolerance is about one sample's change near zero, 0.8 * 2 pi / 48 = 0.105. The next
    // check makes sure that the wave is rising there, which a falling crossing of similar value
    // would fail.
    EXPECT_NEAR (later[(size_t) (17 + offset)], wave[48], 0.11f);
    EXPECT_GT (later[(size_t) (17 + offset + 1)], later[(size_t) (17 + offset)]);
}

TEST (VisualizerComponent, RenderThreadIsNamedAndStopsPromptlyThreaded)
{
    std::chrono::steady_clock::duration stopTime {};
    {
        // Held by pointer so that the test can choose the moment of destruction and time it.
        auto f = std::make_unique<Fixture>();
        f->setMode (VisualizerComponent::spectrogram);
        EXPECT_EQ (f->v.getRenderThreadName(), juce::String ("VisualizerRenderThread"));
        const auto loud = sine (16384, 0.05, 1.0f);
        f->v.pushSamples (loud.data(), loud.data(), 16384);
        ASSERT_TRUE (f->waitForBatches (1));
        // A repaint is posted but not delivered: the weak reference must let it fall on nothing.
        const auto start = std::chrono::steady_clock::now();
        f.reset();
        stopTime = std::chrono::steady_clock::now() - start;
    }
    // Delivers the repaint that was still queued, now that its component is gone.
    zu::test::pumpMessages();
    EXPECT_LT (stopTime, std::chrono::milliseconds (500));
}

// A render pass stalled past any time-out (a starved core) while the component goes: the
// destructor waits for the step, and the pass then gives up before its next one.
TEST (VisualizerComponent, DestructionWaitsForARenderPassStalledInEveryModeThreaded)
{
    const auto loud = sine (16384, 0.05, 1.0f);
    for (const auto mode : { VisualizerComponent::waveform, VisualizerComponent::spectrum, VisualizerComponent::spectrogram })
    {
        SCOPED_TRACE (mode);
        auto f = std::make_unique<Fixture> (620, 230);
        f->setMode (mode);
        // Set up before the push, since it is the push that starts the pass to be held.
        const zu::test::WorkerPause pause ("VisualizerRenderThread", 600);
        f->v.pushSamples (loud.data(), loud.data(), 16384);
        pause.destroyWhileHeld ([&]
                                { f.reset(); });
    }
    zu::test::pumpMessages();
}

TEST (VisualizerComponent, PushesPaintsAndSettingChangesRaceTheRenderThreadStressThreaded)
{
    // Runs 200 rounds in which the intervals 7, 11, 13, 17 and 20 have little in common, so the
    // setting changes meet in many combinations and in different modes. There is nothing exact to
    // compare: the test asks that the run gets through and that the magnitudes end up in range.
    Fixture f (310, 100);
    const auto a = sine (16384, 0.01, 0.9f), b = sine (16384, 0.2, 0.3f);
    for (int i = 0; i < 200; ++i)
    {
        const auto& batch = i % 2 == 0 ? a : b;
        f.v.pushSamples (batch.data(), batch.data(), 4096 + 97 * i);
        if (i % 7 == 0)
            f.press (right); // mode changes
        // At 40 px sideways the gesture is well past the click slack, so it changes settings and
        // does not pause the display, which would stop the flow of batches.
        if (i % 11 == 0)
            f.drag (i % 22 == 0 ? -40 : 40, i % 3 == 0 ? 8 : -8, i % 5 == 0 ? shiftLeft : left); // order, history, floor, ceiling
        if (i % 13 == 0)
            f.press (shiftRight);
        if (i % 17 == 0)
            f.v.resetParametersToDefaults();
        f.v.setSampleRate (i % 3 == 0 ? 48000.0 : 0.0);
        f.paint();
        // A short rest now and then lets the render thread finish passes, so that pushes meet it
        // both idle and at work.
        if (i % 20 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (6));
    }
    for (int bin = 0; bin < VisualizerComponent::maxBins; bin += 97)
    {
        const auto m = f.v.getMagnitude (0, bin);
        // Written as two comparisons that must hold, so a NaN fails as well as a value out of
        // range.
        EXPECT_TRUE (m >= 0.0f && m <= 1.0f) << bin;
    }
    zu::test::pumpMessages();
}

TEST (VisualizerComponent, MaximiseButtonTogglesAndTellsTheBottomSection)
{
    Fixture f;
    int calls = 0;
    f.v.onMaximizeToggled = [&]
    { ++calls; };
    f.v.resized();
    // With a width of 310 both buttons start at x = 149: 300 / 2 - 6 + 5 for this one and 155 - 6
    // for the sync button, which puts them one above the other in the middle.
    EXPECT_EQ (f.v.getMaximizeButton().getBounds(), juce::Rectangle<int> ((310 - 10) / 2 - 6 + 5, 2, 12, 12));
    EXPECT_EQ (f.v.getSyncButton().getBounds(), juce::Rectangle<int> (310 / 2 - 6, 115 - 6 - 12, 12, 12));
    for (const bool expected : { true, false })
    {
        f.v.getMaximizeButton().triggerClick();
        // Pumped inside the loop because each click arrives as a message; otherwise the checks
        // would see the state from before the click.
        zu::test::pumpMessages();
        EXPECT_EQ (f.v.isMaximized(), expected);
        EXPECT_EQ (f.v.getMaximizeButton().getToggleState(), expected);
    }
    EXPECT_EQ (calls, 2);
    EXPECT_TRUE (f.v.getTooltip().startsWith ("Left-click: pause/resume display\nRight-click: cycle modes"));
}

TEST (VisualizerComponent, SpectrogramIsDrawnAtFullOpacity)
{
    Fixture f (310, 100);
    f.setMode (VisualizerComponent::spectrogram);
    const auto loud = sine (16384, 0.05, 1.0f);
    // Five batches light columns 91 to 95. Column 93, read below, has two lit neighbours on each
    // side, so smoothing during the stretch can't mix black into it.
    ASSERT_TRUE (f.pushBatches (loud, loud, 5));
    const auto history = f.v.copySpectrogramImage (0);
    int row = 0;
    for (int y = 0; y < history.getHeight(); ++y)
        if (history.getPixelAt (93, y).getBrightness() > history.getPixelAt (93, row).getBrightness())
            row = y;
    const auto expected = history.getPixelAt (93, row).getBrightness();
    // Makes sure the reference is clearly lit, as the final comparison would mean little against a
    // nearly black pixel.
    ASSERT_GT (expected, 0.3f);

    // The history is stretched over the pane; its column 93 lands beside pane column 146.
    const auto image = f.paint();
    // The centre of column 93 maps to 93.5 * 150 / 96, about 146. Rows need no conversion because
    // the history image is as high as the pane, so the stretch is sideways only.
    const auto pane = f.v.getLeftPane();
    float shown = 0.0f;
    for (int x = pane.getX() + 143; x <= pane.getX() + 147; ++x)
        shown = std::max (shown, image.getPixelAt (x, pane.getY() + row).getBrightness());
    // The 10 % allows for blending between neighbouring columns, while a picture drawn half
    // transparent over black would fall far below it.
    EXPECT_GT (shown, 0.9f * expected);
}

TEST (VisualizerComponent, SpectrumShowsATonesPeakWhereverItFallsBetweenColumns)
{
    // Two tones of one level, one on a column's frequency and one between two columns, peak at the
    // same height.
    Fixture f (310, 115);
    f.v.setSampleRate (48000.0);
    f.setMode (VisualizerComponent::spectrum);
    const auto amplitude = (float) (std::pow (10.0, 4.0 / 20.0) / 8192.0);
    // The axis spreads three decades from 20 Hz over 150 pixels, so near 1 kHz neighbouring
    // columns are about 46 Hz apart, or 16 bins of 2.93 Hz. A tone is only a few bins wide, so
    // reading one bin per column could miss it altogether.
    const auto onTone = sine (16384, 1000.0 / 48000.0, amplitude), betweenTone = sine (16384, 983.6 / 48000.0, amplitude);
    // After 40 batches the 20 % smoothing has settled on both channels, and the heights can be
    // compared.
    ASSERT_TRUE (f.pushBatches (onTone, betweenTone, 40));
    const auto image = f.paint();
    // Scans down from below the corner texts and returns the first row, counted from the pane's
    // top, that has a pixel close to the trace's colour within 4 columns of 1 kHz. If there is
    // none it returns the pane's height.
    auto peakRow = [&] (juce::Rectangle<int> pane, juce::Colour colour)
    {
        const auto x = pane.getX() + (int) ((std::log10 (1000.0) - std::log10 (20.0)) / 3.0 * pane.getWidth());
        for (int y = pane.getY() + 16; y < pane.getBottom(); ++y)
            for (int dx = -4; dx <= 4; ++dx)
            {
                const auto p = image.getPixelAt (x + dx, y);
                if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen()) + std::abs (p.getBlue() - colour.getBlue()) < 60)
                    return y - pane.getY();
            }
        return pane.getHeight();
    };
    const auto onColumn = peakRow (f.v.getLeftPane(), f.lf.visualizerLeftColour);
    const auto between = peakRow (f.v.getRightPane(), f.lf.visualizerRightColour);
    // Needed because two traces that were both not found would return the same pane height and
    // pass the comparison below.
    ASSERT_LT (onColumn, 80);
    // A few pixels for the stroke's joints; a tone missed between columns lies 20 to 30 lower.
    EXPECT_NEAR (between, onColumn, 4);
}

TEST (VisualizerComponent, LabelsStandOutFromTheBackdropUnderAnInvertedTheme)
{
    Fixture f;
    // The theme is changed after the component was built and painted, so the labels must take
    // their colours from the look-and-feel at each paint.
    f.lf.visualizerBackgroundColour = juce::Colours::white;
    f.lf.textColour = juce::Colour (0xff202020);
    const auto pane = f.v.getLeftPane();
    const juce::Rectangle<int> labelArea (pane.getX() + pane.getWidth() / 4, pane.getBottom() - 16, pane.getWidth() / 2, 16);
    const juce::Rectangle<int> modeArea (pane.getRight() - 80, pane.getY() + 1, 75, 13);
    auto darkPixelIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                    return true;
        return false;
    };
    for (const auto mode : { VisualizerComponent::waveform, VisualizerComponent::spectrum })
    {
        f.setMode (mode);
        const auto image = f.paint();
        EXPECT_TRUE (darkPixelIn (image, labelArea)) << mode;
        EXPECT_TRUE (darkPixelIn (image, modeArea)) << mode;
    }
    // The spectrogram's backdrop stays black: its labels stay light.
    f.setMode (VisualizerComponent::spectrogram);
    // The near-black text colour set above would vanish here, so a bright pixel shows that this
    // mode does not use it as it stands.
    EXPECT_TRUE (brightPixelIn (f.paint(), labelArea));
}
