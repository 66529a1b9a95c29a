/*
 * Checks how zuCustomLookAndFeel lays out and draws sliders. Layout tests ask it for the text box
 * and slider rectangles and compare them with tables. Drawing tests paint a slider into an
 * off-screen image and read pixels back, against the look and feel's own colours or against a
 * second painting. The last two tests guard what is kept between paints: one look and feel is used
 * for many knobs or states, and its output is compared with a painting that had nothing to reuse.
 */
#include <gtest/gtest.h>

#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;

// One slider style, text box side and UI scale with the rectangles expected for them, in the
// slider's own coordinates.
struct LayoutCase
{
    juce::Slider::SliderStyle style;
    juce::Slider::TextEntryBoxPosition position;
    float scale;
    R textBox, sliderArea;
};

// A 100 x 100 knob with its text box below: centre (50, 45), arc radius 36, line width 8.
struct KnobFixture
{
    KnobFixture()
    {
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 100, 100);
    }
    // Detaches the look and feel while both objects are still alive, since one must not be
    // destroyed while a component uses it.
    ~KnobFixture() { slider.setLookAndFeel (nullptr); }

    // The image starts out fully transparent, so a pixel the slider did not paint has alpha 0. The
    // checks for clear spots rely on that.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        slider.paintEntireComponent (g, true);
        return image;
    }

    // Some pixel next to the point at this angle and radius has exactly the colour (0: is clear).
    bool shows (float angle, float radius, juce::uint32 colour)
    {
        const auto image = paint();
        // Angles are in radians, clockwise from the top. For angle 1.5 and radius 36 this gives x
        // = 50 + 35.9, rounded to 86, and y = 45 - 2.5, rounded to 42, just above the three
        // o'clock point.
        const auto px = juce::roundToInt (50.0f + radius * std::sin (angle));
        const auto py = juce::roundToInt (45.0f - radius * std::cos (angle));
        // Clear is tested on the one pixel itself, because a neighbour may well belong to an arc.
        if (colour == 0)
            return image.getPixelAt (px, py).getAlpha() == 0;
        // Searching a 3 x 3 block absorbs the rounding of the point. The match is exact, so it
        // needs a pixel well inside a stroke, where antialiasing has not blended the colour.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getPixelAt (px + dx, py + dy).getARGB() == colour)
                    return true;
        return false;
    }

    // Declared before the slider, so it is destroyed after it.
    zuCustomLookAndFeel lf;
    juce::Slider slider;
};
} // namespace

TEST (SliderDrawing, LayoutPerTextBoxPosition)
{
    using S = juce::Slider;
    // A rotary box below or above takes the full width, and Left is laid out like Below. Its
    // height follows the scale: 20 * 1.5 = 30 leaves 70 for the knob. Linear boxes keep 70 x 20,
    // and where there is a gap it is the gap that scales: 20 + 4 = 24 at scale 1, and 20 + 6 = 26
    // at 1.5.
    const LayoutCase cases[] = {
        { S::RotaryHorizontalVerticalDrag, S::TextBoxBelow, 1.0f, { 0, 80, 100, 20 }, { 0, 0, 100, 80 } },
        { S::RotaryHorizontalVerticalDrag, S::TextBoxLeft, 1.0f, { 0, 80, 100, 20 }, { 0, 0, 100, 80 } },
        { S::RotaryHorizontalVerticalDrag, S::TextBoxAbove, 1.0f, { 0, 0, 100, 20 }, { 0, 20, 100, 80 } },
        { S::RotaryHorizontalVerticalDrag, S::TextBoxRight, 1.0f, { 30, 40, 70, 20 }, { 0, 0, 30, 100 } },
        { S::RotaryHorizontalVerticalDrag, S::TextBoxBelow, 1.5f, { 0, 70, 100, 30 }, { 0, 0, 100, 70 } },
        { S::RotaryHorizontalVerticalDrag, S::NoTextBox, 1.0f, { 0, 0, 0, 0 }, { 0, 0, 100, 100 } },
        { S::LinearHorizontal, S::TextBoxLeft, 1.0f, { 0, 0, 70, 100 }, { 74, 0, 26, 100 } },
        { S::LinearHorizontal, S::TextBoxRight, 1.0f, { 30, 0, 70, 100 }, { 0, 0, 26, 100 } },
        { S::LinearHorizontal, S::TextBoxAbove, 1.0f, { 15, 0, 70, 20 }, { 0, 20, 100, 80 } },
        { S::LinearHorizontal, S::TextBoxBelow, 1.0f, { 15, 80, 70, 20 }, { 0, 0, 100, 80 } },
        { S::LinearVertical, S::TextBoxAbove, 1.0f, { 15, 0, 70, 20 }, { 0, 24, 100, 76 } },
        { S::LinearVertical, S::TextBoxBelow, 1.0f, { 15, 80, 70, 20 }, { 0, 0, 100, 76 } },
        { S::LinearVertical, S::TextBoxLeft, 1.0f, { 0, 40, 70, 20 }, { 70, 0, 30, 100 } },
        { S::LinearVertical, S::TextBoxRight, 1.0f, { 30, 40, 70, 20 }, { 0, 0, 30, 100 } },
        { S::LinearVertical, S::TextBoxAbove, 1.5f, { 15, 0, 70, 20 }, { 0, 26, 100, 74 } },
    };
    for (const auto& c : cases)
    {
        zuCustomLookAndFeel lf;
        lf.uiScale = c.scale;
        juce::Slider slider;
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (c.style);
        slider.setTextBoxStyle (c.position, false, 70, 20);
        slider.setBounds (0, 0, 100, 100);
        const auto layout = lf.getSliderLayout (slider);
        // Without a text box its rectangle carries no meaning, so just the slider area is
        // compared; the zeros in that row are filler.
        if (c.position != juce::Slider::NoTextBox)
        {
            EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.style << " " << c.position << " at " << c.scale;
        }
        EXPECT_EQ (layout.sliderBounds, c.sliderArea) << c.style << " " << c.position << " at " << c.scale;
        slider.setLookAndFeel (nullptr);
    }
}

// A linear slider scaled below its text box's fixed size keeps the box inside its bounds (the
// tremolo's depth bar at scale 0.75: 45 wide with a 60-wide box).
TEST (SliderDrawing, TextBoxNeverSticksOutOfANarrowLinearSlider)
{
    using S = juce::Slider;
    // The box asks for 60 x 20 in sliders narrower than that. In the 45 x 45 one it shrinks to 45
    // wide and sits at y = 45 - 20 = 25. Beside a 30 x 30 slider it takes the full height and is
    // cut to 30 wide.
    const struct
    {
        S::SliderStyle style;
        S::TextEntryBoxPosition position;
        int width, height;
        juce::Rectangle<int> textBox;
    } cases[] {
        { S::LinearHorizontal, S::TextBoxBelow, 45, 45, { 0, 25, 45, 20 } },
        { S::LinearBar, S::TextBoxBelow, 45, 45, { 0, 25, 45, 20 } },
        { S::LinearVertical, S::TextBoxAbove, 40, 60, { 0, 0, 40, 20 } },
        { S::LinearHorizontal, S::TextBoxLeft, 30, 30, { 0, 0, 30, 30 } },
    };
    for (const auto& c : cases)
    {
        zuCustomLookAndFeel lf;
        juce::Slider slider;
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (c.style);
        slider.setTextBoxStyle (c.position, false, 60, 20);
        slider.setBounds (0, 0, c.width, c.height);
        const auto layout = lf.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.style << " " << c.position;
        // States the rule apart from the table, so a new row with a wrong expected rectangle
        // cannot slip past it.
        EXPECT_TRUE (slider.getLocalBounds().contains (layout.textBoxBounds)) << c.style << " " << c.position;
        slider.setLookAndFeel (nullptr);
    }
}

// Finds the last inked columns of the painted name and measures how tall the ink is there. Reading
// the picture catches a shortened name without knowing how the text was fitted.
TEST (SliderDrawing, KnobNamesShowWholeInTheirTextBoxAtEveryScale)
{
    // A name cut with an ellipsis ends in dots on the baseline; a whole one ends in a letter
    // standing at least a third of the font's height.
    for (const float scale : { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f })
        for (const char* name : { "Threshold", "Feedback", "Saturation", "Peak/RMS" })
        {
            zuCustomLookAndFeel lf;
            lf.uiScale = scale;
            juce::Slider knob;
            knob.setLookAndFeel (&lf);
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
            knob.setName (name);
            // Knob and scale grow together, as the side is the look and feel's knob size scaled by
            // the uiScale set above. The text box request of 60 x 20 stays the same throughout.
            knob.setBounds (0, 0, lf.scaled (lf.knobSize), lf.scaled (lf.knobSize));
            // Read while the look and feel is attached; the scan below stays inside this box, so
            // the arcs above it do not count as text.
            const auto box = lf.getSliderLayout (knob).textBoxBounds;
            juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
            {
                juce::Graphics g (image);
                knob.paintEntireComponent (g, true);
            }
            knob.setLookAndFeel (nullptr);

            int right = -1;
            // Columns are visited from left to right, so the last hit is the rightmost ink. The
            // alpha limit of 100 skips the faint edge pixels of antialiased letters.
            for (int x = box.getX(); x < box.getRight(); ++x)
                for (int y = box.getY(); y < box.getBottom(); ++y)
                    if (image.getPixelAt (x, y).getAlpha() > 100)
                        right = x;
            // Stops the test here if no text was found, since the next scan would otherwise start
            // at negative columns.
            ASSERT_GE (right, 0) << name << " at " << scale;
            // Starts inverted, top at the lower edge and bottom at the upper, so that the first
            // inked pixel sets both.
            int top = box.getBottom(), bottom = box.getY();
            // Three columns are enough to catch the last letter's stroke or the last dot of an
            // ellipsis. For a font 15 high the ink would have to span at least 5 rows, which a dot
            // does not.
            for (int x = right - 2; x <= right; ++x)
                for (int y = box.getY(); y < box.getBottom(); ++y)
                    if (image.getPixelAt (x, y).getAlpha() > 100)
                    {
                        top = std::min (top, y);
                        bottom = std::max (bottom, y);
                    }
            EXPECT_GE (bottom - top + 1, lf.getDefaultFont().getHeight() / 3.0f) << name << " at " << scale;
        }
}

// Probes single points on the knob while its state is changed step by step. Settings carry over
// from one block to the next, so the order of the blocks matters.
TEST (SliderDrawing, KnobArcsAtChosenValues)
{
    KnobFixture k;
    const auto track = k.lf.sliderTrackColour.getARGB();
    const auto fill = k.lf.fillColour.getARGB();
    const auto ring = k.lf.randomizableColour.getARGB();
    const auto modulation = k.lf.modulationColour.getARGB();

    k.slider.setValue (0.5, juce::dontSendNotification);
    // At value 0.5 the value arc ends at the top, angle 0. The points at -1.5 and 1.5 lie on
    // either side of it, near nine and three o'clock.
    EXPECT_TRUE (k.shows (-1.5f, 36.0f, fill)) << "value arc left of the value";
    EXPECT_TRUE (k.shows (1.5f, 36.0f, track)) << "scale right of the value";
    EXPECT_FALSE (k.shows (1.5f, 36.0f, fill));
    EXPECT_TRUE (k.shows (3.14159f, 36.0f, 0)) << "nothing in the gap at the bottom";
    // The arc is 8 wide around radius 36 and so covers 32 to 40. Radius 44 is outside it and can
    // be coloured by the ring alone.
    EXPECT_TRUE (k.shows (1.0f, 44.0f, 0)) << "no ring unless randomizable";

    k.slider.setValue (0.0, juce::dontSendNotification);
    // The point lies close to the start of the scale, where even a short leftover arc would show.
    EXPECT_FALSE (k.shows (-2.2f, 36.0f, fill)) << "no value arc at position 0";

    k.slider.setValue (0.5, juce::dontSendNotification);
    k.slider.setEnabled (false);
    EXPECT_FALSE (k.shows (-1.5f, 36.0f, fill)) << "a disabled knob shows only its scale";
    EXPECT_TRUE (k.shows (-1.5f, 36.0f, track));
    k.slider.setEnabled (true);

    // The look and feel reads this state from the component's properties when it paints, so
    // setting one is enough before the next probe.
    k.slider.getProperties().set ("randomizable", true);
    EXPECT_TRUE (k.shows (1.0f, 44.0f, ring));

    k.slider.getProperties().set ("hasModulation", true);
    // Rows hold the modulated position, the angle to probe and the colour expected there. The
    // value stays at 0.5, so the arc runs from the top towards the modulated position: clockwise
    // for 0.75, the other way for 0.25. A position of 5 must stop at the end of the scale, which
    // lies between 2.3 and 2.6.
    const std::tuple<double, float, juce::uint32> modulated[] = {
        { 0.75, 0.6f, modulation }, // between the value and the modulated position
        { 0.75, 1.5f, track }, // beyond it
        { 0.25, -0.6f, modulation }, // below the value
        { 5.0, 2.3f, modulation }, // clamped to the end of the scale
        { 5.0, 2.6f, 0u },
    };
    for (const auto& [norm, angle, colour] : modulated)
    {
        k.slider.getProperties().set ("modulationModulatedNorm", norm);
        EXPECT_TRUE (k.shows (angle, 36.0f, colour)) << "norm " << norm << " angle " << angle;
    }
}

// With no text box the slider has the full 200 pixels, and value 0.5 falls near the middle. The
// probes at 30 and 170 keep clear of the thumb and of both ends.
TEST (SliderDrawing, LinearTrackFillsUpToTheValue)
{
    zuCustomLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 200, 40);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.getProperties().set ("randomizable", true);

    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        slider.paintEntireComponent (g, true);
    }
    const auto y = image.getHeight() / 2;
    EXPECT_EQ (image.getPixelAt (30, y).getARGB(), lf.fillColour.getARGB());
    EXPECT_EQ (image.getPixelAt (170, y).getARGB(), lf.sliderTrackColour.getARGB());
    // The slider is marked randomizable, yet the spot above the middle of the track must stay
    // unpainted.
    EXPECT_EQ (image.getPixelAt (100, 2).getAlpha(), 0);
    slider.setLookAndFeel (nullptr);
}

TEST (SliderDrawing, KnobsOfEverySizeMatchAFreshLookAndFeelAfterOthersWereDrawn)
{
    // The track and randomizable ring are kept between paints: a knob of another size, at another
    // scale or with another stroke style must not pick up an arc drawn for a different one.
    const auto paintKnob = [] (zuCustomLookAndFeel& lf, int side, float scale, bool randomizable)
    {
        lf.uiScale = scale;
        juce::Slider slider;
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Keeps the box in proportion to the knob: 70 x 20 for a side of 100, 42 x 12 for 60 and
        // 98 x 28 for 140.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, side * 7 / 10, side / 5);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.4);
        slider.getProperties().set ("randomizable", randomizable);
        slider.setBounds (0, 0, side, side);
        juce::Image image (juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g (image);
            slider.paintEntireComponent (g, true);
        }
        slider.setLookAndFeel (nullptr);
        return image;
    };
    // Compares pixel by pixel with no tolerance. It takes its size from the first image, so both
    // must have the same side, as the calls below ensure.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    struct Case
    {
        int side;
        float scale;
        bool randomizable;
    };
    // The order puts the shared look and feel to the test. The last case repeats the size and
    // scale of the first but has no ring, and the third repeats its size at another scale, so a
    // reused arc that ignores one of these would show.
    const Case cases[] = { { 100, 1.0f, true }, { 60, 1.0f, true }, { 100, 2.0f, false }, { 140, 1.5f, true }, { 100, 1.0f, false } };
    zuCustomLookAndFeel shared;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.side) + " at " + juce::String (c.scale));
        zuCustomLookAndFeel fresh;
        // The two paintings may run in either order, which does not matter because they use
        // separate look and feel objects.
        EXPECT_TRUE (same (paintKnob (shared, c.side, c.scale, c.randomizable), paintKnob (fresh, c.side, c.scale, c.randomizable)));
    }

    // Size, scale and ring equal those of the first case, so the end cap is the one thing that can
    // tell the old arc from the new.
    shared.strokeEndCapStyle = juce::PathStrokeType::rounded;
    zuCustomLookAndFeel fresh;
    fresh.strokeEndCapStyle = juce::PathStrokeType::rounded;
    EXPECT_TRUE (same (paintKnob (shared, 100, 1.0f, true), paintKnob (fresh, 100, 1.0f, true))) << "a new end cap";
}

// A modulated knob keeps what lies beneath its modulation arc as an image: drawn from it, the knob
// looks as drawn afresh, and a new value, colour or scale is never drawn from an old image.
TEST (SliderDrawing, ModulatedKnobsDrawnFromTheirKeptLayersLookAsDrawnAfresh)
{
    KnobFixture k;
    // Puts the knob back to its first state. The list of changes ends with a disabled, orange knob
    // without a ring, so the second scale needs this before it starts.
    const auto start = [&k]
    {
        k.slider.setValue (0.4, juce::dontSendNotification);
        k.slider.setEnabled (true);
        k.slider.removeColour (juce::Slider::rotarySliderOutlineColourId);
        k.slider.getProperties().set ("randomizable", true);
        k.slider.getProperties().set ("hasModulation", true);
        k.slider.getProperties().set ("modulationModulatedNorm", 0.7);
    };

    const auto paintAt = [&k] (float scale, bool kept)
    {
        // Switches the reuse of kept layers on or off for this painting; the slider's state is the
        // same in both cases.
        k.lf.cacheKnobLayers = kept;
        const auto side = juce::roundToInt (100.0f * scale);
        juce::Image image (juce::Image::ARGB, side, side, true);
        // The opaque background fixes the alpha of the result, so comparing red, green and blue is
        // enough, and blending over a panel is covered too.
        image.clear (image.getBounds(), juce::Colour (0xff203040)); // a panel beneath, as in the editor
        juce::Graphics g (image);
        // Scales the drawing and not the component: the slider stays 100 x 100 and covers 200 x
        // 200 pixels at scale 2, as on a high-density display.
        g.addTransform (juce::AffineTransform::scale (scale));
        k.slider.paintEntireComponent (g, true);
        return image;
    };
    const auto largestDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // The 8-bit channels are promoted to int before subtracting, so a difference may
                // be negative and abs() gives its size.
                for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                    largest = std::max (largest, std::abs (d));
            }
        return largest;
    };

    // Each change follows the previous ones at the same scale, so a stale image would show.
    const std::function<void()> changes[] = {
        [] {},
        [&k]
        { k.slider.setValue (0.8, juce::dontSendNotification); },
        [&k]
        { k.slider.getProperties().set ("modulationModulatedNorm", 0.1); },
        [&k]
        { k.slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::orange); },
        [&k]
        { k.slider.getProperties().set ("randomizable", false); },
        [&k]
        { k.slider.setEnabled (false); },
    };
    // The same look and feel serves both scales, so images kept at scale 1 are still around when
    // scale 2 begins.
    for (const auto scale : { 1.0f, 2.0f })
    {
        start();
        for (size_t i = 0; i < std::size (changes); ++i)
        {
            changes[i]();
            // Painted right after the change and before the uncached painting, so a layer left
            // from the previous state would appear here.
            const auto kept = paintAt (scale, true);
            // Up to 2 steps per channel are allowed, since drawing through an intermediate image
            // can round blended edges differently from drawing directly.
            EXPECT_LE (largestDifference (kept, paintAt (scale, false)), 2) << "change " << i << " scale " << scale;
            // Nothing has changed since the first cached painting, so a repeat must match it
            // exactly, even with an uncached painting in between.
            EXPECT_EQ (largestDifference (paintAt (scale, true), kept), 0) << "the kept image is reused as it is";
        }
    }
}
