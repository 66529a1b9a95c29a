/*
 * Checks the sliders that hold a low and a high value: their value rules, geometry, mouse
 * gestures, value row and drawing, then their binding to processor parameters and to the
 * modulation manager. Mouse handlers are called directly with made-up events, and drawing is
 * checked by painting into an image and probing pixels whose place follows from the geometry. The
 * attachment tests use a real processor: slider changes go to the parameter store through
 * onValueChange, and store changes come back at once on the message thread or as a pending update
 * from another thread. No message loop runs, so such updates and timer steps are triggered by
 * hand.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/LockToggle.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/TwoValueHorizontalSlider.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/TwoValueRotarySliderAttachment.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>
#include <thread>

namespace
{
using Mods = juce::ModifierKeys;
using zu::gui::TwoValueSlider;

// Plain integers, so that tests can add modifier keys with a bitwise or.
constexpr int leftPress = Mods::leftButtonModifier;
constexpr int rightPress = Mods::rightButtonModifier;

// The mouse-down position is set to the current position, even for a drag event, so the event
// itself reports no distance dragged. The sliders have to measure movement from the position they
// saw in mouseDown().
juce::MouseEvent sliderMouseAt (juce::Component& c, juce::Point<float> position, int mods = leftPress, int clicks = 1)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, Mods (mods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), position, juce::Time(), clicks, false };
}

juce::Image paintSlider (juce::Component& c)
{
    // The image starts out fully transparent, so an alpha of 0 afterwards means that nothing was
    // drawn at that pixel.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Some pixel within one of the point has exactly the colour.
bool shows (const juce::Image& image, juce::Point<float> p, juce::Colour colour)
{
    const auto px = juce::roundToInt (p.x);
    const auto py = juce::roundToInt (p.y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt (px + dx, py + dy) == colour)
                return true;
    return false;
}

// A 100 x 100 rotary control on the program's look-and-feel: centre (50, 45), arc radius 36,
// track thickness 8, value row y 80..100.
struct RotaryFixture
{
    // Each change notification is counted. Tests that set starting values pass false as the last
    // argument to keep the count at zero.
    RotaryFixture()
    {
        slider.setLookAndFeel (&lf);
        slider.setBounds (0, 0, 100, 100);
        slider.onValueChange = [this]
        { ++notifications; };
    }
    // The slider does not own the look-and-feel, so the link is cut before either is destroyed.
    ~RotaryFixture() { slider.setLookAndFeel (nullptr); }

    // Angle 0 points straight up and angles grow clockwise: at (0) is (50, 9), and a quarter turn
    // gives (86, 45). The default radius is the middle of the track.
    juce::Point<float> at (float angle, float radius = 36.0f) const
    {
        return { 50.0f + radius * std::sin (angle), 45.0f - radius * std::cos (angle) };
    }

    // The modifiers go only to the drag and the release. The press is a plain left one, since
    // pressing with Ctrl or Alt can open the modulation editor or host menu and then starts no
    // drag.
    void drag (juce::Point<float> from, juce::Point<float> by, int mods = leftPress)
    {
        slider.mouseDown (sliderMouseAt (slider, from));
        slider.mouseDrag (sliderMouseAt (slider, from + by, mods));
        slider.mouseUp (sliderMouseAt (slider, from + by, mods));
    }

    zuCustomLookAndFeel lf;
    zu::gui::TwoValueRotarySlider slider;
    int notifications = 0;
};
} // namespace

TEST (TwoValueSlider, SettersClampSnapSwapAndNotifyOnAnyChange)
{
    enum Op
    {
        setMin,
        setMax,
        setBoth,
        range
    };
    // The field a is the new value for the single setters; setBoth and range use a and b as a
    // pair.
    struct Case
    {
        const char* what;
        double lo, hi; // starting values on 0..10, interval 0.5
        Op op;
        double a, b;
        double expectLo, expectHi;
        int expectNotifications;
    };
    // With steps of 0.5, 3.3 is 6.6 steps and becomes 7, or 3.5; 5.1 is 10.2 steps and becomes 5,
    // which is no change. Setting the low end to 8 over a high end of 5 gives 5 and 8. Not a
    // number becomes 0, which is below the low end 1, so the pair ends as 0 and 1. In the last
    // case 4 is not a whole number of 0.3 steps from 2, so keeping 4 shows that a new range does
    // not snap.
    const Case cases[] = {
        { "snaps to the nearest step", 1, 5, setMin, 3.3, 0, 3.5, 5, 1 },
        { "halves snap away from zero", 1, 5, setMin, 3.25, 0, 3.5, 5, 1 },
        { "clamps to the range", 1, 5, setMin, -4, 0, 0, 5, 1 },
        { "a low value above the high end swaps the roles", 1, 5, setMin, 8, 0, 5, 8, 1 },
        { "a high value below the low end swaps the roles", 4, 6, setMax, 2, 0, 2, 4, 1 },
        { "an unchanged value does not notify", 1, 5, setMax, 5.1, 0, 1, 5, 0 },
        { "moving the high end by passing it with equal ends notifies", 5, 5, setMin, 7, 0, 5, 7, 1 },
        { "both values are stored in order", 1, 5, setBoth, 8, 2, 2, 8, 1 },
        { "not a number lands on the minimum", 1, 5, setMax, std::nan (""), 0, 0, 1, 1 },
        { "a new range clamps without snapping or notifying", 1, 5, range, 2, 4, 2, 4, 0 },
    };
    for (const auto& c : cases)
    {
        zu::gui::TwoValueRotarySlider slider;
        slider.setRange (0.0, 10.0, 0.5, 1.0);
        slider.setValues (c.lo, c.hi, false);
        int notifications = 0;
        slider.onValueChange = [&]
        { ++notifications; };
        switch (c.op)
        {
            case setMin:
                slider.setMinValue (c.a, true);
                break;
            case setMax:
                slider.setMaxValue (c.a, true);
                break;
            case setBoth:
                slider.setValues (c.a, c.b, true);
                break;
            case range:
                slider.setRange (c.a, c.b, 0.3, 1.0);
                break;
        }
        EXPECT_DOUBLE_EQ (slider.getMinValue(), c.expectLo) << c.what;
        EXPECT_DOUBLE_EQ (slider.getMaxValue(), c.expectHi) << c.what;
        EXPECT_EQ (notifications, c.expectNotifications) << c.what;
        // The rule all setters keep: the low value is never above the high one, whatever order the
        // values came in.
        EXPECT_LE (slider.getMinValue(), slider.getMaxValue()) << c.what;
    }
}

TEST (TwoValueSlider, AnglesAndPositionsFollowTheSkewAndAnEmptyRangeSitsAtTheStart)
{
    zu::gui::TwoValueRotarySlider rotary;
    // Minimum and maximum are equal here, so a proportion would divide by zero; any value then has
    // to map to the start angle.
    rotary.setRange (0.0, 0.0, 0.0, 1.0);
    EXPECT_FLOAT_EQ (rotary.angleOfValue (0.0), -2.34f);
    EXPECT_FLOAT_EQ (rotary.angleOfValue (5.0), -2.34f);

    rotary.setRange (20.0, 22000.0, 1.0, 0.3);
    EXPECT_FLOAT_EQ (rotary.angleOfValue (20.0), -2.34f);
    EXPECT_FLOAT_EQ (rotary.angleOfValue (22000.0), 2.34f);
    // The proportion is raised to the skew: (1980 / 21980) to the power 0.3 is about 0.486. On the
    // arc of 4.68 rad that starts at -2.34, this is an angle of about -0.07, so 2000 sits almost
    // at the top.
    const auto p = std::pow ((2000.0 - 20.0) / 21980.0, 0.3);
    EXPECT_NEAR (rotary.angleOfValue (2000.0), p * 4.68 - 2.34, 1.0e-5);
    EXPECT_NEAR (rotary.valueOfProportion (p), 2000.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (rotary.valueOfProportion (1.5), 22000.0) << "proportions are clamped";

    zu::gui::TwoValueHorizontalSlider horizontal;
    horizontal.setBounds (0, 0, 200, 50);
    // No look-and-feel of the program is set, so these are the sizes at scale 1. The track runs
    // from x = 10 to the right edge at 200, and 0.25 falls at 10 + 47.5 = 57.5.
    const auto track = horizontal.getTrackBounds();
    EXPECT_EQ (track, juce::Rectangle<float> (10.0f, 16.0f, 190.0f, 8.0f));
    horizontal.setValues (0.25, 1.0, false);
    EXPECT_FLOAT_EQ (horizontal.positionOfValue (0.25), 10.0f + 190.0f * 0.25f);
    horizontal.setRange (3.0, 3.0, 0.0, 1.0);
    EXPECT_FLOAT_EQ (horizontal.positionOfValue (3.0), 10.0f);
}

TEST (TwoValueSlider, GeometryTakesEachScaledTermInWholePixels)
{
    // Expected geometry for one scale, for a rotary control of 100 x 100 and a horizontal one of
    // 200 x 50.
    struct Case
    {
        float scale;
        juce::Point<float> centre;
        float thickness, arcRadius;
        juce::Rectangle<float> track;
        juce::Rectangle<int> valueRow;
    };
    // Scaled terms are cut down, not rounded: 5 x 1.5 = 7.5 counts as 7. The second row can be
    // checked by hand: the centre is at 50 - 7 = 43, the value row starts at 100 - 30 = 70, and
    // the arc radius is 70 / 2 - 12 / 2 = 29.
    const Case cases[] = {
        { 1.0f, { 50.0f, 45.0f }, 8.0f, 36.0f, { 10.0f, 16.0f, 190.0f, 8.0f }, { 0, 80, 100, 20 } },
        // 20 s = 30, 10 s = 15, 5 s = 7, 8 s = 12 at s = 1.5.
        { 1.5f, { 50.0f, 43.0f }, 12.0f, 29.0f, { 15.0f, 11.5f, 185.0f, 12.0f }, { 0, 70, 100, 30 } },
    };
    for (const auto& c : cases)
    {
        zuCustomLookAndFeel lf;
        lf.uiScale = c.scale;
        zu::gui::TwoValueRotarySlider rotary;
        rotary.setLookAndFeel (&lf);
        rotary.setBounds (0, 0, 100, 100);
        const auto g = rotary.getGeometry();
        EXPECT_EQ (g.centre, c.centre) << c.scale;
        EXPECT_FLOAT_EQ (g.thickness, c.thickness) << c.scale;
        EXPECT_FLOAT_EQ (g.arcRadius, c.arcRadius) << c.scale;
        EXPECT_EQ (rotary.getValueRowBounds(), c.valueRow) << c.scale;

        zu::gui::TwoValueHorizontalSlider horizontal;
        horizontal.setLookAndFeel (&lf);
        horizontal.setBounds (0, 0, 200, 50);
        EXPECT_EQ (horizontal.getTrackBounds(), c.track) << c.scale;
        // The look-and-feel was declared before the controls and outlives them, but the controls
        // are still detached first.
        rotary.setLookAndFeel (nullptr);
        horizontal.setLookAndFeel (nullptr);
    }
}

TEST (TwoValueSlider, DragsMoveTheNearerEndByAngleWithFineModifiersAndSlowStepping)
{
    // One pixel is 0.0234 / 4.68 = 0.005 of the range, so ten pixels move 0.05 x 10 = 0.5. Only
    // the larger direction counts: 20 pixels sideways, halved, give the same 0.5, and the 3 pixels
    // down add nothing. A stepped control goes by pixels, one step for two, although two pixels
    // would be just 0.1 of a unit. A drag of 500 pixels would add 25 and stops at 10.
    struct Case
    {
        const char* what;
        double interval;
        bool dragLow;
        juce::Point<float> by;
        int mods;
        double expectLo, expectHi;
    };
    // Range 0..10, values 2 and 8; 0.0234 rad a pixel is 0.05 % of the 4.68 rad arc per pixel.
    const Case cases[] = {
        { "ten pixels up move the high end half a unit", 0.0, false, { 0, -10 }, leftPress, 2.0, 8.5 },
        { "sideways movement counts half", 0.0, false, { 20, 3 }, leftPress, 2.0, 8.5 },
        { "down lowers the low end", 0.0, true, { 0, 10 }, leftPress, 1.5, 8.0 },
        { "Shift drags ten times finer", 0.0, false, { 0, -10 }, leftPress | Mods::shiftModifier, 2.0, 8.05 },
        { "Ctrl drags twenty times finer", 0.0, false, { 0, -10 }, leftPress | Mods::ctrlModifier, 2.0, 8.025 },
        { "one pixel on a stepped control does not step", 1.0, false, { 0, -1 }, leftPress, 2.0, 8.0 },
        { "two pixels on a stepped control step once", 1.0, false, { 0, -2 }, leftPress, 2.0, 9.0 },
        { "two pixels down step the low end down", 1.0, true, { 0, 2 }, leftPress, 1.0, 8.0 },
        { "a long drag past the top clamps", 0.0, false, { 0, -500 }, leftPress, 2.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        RotaryFixture f;
        f.slider.setRange (0.0, 10.0, c.interval, 1.0);
        f.slider.setValues (2.0, 8.0, false);
        // The press lands on the arc exactly at the value of the end to be moved, so that end is
        // the nearer one.
        const auto from = f.at (f.slider.angleOfValue (c.dragLow ? 2.0 : 8.0));
        f.drag (from, c.by, c.mods);
        EXPECT_NEAR (f.slider.getMinValue(), c.expectLo, 1.0e-4) << c.what;
        EXPECT_NEAR (f.slider.getMaxValue(), c.expectHi, 1.0e-4) << c.what;
        // The release ends the drag, and 0 means that no end is held.
        EXPECT_EQ (f.slider.getDragTarget(), 0) << c.what;
    }
}

TEST (TwoValueSlider, HorizontalDragsCountOnlySidewaysMovementAlongTheTrack)
{
    // Only the high end is dragged, from 0.6 and at a height inside the track.
    struct Case
    {
        const char* what;
        double skew;
        juce::Point<float> by;
        int mods;
        double expectHi;
    };
    // Track 190 pixels wide on 0..1: 19 pixels are a tenth of the range.
    const Case cases[] = {
        { "19 pixels right move a tenth", 1.0, { 19, 0 }, leftPress, 0.7 },
        { "vertical movement is ignored", 1.0, { 0, -40 }, leftPress, 0.6 },
        { "Shift moves a tenth as far", 1.0, { 19, 0 }, leftPress | Mods::shiftModifier, 0.61 },
        { "Ctrl wins over Shift", 1.0, { 19, 0 }, leftPress | Mods::shiftModifier | Mods::ctrlModifier, 0.605 },
        { "with a skew the move is in skewed space", 0.5, { 19, 0 }, leftPress, std::pow (std::pow (0.6, 0.5) + 0.1, 2.0) },
    };
    // Shift moves 0.1 / 10 = 0.01 and Ctrl 0.1 / 20 = 0.005; with both held the finer one applies.
    // With a skew of 0.5 the tenth is added to the skewed proportion: the root of 0.6 is 0.775,
    // plus 0.1 gives 0.875, and squared that is about 0.765, not 0.7.
    for (const auto& c : cases)
    {
        zuCustomLookAndFeel lf;
        zu::gui::TwoValueHorizontalSlider slider;
        slider.setLookAndFeel (&lf);
        slider.setBounds (0, 0, 200, 50);
        slider.setRange (0.0, 1.0, 0.0, c.skew);
        slider.setValues (0.2, 0.6, false);
        const juce::Point<float> from (slider.positionOfValue (0.6), 20.0f);
        slider.mouseDown (sliderMouseAt (slider, from));
        slider.mouseDrag (sliderMouseAt (slider, from + c.by, c.mods));
        EXPECT_NEAR (slider.getMaxValue(), c.expectHi, 1.0e-6) << c.what;
        EXPECT_DOUBLE_EQ (slider.getMinValue(), 0.2) << c.what;
        slider.setLookAndFeel (nullptr);
    }
}

TEST (TwoValueSlider, GesturesReachTheirCallbacksForTheNearerBoundEnd)
{
    // The texts start empty, so a callback that should not have run shows up as text where none is
    // expected.
    struct Calls
    {
        juce::String menu, editor, editorName, toggle;
    };
    // An empty lowID leaves the low end without a parameter; the press is then passed on for the
    // high end, under the high end's name.
    struct Case
    {
        const char* what;
        bool pressLow;
        juce::String lowID;
        int mods;
        juce::String menu, editor, editorName, toggle;
    };
    const auto alt = leftPress | Mods::altModifier;
    const auto ctrl = leftPress | Mods::ctrlModifier;
    const auto ctrlRight = rightPress | Mods::ctrlModifier;
    const Case cases[] = {
        { "Alt + left opens the host menu", true, "lo", alt, "lo", "", "", "" },
        { "Ctrl + left opens the modulation editor", false, "lo", ctrl, "", "hi", "Delay High", "" },
        { "Ctrl + left on the low end names it", true, "lo", ctrl, "", "lo", "Delay Low", "" },
        { "Ctrl + right toggles modulation", true, "lo", ctrlRight, "", "", "", "lo" },
        { "an unbound low end falls back to the high end", true, "", ctrl, "", "hi", "Delay High", "" },
    };
    for (const auto& c : cases)
    {
        RotaryFixture f;
        // The name handed to the editor is this one with " Low" or " High" added, according to the
        // end reported.
        f.slider.setName ("Delay");
        f.slider.setValues (0.2, 0.8, false);
        f.slider.lowParameterID = c.lowID;
        f.slider.highParameterID = "hi";
        Calls calls;
        f.slider.hostParameterMenuCallback = [&] (const juce::String& id, juce::Point<int>)
        { calls.menu = id; };
        f.slider.onOpenModulationEditor = [&] (const juce::String& id, const juce::String& name, juce::Rectangle<int>)
        {
            calls.editor = id;
            calls.editorName = name;
        };
        f.slider.onToggleModulation = [&] (const juce::String& id)
        { calls.toggle = id; };

        f.slider.mouseDown (sliderMouseAt (f.slider, f.at (f.slider.angleOfValue (c.pressLow ? 0.2 : 0.8)), c.mods));
        EXPECT_EQ (calls.menu, c.menu) << c.what;
        EXPECT_EQ (calls.editor, c.editor) << c.what;
        EXPECT_EQ (calls.editorName, c.editorName) << c.what;
        EXPECT_EQ (calls.toggle, c.toggle) << c.what;
        // Without this, moving the mouse after opening a menu or an editor would still drag a
        // value.
        EXPECT_EQ (f.slider.getDragTarget(), 0) << c.what << ": a callback press starts no drag";
        EXPECT_EQ (f.notifications, 0) << c.what;
    }
}

TEST (TwoValueSlider, RightClicksLockRandomiseAndDoubleClicksRestoreDefaults)
{
    RotaryFixture f;
    zu::RandomizableStateMap locks;
    f.slider.stateMap = &locks;
    f.slider.randomizationKey = "flangerMinDelay";
    // Copies the lock state from the map into the component property that the drawing reads to
    // decide on the ring. The map has no entry for this key yet, which counts as unlocked.
    f.slider.refreshRandomizableProperty();
    EXPECT_TRUE ((bool) f.slider.getProperties()["randomizable"]) << "an absent key is unlocked";

    // The top of the arc, well away from the value row, where a press opens a label instead.
    const auto onArc = f.at (0.0f);
    f.slider.mouseDown (sliderMouseAt (f.slider, onArc, rightPress));
    // at() throws for an absent key, so this also checks that the first toggle added the entry.
    EXPECT_FALSE (locks.at ("flangerMinDelay"));
    EXPECT_FALSE ((bool) f.slider.getProperties()["randomizable"]);
    EXPECT_FALSE (f.slider.isRandomizableByLock());
    f.slider.mouseDown (sliderMouseAt (f.slider, onArc, rightPress));
    EXPECT_TRUE (locks.at ("flangerMinDelay"));
    EXPECT_TRUE ((bool) f.slider.getProperties()["randomizable"]);

    f.slider.setValues (0.4, 0.6, false);
    f.slider.mouseDown (sliderMouseAt (f.slider, onArc, rightPress | Mods::shiftModifier));
    // Both ends get new values but only one notification is sent.
    EXPECT_EQ (f.notifications, 1);
    EXPECT_FALSE (f.slider.getMinValue() == 0.4 && f.slider.getMaxValue() == 0.6);

    juce::Random seeded (7);
    f.slider.setRandomValues (seeded);
    // A second generator with the same seed repeats the draws. The control takes two numbers and
    // sorts them, and as its range is 0..1 without steps they are its values directly.
    juce::Random same (7);
    const auto a = same.nextDouble(), b = same.nextDouble();
    EXPECT_DOUBLE_EQ (f.slider.getMinValue(), std::min (a, b));
    EXPECT_DOUBLE_EQ (f.slider.getMaxValue(), std::max (a, b));

    f.slider.defaultMinValue = 0.1;
    f.slider.defaultMaxValue = 0.3;
    f.slider.mouseDoubleClick (sliderMouseAt (f.slider, onArc, rightPress, 2));
    EXPECT_NE (f.slider.getMinValue(), 0.1) << "a right double-click does not reset";
    f.slider.mouseDoubleClick (sliderMouseAt (f.slider, onArc, leftPress, 2));
    EXPECT_DOUBLE_EQ (f.slider.getMinValue(), 0.1);
    EXPECT_DOUBLE_EQ (f.slider.getMaxValue(), 0.3);
}

TEST (TwoValueSlider, APressMidwayPicksTheHighEnd)
{
    RotaryFixture f;
    // The ends lie at -1.17 and 1.17 rad, so the top of the arc is equally far from both, and a
    // point at -0.1 is nearer to the low end.
    f.slider.setValues (0.25, 0.75, false);
    EXPECT_EQ (f.slider.endNearestTo (f.at (0.0f)), TwoValueSlider::highEnd);
    EXPECT_EQ (f.slider.endNearestTo (f.at (-0.1f)), TwoValueSlider::lowEnd);

    // With both ends on one spot a tie is certain, and the press has to pick one; the rule is
    // again the high end.
    f.slider.setValues (0.5, 0.5, false);
    f.slider.mouseDown (sliderMouseAt (f.slider, f.at (0.0f)));
    EXPECT_EQ (f.slider.getDragTarget(), TwoValueSlider::highEnd);
}

TEST (TwoValueSlider, ValueRowShowsNameOrValuesAndItsLabelsEditEitherEnd)
{
    RotaryFixture f;
    // The range starts below zero so that 0 and the minimum are different values, which the last
    // check of this test needs.
    f.slider.setRange (-10.0, 30.0, 0.0, 1.0);
    f.slider.setName ("Delay");
    f.slider.textValueSuffix = " ms";
    f.slider.setValues (1.0, 25.0, false);
    EXPECT_EQ (f.slider.getName(), juce::String()) << "the component keeps its own name";
    EXPECT_EQ (f.slider.getValueRowText(), "Delay");

    // While the mouse is over the control the row shows the values, and otherwise the name.
    f.slider.mouseEnter (sliderMouseAt (f.slider, { 50, 45 }));
    EXPECT_EQ (f.slider.getValueRowText(), "1.0 - 25.0 ms");
    // Rounded to one decimal place this would print as "-0.0"; the rotary control drops the sign.
    f.slider.setMinValue (-0.04, false);
    EXPECT_EQ (f.slider.getValueRowText(), "0.0 - 25.0 ms") << "no minus sign on a zero";
    f.slider.numDecimalPlaces = 0;
    f.slider.setMinValue (1.6, false);
    EXPECT_EQ (f.slider.getValueRowText(), "2 - 25 ms");
    f.slider.numDecimalPlaces = 1;
    f.slider.mouseExit (sliderMouseAt (f.slider, { 50, 45 }));
    EXPECT_EQ (f.slider.getValueRowText(), "Delay");

    // The value row, 100 wide, is split in half: a press at x = 70 opens the high value's label
    // and one at x = 20 the low value's.
    EXPECT_EQ (f.slider.getMinValueLabel().getBounds(), juce::Rectangle<int> (0, 80, 50, 20));
    EXPECT_EQ (f.slider.getMaxValueLabel().getBounds(), juce::Rectangle<int> (50, 80, 50, 20));

    f.slider.mouseDown (sliderMouseAt (f.slider, { 70, 90 }));
    auto& maxLabel = f.slider.getMaxValueLabel();
    EXPECT_TRUE (maxLabel.isVisible());
    EXPECT_FALSE (f.slider.getMinValueLabel().isVisible());
    EXPECT_EQ (maxLabel.getText(), "25.0");
    // Setting the text with a synchronous notification stands for the user finishing the edit; the
    // label has to hide again by itself.
    maxLabel.setText ("12.5 ms", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (f.slider.getMaxValue(), 12.5) << "the leading number is read";
    EXPECT_FALSE (maxLabel.isVisible());
    EXPECT_EQ (f.notifications, 1);

    f.slider.mouseDown (sliderMouseAt (f.slider, { 20, 90 }));
    auto& minLabel = f.slider.getMinValueLabel();
    ASSERT_TRUE (minLabel.isVisible());
    // No number can be read, so the value becomes 0. With a minimum of -10 this is clearly not a
    // fall back to the minimum.
    minLabel.setText ("fast", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (f.slider.getMinValue(), 0.0) << "text that is no number commits as 0";
}

TEST (TwoValueSlider, HorizontalValuesAreWrittenAsTheyAre)
{
    zu::gui::TwoValueHorizontalSlider slider;
    slider.setRange (-1.0, 1.0, 0.0, 1.0);
    slider.setValues (-0.04, 0.5, false);
    slider.mouseEnter (sliderMouseAt (slider, { 1, 1 }));
    // Unlike the rotary control, the horizontal one keeps the minus sign of a value that rounds to
    // zero.
    EXPECT_EQ (slider.getValueRowText(), "-0.0 - 0.5");
}

TEST (TwoValueSlider, RotaryDrawingProbes)
{
    RotaryFixture f;
    auto& lf = f.lf;
    f.slider.setValues (0.25, 0.75, false);
    // The low end lies at 0.25 x 4.68 - 2.34 = -1.17 rad and the high end at 1.17, so angle 0 is
    // between the ends and -2.0 is outside them.
    const auto low = f.slider.angleOfValue (0.25);

    auto image = paintSlider (f.slider);
    EXPECT_TRUE (shows (image, f.at (0.0f), lf.fillColour));
    EXPECT_TRUE (shows (image, f.at (-2.0f), lf.sliderTrackColour));
    EXPECT_EQ (image.getPixelAt (50, 45).getAlpha(), 0) << "no thumbs, nothing inside the arc";
    // The track covers radii 32 to 40, so radius 44 is outside it, where the lock ring is drawn
    // once the control is randomizable.
    EXPECT_FALSE (shows (image, f.at (0.0f, 44.0f), lf.randomizableColour));

    f.slider.getProperties().set ("randomizable", true);
    f.slider.colourOuterSegments = true;
    // The modulated position 0.1 is at -1.872 rad. The probe at -2.2 is beyond it and still shows
    // the outer segment's colour, while the modulation colour is looked for halfway between -1.872
    // and -1.17.
    f.slider.setLowModulationDisplay (true, 0.1f);
    image = paintSlider (f.slider);
    EXPECT_TRUE (shows (image, f.at (0.0f, 44.0f), lf.randomizableColour));
    EXPECT_TRUE (shows (image, f.at (-2.2f, 38.5f), lf.lowFillColour));
    EXPECT_TRUE (shows (image, f.at (2.0f, 38.5f), lf.highFillColour));
    EXPECT_TRUE (shows (image, f.at ((low + (0.1f * 4.68f - 2.34f)) / 2.0f), lf.modulationColour));

    f.slider.setEnabled (false);
    image = paintSlider (f.slider);
    EXPECT_FALSE (shows (image, f.at (0.0f), lf.fillColour)) << "a disabled control shows only its track";
    EXPECT_TRUE (shows (image, f.at (0.0f), lf.sliderTrackColour));

    juce::LookAndFeel_V4 other;
    f.slider.setLookAndFeel (&other);
    image = paintSlider (f.slider);
    for (int y = 0; y < 100; y += 5)
        for (int x = 0; x < 100; x += 5)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "another look-and-feel draws nothing";
    // This look-and-feel is destroyed before the fixture, so the control must be off it by the end
    // of the test.
    f.slider.setLookAndFeel (&lf);
}

TEST (TwoValueSlider, HorizontalDrawingProbes)
{
    zuCustomLookAndFeel lf;
    zu::gui::TwoValueHorizontalSlider slider;
    slider.setLookAndFeel (&lf);
    slider.setBounds (0, 0, 200, 50);
    // The track starts at x = 10 and is 190 wide, so the ends are at 57.5 and 152.5. Height 20 is
    // inside the track and height 12 is above it.
    slider.setValues (0.25, 0.75, false);

    auto image = paintSlider (slider);
    EXPECT_EQ (image.getPixelAt (100, 20), lf.fillColour);
    EXPECT_EQ (image.getPixelAt (30, 20), lf.sliderTrackColour);
    EXPECT_EQ (image.getPixelAt (100, 12).getAlpha(), 0);

    // The modulated position is at 10 + 19 = 29, so the bar spans 29 to 57.5: x = 40 is on it and
    // x = 70 is not.
    slider.setLowModulationDisplay (true, 0.1f);
    image = paintSlider (slider);
    EXPECT_EQ (image.getPixelAt (40, 12), lf.modulationColour) << "a bar above the track to the modulated position";
    EXPECT_EQ (image.getPixelAt (70, 12).getAlpha(), 0);

    // The modulation bar has to go first, since the probe at height 12 below now looks for the
    // lock ring's colour.
    slider.setLowModulationDisplay (false, 0.0f);
    slider.colourOuterSegments = true;
    slider.getProperties().set ("randomizable", true);
    image = paintSlider (slider);
    EXPECT_EQ (image.getPixelAt (30, 20), lf.lowFillColour);
    EXPECT_EQ (image.getPixelAt (180, 20), lf.highFillColour);
    EXPECT_EQ (image.getPixelAt (100, 12), lf.randomizableColour) << "the top bar";
    EXPECT_EQ (image.getPixelAt (6, 20), lf.randomizableColour) << "the left bar";
    slider.setLookAndFeel (nullptr);
}

TEST (TwoValueSlider, LockRingIsAsThickAsTheKnobsAtEveryScale)
{
    // Summed coverage across the ring, at the top of the arc and across the top bar: the ring's
    // width, max (1, mark thickness x scale), as the knobs draw theirs.
    const auto coverageDown = [] (const juce::Image& image, int x, int fromY, int toY)
    {
        float sum = 0.0f;
        for (int y = fromY; y < toY; ++y)
            sum += image.getPixelAt (x, y).getFloatAlpha();
        return sum;
    };
    for (const float scale : { 0.75f, 1.0f, 1.25f, 1.5f })
    {
        zuCustomLookAndFeel lf;
        lf.uiScale = scale;
        // Below a thickness of one pixel the ring would fade, so the expected width never goes
        // under 1.
        const auto expected = std::max (1.0f, lf.markThickness * scale);

        zu::gui::TwoValueRotarySlider rotary;
        rotary.setLookAndFeel (&lf);
        rotary.setBounds (0, 0, 100, 100);
        rotary.getProperties().set ("randomizable", true);
        const auto g = rotary.getGeometry();
        // The sum stops one row short of the track's outer edge, so the track's own smoothed edge
        // does not add to the ring. At scale 1 that edge is at 45 - 36 - 4 = 5, and rows 0 to 3
        // are counted.
        const auto aboveArc = juce::roundToInt (g.centre.y - g.arcRadius - g.thickness / 2.0f) - 1;
        EXPECT_NEAR (coverageDown (paintSlider (rotary), juce::roundToInt (g.centre.x), 0, aboveArc), expected, 0.3f) << scale;
        rotary.setLookAndFeel (nullptr);

        zu::gui::TwoValueHorizontalSlider horizontal;
        horizontal.setLookAndFeel (&lf);
        horizontal.setBounds (0, 0, 200, 50);
        horizontal.getProperties().set ("randomizable", true);
        const auto track = horizontal.getTrackBounds();
        EXPECT_NEAR (coverageDown (paintSlider (horizontal), 100, 0, (int) track.getY()), expected, 0.3f) << scale;
        horizontal.setLookAndFeel (nullptr);
    }
}

TEST (RandomizableLock, TogglesLocksAnAbsentKeyFirstAndIgnoresAnEmptyKey)
{
    zu::RandomizableStateMap locks;
    EXPECT_TRUE (zu::isRandomizable (locks, "gain"));
    // The return value is the new state. An absent key counts as randomizable, so the first toggle
    // stores false, and the second one true.
    EXPECT_FALSE (zu::toggleRandomizable (locks, "gain"));
    EXPECT_FALSE (locks.at ("gain"));
    EXPECT_TRUE (zu::toggleRandomizable (locks, "gain"));
    EXPECT_TRUE (locks.at ("gain"));
    // An empty key reports true and must leave no entry behind, or controls without a key would
    // share one lock.
    EXPECT_TRUE (zu::toggleRandomizable (locks, ""));
    EXPECT_EQ (locks.count (""), 0u);
}

TEST (PinchCursor, IsOneSharedCursorWithItsHotSpotOnTheHandAndTheDrawingsOwnColours)
{
    // Cursors compare equal when they share the same underlying handle, so two separately built
    // ones would differ even with the same picture.
    EXPECT_EQ (zu::gui::getPinchCursor(), zu::gui::getPinchCursor()) << "built once, then copied";
    zu::gui::TwoValueRotarySlider rotary;
    zu::gui::TwoValueHorizontalSlider horizontal;
    EXPECT_EQ (rotary.getMouseCursor(), zu::gui::getPinchCursor());
    EXPECT_EQ (horizontal.getMouseCursor(), zu::gui::getPinchCursor());

    const auto svg = zu::gui::getEmbeddedResource ("pinchHand.svg");
    // Black is passed for both colours, so the white counted below has to come from the drawing
    // itself. The centre of the 42-pixel image, (21, 21), is the hot spot.
    const auto image = zu::gui::createSvgCursorImage (svg.data, svg.size, 42, juce::Colours::black, juce::Colours::black);
    ASSERT_EQ (image.getWidth(), 42);
    const auto hotSpot = image.getPixelAt (21, 21);
    EXPECT_GT (hotSpot.getAlpha(), 200);
    EXPECT_GT (hotSpot.getBrightness(), 0.9f) << "the hot spot lies inside the white hand";

    int white = 0, black = 0;
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Half-covered edge pixels blend the colours, so only nearly opaque ones are counted.
            if (p.getAlpha() < 250)
                continue;
            white += p.getBrightness() > 0.95f ? 1 : 0;
            black += p.getBrightness() < 0.05f ? 1 : 0;
        }
    EXPECT_GT (white, 200) << "white fill";
    EXPECT_GT (black, 100) << "black outline";
}

namespace
{
// The real processor's parameter store with a range control bound to the flanger's delays.
struct AttachmentFixture : ::testing::Test
{
    // A parameter holds its value as 0..1; this converts it to real units such as milliseconds.
    // The float round trip is why the tests compare with a tolerance.
    float plain (const char* id) const
    {
        auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Listeners are called before this returns and on the calling thread, which the threading test
    // depends on.
    void setFromHost (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    ZuEffectAudioProcessor processor;
    zu::gui::TwoValueRotarySlider slider;
};
} // namespace

TEST_F (AttachmentFixture, BindsTheLowParametersRangeAndShowsBothValues)
{
    zu::gui::TwoValueRotarySliderAttachment attachment (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    ASSERT_TRUE (attachment.isBound());
    EXPECT_DOUBLE_EQ (slider.getRangeMinimum(), 0.0);
    // The range, step and skew are taken from the low parameter and serve both ends.
    EXPECT_DOUBLE_EQ (slider.getRangeMaximum(), 66.0);
    EXPECT_NEAR (slider.getMinValue(), 1.0, 1.0e-5);
    EXPECT_NEAR (slider.getMaxValue(), 5.0, 1.0e-5);
    EXPECT_EQ (slider.lowParameterID, "flangerMinDelay");
    EXPECT_EQ (slider.highParameterID, "flangerMaxDelay");

    zu::gui::TwoValueRotarySlider phaser;
    // A second pair with a step and a skew checks that these two are taken over as well.
    zu::gui::TwoValueRotarySliderAttachment phaserAttachment (processor.parameters, "phaserMinFrequency", "phaserMaxFrequency", phaser);
    EXPECT_DOUBLE_EQ (phaser.getInterval(), 1.0);
    EXPECT_NEAR (phaser.getSkewFactor(), 0.3, 1.0e-6);
    EXPECT_NEAR (phaser.getMinValue(), 195.0, 1.0e-3);
    EXPECT_NEAR (phaser.getMaxValue(), 2000.0, 1.0e-3);
}

TEST_F (AttachmentFixture, SliderChangesWriteBothParametersIncludingASwap)
{
    zu::gui::TwoValueRotarySliderAttachment attachment (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    slider.setMaxValue (20.0, true);
    EXPECT_NEAR (plain ("flangerMinDelay"), 1.0f, 1.0e-4f);
    EXPECT_NEAR (plain ("flangerMaxDelay"), 20.0f, 1.0e-4f);

    // The low end passes the high end at 20, so the pair becomes 20 and 30 and both parameters
    // have to be written. After the first write the store briefly holds 20 for both; if that were
    // shown on the slider at once, its high end would drop to 20 before the 30 had been written.
    slider.setMinValue (30.0, true);
    EXPECT_NEAR (plain ("flangerMinDelay"), 20.0f, 1.0e-4f);
    EXPECT_NEAR (plain ("flangerMaxDelay"), 30.0f, 1.0e-4f);
    EXPECT_NEAR (slider.getMinValue(), 20.0, 1.0e-4);
    EXPECT_NEAR (slider.getMaxValue(), 30.0, 1.0e-4) << "the first write must not pull the high end back";

    setFromHost ("flangerMaxDelay", 40.0f);
    EXPECT_NEAR (slider.getMaxValue(), 40.0, 1.0e-4) << "message-thread changes show at once";
    EXPECT_NEAR (plain ("flangerMinDelay"), 20.0f, 1.0e-4f) << "showing a change writes nothing back";
}

TEST_F (AttachmentFixture, HostAutomationOnAnotherThreadReachesTheSliderOnlyOnTheMessageThreadThreaded)
{
    zu::gui::TwoValueRotarySliderAttachment attachment (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    std::thread audio ([this]
                       {
                           for (int i = 0; i <= 100; ++i)
                           {
                               setFromHost ("flangerMinDelay", (float) i * 0.1f);
                               setFromHost ("flangerMaxDelay", 50.0f + (float) i * 0.1f);
                           } });
    // Joining first makes sure that all 101 rounds are done, so the checks below cannot race with
    // the thread.
    audio.join();

    EXPECT_NEAR (slider.getMinValue(), 1.0, 1.0e-5) << "the other thread never touched the control";
    EXPECT_NEAR (slider.getMaxValue(), 5.0, 1.0e-5);
    EXPECT_TRUE (attachment.isUpdatePending());

    // The 202 writes left just one pending update. Run here on the test's own thread, it shows the
    // last values: 100 x 0.1 = 10 and 50 + 10 = 60.
    attachment.handleUpdateNowIfNeeded();
    EXPECT_NEAR (slider.getMinValue(), 10.0, 1.0e-4);
    EXPECT_NEAR (slider.getMaxValue(), 60.0, 1.0e-4);
    EXPECT_NEAR (plain ("flangerMinDelay"), 10.0f, 1.0e-4f);
}

TEST_F (AttachmentFixture, AMissingParameterBindsNothingAndDestructionUnhooksTheSlider)
{
    slider.setRange (0.0, 2.0, 0.0, 1.0);
    slider.setValues (0.5, 1.5, false);
    int own = 0;
    slider.onValueChange = [&]
    { ++own; };
    {
        // One of the two names is unknown, so neither end is bound: range, values, identifiers and
        // callback of the slider all stay as they were.
        zu::gui::TwoValueRotarySliderAttachment attachment (processor.parameters, "flangerMinDelay", "noSuchParameter", slider);
        EXPECT_FALSE (attachment.isBound());
        setFromHost ("flangerMinDelay", 33.0f);
        EXPECT_FALSE (attachment.isUpdatePending()) << "no listener was registered";
    }
    EXPECT_DOUBLE_EQ (slider.getRangeMaximum(), 2.0);
    EXPECT_DOUBLE_EQ (slider.getMinValue(), 0.5);
    EXPECT_TRUE (slider.lowParameterID.isEmpty());
    slider.setMinValue (0.7, true);
    EXPECT_EQ (own, 1) << "the slider keeps its own callback";

    {
        // Created and destroyed at once. A successful binding replaces the slider's callback, and
        // its destruction leaves the callback empty instead of restoring the earlier one.
        zu::gui::TwoValueRotarySliderAttachment attachment (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    }
    EXPECT_FALSE ((bool) slider.onValueChange);
    slider.setMinValue (2.0, true);
    setFromHost ("flangerMinDelay", 3.0f);
    EXPECT_NEAR (slider.getMinValue(), 2.0, 1.0e-5) << "a destroyed attachment no longer listens";

    // A new binding is built before the old one goes, as a member's reassignment does.
    auto binding = std::make_unique<zu::gui::TwoValueRotarySliderAttachment> (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    binding = std::make_unique<zu::gui::TwoValueRotarySliderAttachment> (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    slider.setMaxValue (44.0, true);
    EXPECT_NEAR (plain ("flangerMaxDelay"), 44.0f, 1.0e-4f) << "the old binding left the new one's callback alone";
}

TEST_F (AttachmentFixture, TheModulationManagerDrivesBothEndsAndTakesTheirRequests)
{
    processor.prepareToPlay (48000.0, 512);
    auto& manager = processor.modulationManager;
    zu::gui::TwoValueRotarySliderAttachment attachment (processor.parameters, "flangerMinDelay", "flangerMaxDelay", slider);
    slider.setBounds (0, 0, 100, 100);
    manager.registerTwoValueRotarySlider (&slider);

    zu::modulation::ModulationSettings lfo;
    lfo.lfoEnabled = true;
    lfo.lfoDepth = 1.0f;
    // Only the high end gets modulation, so the low end also shows whether the manager keeps the
    // two apart.
    manager.setSettings ("flangerMaxDelay", lfo);
    // Called by hand in place of the timer; this step passes the modulated values on to the
    // slider.
    manager.timerCallback();
    EXPECT_TRUE (slider.isHighModulationActive());
    EXPECT_FALSE (slider.isLowModulationActive());
    EXPECT_FLOAT_EQ (slider.getHighModulationValue(), manager.getModulatedNormalisedValue ("flangerMaxDelay"));

    juce::String opened, name;
    // Assigned after the slider was registered, so the manager has to look it up when the press
    // comes and not keep an earlier copy.
    manager.openModulationEditor = [&] (const juce::String& id, const juce::String& n, juce::Rectangle<int>)
    {
        opened = id;
        name = n;
    };
    slider.setName ("Delay");
    const auto g = slider.getGeometry();
    const auto a = slider.angleOfValue (slider.getMinValue());
    // The point on the arc at the low value, worked out from the control's own geometry, so it
    // holds for whatever look-and-feel is in use.
    const juce::Point<float> lowEnd (g.centre.x + g.arcRadius * std::sin (a), g.centre.y - g.arcRadius * std::cos (a));
    slider.mouseDown (sliderMouseAt (slider, lowEnd, leftPress | Mods::ctrlModifier));
    EXPECT_EQ (opened, "flangerMinDelay");
    EXPECT_EQ (name, "Delay Low");

    slider.mouseDown (sliderMouseAt (slider, lowEnd, rightPress | Mods::ctrlModifier));
    EXPECT_TRUE (manager.hasModulation ("flangerMinDelay")) << "Ctrl + right click switched it on";
    // The click changes the manager's settings; the slider shows the low end as modulated after
    // the next timer step.
    manager.timerCallback();
    EXPECT_TRUE (slider.isLowModulationActive());
}
