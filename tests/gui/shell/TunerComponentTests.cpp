/*
 * Tests the tuner's face without a running timer: each test hands in a reading and calls
 * timerCallback itself, one call being one animation step. The reading given is the target, while
 * the displayed reading carries the smoothed cents that decide verdict, colour and needle
 * position. The paint tests render into an image and count pixels of an exact colour. Needle
 * position, verdict and section layout are also checked directly through static functions, which
 * need no component.
 */
#include <gtest/gtest.h>

#include "gui/shell/TunerComponent.h"
#include "gui/widgets/RepaintCounter.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
// Builds a valid reading. Tests that need silence pass a default-constructed one instead, which
// counts as invalid.
zu::dsp::TunerReading reading (const char* note, int octave, float cents, float frequency)
{
    zu::dsp::TunerReading r;
    r.noteName = note;
    r.octave = octave;
    r.cents = cents;
    r.frequency = frequency;
    r.confidence = 0.95f;
    r.valid = true;
    return r;
}

struct TunerFixture : ::testing::Test
{
    zuCustomLookAndFeel lookAndFeel;
    // Keeps a pointer to the look and feel, so it is declared after it and is destroyed first.
    zu::gui::TunerComponent tuner { &lookAndFeel };

    juce::Image paintImage()
    {
        // The base size is what makes the fixed meter coordinates in countInMeter hold.
        tuner.setSize (zu::gui::TunerComponent::baseWidth, zu::gui::TunerComponent::baseHeight);
        juce::Image image (juce::Image::ARGB, tuner.getWidth(), tuner.getHeight(), true);
        juce::Graphics g (image);
        tuner.paintEntireComponent (g, true);
        return image;
    }

    // Pixels of a colour inside the meter section (y 197..267 at scale 1).
    int countInMeter (const juce::Image& image, juce::Colour colour, int x0, int x1)
    {
        int count = 0;
        // Stays a few rows inside the section. Only exact matches count, so blended pixels along
        // the needle's edges are left out.
        for (int y = 200; y < 265; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y) == colour)
                    ++count;
        return count;
    }
};
} // namespace

TEST_F (TunerFixture, SmoothsTheCentsOfValidReadingsAndRestartsAfterAnInvalidOne)
{
    EXPECT_FALSE (tuner.getDisplayedReading().valid);

    tuner.setReading (reading ("A", 4, 10.0f, 442.5f));
    // Each tick covers 30 percent of the remaining distance to 10: 0 + 0.3 * 10 = 3, then 3 + 0.3
    // * 7 = 5.1, then 5.1 + 0.3 * 4.9 = 6.57.
    const float expected[] { 3.0f, 5.1f, 6.57f };
    for (const auto e : expected)
    {
        tuner.timerCallback();
        EXPECT_NEAR (tuner.getDisplayedReading().cents, e, 1.0e-4f);
    }
    EXPECT_EQ (tuner.getDisplayedReading().noteName, "A");
    // Only the cents are smoothed; note name and frequency pass through as given.
    EXPECT_FLOAT_EQ (tuner.getDisplayedReading().frequency, 442.5f);

    // An invalid reading must drop the smoothed value to 0. Otherwise the next note would go on
    // from 6.57 and show about 7.6 instead of 3.0.
    tuner.setReading ({});
    tuner.timerCallback();
    EXPECT_FALSE (tuner.getDisplayedReading().valid);
    EXPECT_EQ (tuner.getSmoothedCents(), 0.0f);

    tuner.setReading (reading ("A", 4, 10.0f, 442.5f));
    tuner.timerCallback();
    EXPECT_NEAR (tuner.getDisplayedReading().cents, 3.0f, 1.0e-4f);
}

// The face repaints when what it shows changes: not while no note is heard, nor once the needle rests.
TEST_F (TunerFixture, RepaintsOnlyWhenTheShownReadingChanges)
{
    // JUCE drops repaint requests of an invisible component, so without this the counter would
    // stay at zero.
    tuner.setVisible (true);
    // The component takes ownership of the cached image, so the raw pointer is not deleted here
    // and is good only while the tuner holds it.
    auto* repaints = new zu::test::RepaintCounter();
    tuner.setCachedComponentImage (repaints);
    const auto tickAndCount = [&]
    {
        const auto before = repaints->count;
        tuner.timerCallback();
        return repaints->count - before;
    };

    EXPECT_EQ (tickAndCount(), 0) << "no note, as at construction";
    tuner.setReading (reading ("A", 4, 10.0f, 442.5f));
    EXPECT_EQ (tickAndCount(), 1) << "a note";
    EXPECT_EQ (tickAndCount(), 1) << "the needle moves on";
    // After 200 ticks the distance left is 10 * 0.7^200, far below what a float near 10 can
    // resolve, so the shown value has stopped changing.
    for (int i = 0; i < 200; ++i)
        tuner.timerCallback();
    EXPECT_EQ (tickAndCount(), 0) << "the needle at rest";
    // The cents stay at 10 and only the frequency differs, so the needle cannot be the cause of
    // this repaint.
    tuner.setReading (reading ("A", 4, 10.0f, 442.6f));
    EXPECT_EQ (tickAndCount(), 1) << "another frequency";
    tuner.setReading ({});
    EXPECT_EQ (tickAndCount(), 1) << "the note ends";
    EXPECT_EQ (tickAndCount(), 0) << "silence again";
}

TEST_F (TunerFixture, VerdictAndStateColourFollowTheDeviationBands)
{
    const juce::Colour red (255, 80, 80);
    // The rows sit on both sides of the limits. Below 5 cents either way is in tune, from 5 to
    // below 15 is sharp or flat, and from 15 on it is too much; a limit itself belongs to the
    // outer band.
    const struct
    {
        float cents;
        const char* verdict;
        juce::Colour colour;
    } rows[] {
        { 0.0f, "IN TUNE", lookAndFeel.lowFillColour },
        { -4.9f, "IN TUNE", lookAndFeel.lowFillColour },
        { 5.0f, "SHARP", lookAndFeel.fillColour },
        { -14.9f, "FLAT", lookAndFeel.fillColour },
        { 15.0f, "TOO SHARP", red },
        { -20.0f, "TOO FLAT", red },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (zu::gui::TunerComponent::verdictFor (row.cents), row.verdict) << row.cents;
        EXPECT_EQ (tuner.stateColourFor (row.cents), row.colour) << row.cents;
    }

    // A constant +10 reads in tune on the first tick (3.0) and sharp from the second (5.1).
    tuner.setReading (reading ("E", 2, 10.0f, 83.0f));
    tuner.timerCallback();
    EXPECT_EQ (zu::gui::TunerComponent::verdictFor (tuner.getDisplayedReading().cents), "IN TUNE");
    tuner.timerCallback();
    EXPECT_EQ (zu::gui::TunerComponent::verdictFor (tuner.getDisplayedReading().cents), "SHARP");
}

TEST_F (TunerFixture, NeedleUsesEightyFivePercentOfTheHalfWidthAndStopsAtTheEnds)
{
    // The arguments are cents, left edge and width. The centre is 30 + 540 / 2 = 300, and 50 cents
    // reach 0.85 * 270 = 229.5 from it. 80 cents are held at the 50 mark, and -25 go half as far
    // to the left.
    EXPECT_FLOAT_EQ (zu::gui::TunerComponent::needleX (0.0f, 30, 540), 300.0f);
    EXPECT_FLOAT_EQ (zu::gui::TunerComponent::needleX (50.0f, 30, 540), 300.0f + 229.5f);
    EXPECT_FLOAT_EQ (zu::gui::TunerComponent::needleX (80.0f, 30, 540), 300.0f + 229.5f);
    EXPECT_FLOAT_EQ (zu::gui::TunerComponent::needleX (-25.0f, 30, 540), 300.0f - 114.75f);
}

TEST_F (TunerFixture, PaintsTheNeedleOnlyForAValidReadingAtItsPosition)
{
    const auto idle = paintImage();
    EXPECT_EQ (countInMeter (idle, lookAndFeel.lowFillColour, 0, 600), 0) << "no needle without a reading";

    tuner.setReading (reading ("A", 4, 0.0f, 440.0f));
    tuner.timerCallback();
    const auto centred = paintImage();
    // At 0 cents the needle stands at x 300 in the in-tune colour, so a narrow window around it
    // must hold the pixels and the area to the left none.
    EXPECT_GT (countInMeter (centred, lookAndFeel.lowFillColour, 296, 305), 20);
    EXPECT_EQ (countInMeter (centred, lookAndFeel.lowFillColour, 0, 280), 0);

    const juce::Colour red (255, 80, 80);
    tuner.setReading (reading ("A", 4, -80.0f, 420.0f));
    // 40 ticks bring the smoothed value practically to -80, well past the end of the scale. The
    // needle then rests at 300 - 229.5 = 70.5, within the window from 66 to 75.
    for (int i = 0; i < 40; ++i)
        tuner.timerCallback();
    const auto flat = paintImage();
    EXPECT_GT (countInMeter (flat, red, 66, 76), 20) << "clamped to the left end at -50";
    EXPECT_EQ (countInMeter (flat, red, 100, 600), 0);
}

TEST (TunerComponentLayout, SectionsStackFromTheTopAndShrinkToZeroRatherThanOverlap)
{
    using Rect = juce::Rectangle<int>;
    // At scale 1.5 the note ends at 30 + 165 = 195 and the gap of 22.5 is cut to 22, so the
    // frequency starts at 217. In the last row only 40 pixels of content height exist: the note
    // wants 55 and takes them all, and the sections after it get height 0.
    const struct
    {
        Rect bounds;
        float scale;
        Rect note, frequency, meter, deviation, verdict;
    } rows[] {
        // 332 of the 360 content pixels go before the verdict, which keeps the 28 left.
        { { 0, 0, 600, 400 }, 1.0f, { 30, 20, 540, 110 }, { 30, 145, 540, 32 }, { 30, 202, 540, 70 }, { 30, 292, 540, 50 }, { 30, 352, 540, 28 } },
        { { 0, 0, 900, 600 }, 1.5f, { 45, 30, 810, 165 }, { 45, 217, 810, 48 }, { 45, 302, 810, 106 }, { 45, 437, 810, 75 }, { 45, 527, 810, 43 } },
        { { 0, 0, 300, 200 }, 0.5f, { 15, 10, 270, 55 }, { 15, 72, 270, 16 }, { 15, 100, 270, 36 }, { 15, 145, 270, 25 }, { 15, 175, 270, 15 } },
        { { 0, 0, 120, 60 }, 0.5f, { 15, 10, 90, 40 }, { 15, 50, 90, 0 }, { 15, 52, 90, 0 }, { 15, 50, 90, 0 }, { 15, 50, 90, 0 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.bounds.toString() + " at " + juce::String (row.scale));
        const auto sections = zu::gui::TunerComponent::computeSections (row.bounds, row.scale);
        EXPECT_EQ (sections.note, row.note);
        EXPECT_EQ (sections.frequency, row.frequency);
        EXPECT_EQ (sections.meter, row.meter);
        EXPECT_EQ (sections.deviation, row.deviation);
        EXPECT_EQ (sections.verdict, row.verdict);
    }
}

TEST_F (TunerFixture, PaintsAtAnySizeWithoutDrawingOutsideItsBounds)
{
    lookAndFeel.uiScale = 0.5f;
    tuner.setReading (reading ("D#", 3, 12.0f, 155.0f));
    tuner.timerCallback();
    for (const auto size : { juce::Point<int> (300, 200), juce::Point<int> (120, 60), juce::Point<int> (1, 1) })
    {
        tuner.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, size.x + 20, size.y + 20, true);
        juce::Graphics g (image);
        // The shift leaves a margin of 10 pixels around the component. The pixel checked lies 5
        // beyond its lower right corner, for example at 16, 16 when the component covers only 10,
        // 10.
        g.setOrigin ({ 10, 10 });
        tuner.paintEntireComponent (g, true);
        EXPECT_EQ (image.getPixelAt (size.x + 15, size.y + 15).getAlpha(), 0);
    }
}
