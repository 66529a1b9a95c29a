/*
 * Checks small JUCE widgets by driving them directly and comparing the numbers, pixels or cursors
 * that come back. Painting tests draw into an off-screen image and sample single pixels, so widget
 * sizes are picked to make the position of an edge easy to compute. The meter and combo box tables
 * run their rows in order on one widget, so a row depends on the state the rows above it left
 * behind and cannot be moved alone. The visibility test is the one that puts a component on the
 * desktop.
 */
#include <gtest/gtest.h>

#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/ShowingOnScreen.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/zuComboBox.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuLevelMeter.h"

namespace
{
// A combo box on a clock the test moves.
struct SteppedComboBox : zuComboBox
{
    juce::uint32 now = 1000;
    juce::uint32 currentMillis() const override { return now; }

    // Calls mouseWheelMove directly with a made-up event whose component and originator are the
    // box itself. The value-initialised details leave the horizontal delta at zero, so the
    // vertical delta is what varies.
    void wheel (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, this, this, juce::Time(), {}, juce::Time(), 1, false);
        mouseWheelMove (event, details);
    }
};

// Twice as wide as it is high, with one source colour per half. Drawn at 40 x 20 the halves meet
// at x = 20, so x = 5 samples the black half and x = 35 the other.
const char* const twoColourSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
  <rect x="0" y="0" width="10" height="10" fill="#000000"/>
  <rect x="10" y="0" width="10" height="10" fill="#1C274C"/>
</svg>)";
} // namespace

TEST (zuLevelMeter, AttacksAtOnceReleasesBy15PercentAndClipsAboveZero)
{
    struct Step
    {
        float in, level, normalised;
        bool clip;
    };
    // The level before the first row is -60: 15 % of the way from there to -70 gives -61.5. A rise
    // is taken over in full, so 0 replaces -61.5 at once. The bar fraction is (level + 60) / 66
    // held to 0..1, for example (-9 + 60) / 66 = 51 / 66. NaN leaves level and clip state as they
    // were.
    const Step steps[] = {
        { -70.0f, -61.5f, 0.0f, false }, // below the floor: no bar
        { 0.0f, 0.0f, 60.0f / 66.0f, false }, // exactly 0 dB does not clip
        { -60.0f, -9.0f, 51.0f / 66.0f, false }, // 15 % of the way down
        { 12.0f, 12.0f, 1.0f, true }, // above the top: a full bar
        { std::numeric_limits<float>::quiet_NaN(), 12.0f, 1.0f, true },
    };
    zu::zuLevelMeter meter;
    meter.setSize (10, 66);
    for (const auto& s : steps)
    {
        meter.setLevel (s.in);
        EXPECT_NEAR (meter.getLevel(), s.level, 1.0e-4f) << s.in;
        EXPECT_NEAR (meter.getNormalisedLevel(), s.normalised, 1.0e-5f) << s.in;
        EXPECT_EQ (meter.isClipping(), s.clip) << s.in;
    }
}

TEST (zuLevelMeter, PaintsTheBarFromTheBottomInFillOrClipColour)
{
    zuCustomLookAndFeel lf;
    zu::zuLevelMeter meter;
    meter.setLookAndFeel (&lf);
    // 66 pixels for a 66 dB range makes one pixel per dB: at -27 dB the bar fills the lower 33
    // rows, so y = 60 lies in it and y = 10 above it.
    meter.setBounds (0, 0, 10, 66);
    meter.setLevel (-27.0f); // half-way up
    auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 60).getARGB(), lf.fillColour.getARGB());
    EXPECT_EQ (image.getPixelAt (5, 10).getARGB(), lf.meterBkgColour.getARGB());

    meter.setLevel (3.0f);
    image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 60).getARGB(), 0xFFFF0000u);
    meter.setLookAndFeel (nullptr);
}

TEST (zuComboBox, StepsOneItemPerWheelGestureAtMostEvery100Ms)
{
    SteppedComboBox box;
    // This turn comes at the same clock reading as the first row below, which still steps, so a
    // turn on an empty box must not start the 100 ms wait.
    box.wheel (1.0f); // no items: ignored
    box.addItemList ({ "a", "b", "c" }, 1);
    box.setSelectedItemIndex (0, juce::dontSendNotification);

    struct Step
    {
        juce::uint32 advance;
        float delta;
        int index;
    };
    // The clock reads 1000, 1050 and 1110 in the first three rows. The refused turn at 1050 must
    // not restart the wait, or 1110 would be just 60 ms later and refused too.
    const Step steps[] = {
        { 0, -1.0f, 1 }, // down one
        { 50, -5.0f, 1 }, // too soon
        { 60, -5.0f, 2 }, // 110 ms after the last step; one item whatever the delta
        { 200, -1.0f, 2 }, // at the last item
        { 200, 0.0f, 2 }, // no vertical movement
        { 200, 1.0f, 1 }, // up one
        { 200, 1.0f, 0 },
        { 200, 1.0f, 0 }, // at the first item
    };
    for (const auto& s : steps)
    {
        box.now += s.advance;
        box.wheel (s.delta);
        EXPECT_EQ (box.getSelectedItemIndex(), s.index) << "at " << box.now << " delta " << s.delta;
    }
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (SvgIconButton, RecoloursBothSourceColoursByState)
{
    zuCustomLookAndFeel lf;
    zu::gui::SvgIconButton button;
    button.setSvg ("<not svg");
    EXPECT_FALSE (button.hasIcon());
    button.setSvg (twoColourSvg);
    ASSERT_TRUE (button.hasIcon());
    button.setSvg ("<still not svg");
    EXPECT_TRUE (button.hasIcon()) << "bad text replaced the icon";

    // Attaching the look-and-feel loads the three state colours from it, so the overrides below
    // have to come afterwards. The highlight colour is not overridden, which is why the hover case
    // expects the look-and-feel's value.
    button.setLookAndFeel (&lf);
    EXPECT_EQ (button.normalColour, lf.textColour);
    EXPECT_EQ (button.highlightColour, lf.randomizableColour);
    EXPECT_EQ (button.onColour, lf.fillColour);
    button.normalColour = juce::Colours::red;
    button.onColour = juce::Colours::green;
    button.setBounds (0, 0, 40, 20);

    const auto paint = [&button] (bool over)
    {
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        button.paintButton (g, over, false);
        return image;
    };

    struct Case
    {
        bool on, rotate, over;
        juce::Colour expected;
    };
    // Being on normally selects onColour; with rotateWhenOn set the button keeps normalColour
    // while on.
    const Case cases[] = {
        { false, false, false, juce::Colours::red },
        { false, false, true, lf.randomizableColour },
        { true, false, false, juce::Colours::green },
        { true, true, false, juce::Colours::red },
    };
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        button.rotateWhenOn = c.rotate;
        const auto image = paint (c.over);
        EXPECT_EQ (image.getPixelAt (5, 10).getARGB(), c.expected.getARGB());
        EXPECT_EQ (image.getPixelAt (35, 10).getARGB(), c.expected.getARGB());
    }
    button.setLookAndFeel (nullptr);
}

TEST (SvgIconButton, DrawsTheColourAndIconSetSinceItsLastPaint)
{
    // Owners set the colours directly (a theme change) and replace icons; the recoloured icon kept
    // between paints must follow both.
    zu::gui::SvgIconButton button;
    button.setSvg (twoColourSvg);
    button.setBounds (0, 0, 40, 20);
    const auto pixels = [&button]
    {
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        button.paintButton (g, false, false);
        return std::make_pair (image.getPixelAt (5, 10).getARGB(), image.getPixelAt (35, 10).getARGB());
    };

    button.normalColour = juce::Colours::red;
    EXPECT_EQ (pixels(), std::make_pair (0xFFFF0000u, 0xFFFF0000u));
    EXPECT_EQ (pixels(), std::make_pair (0xFFFF0000u, 0xFFFF0000u)) << "a second paint in the same state";
    // A plain field write gives the button no callback, so a kept icon has to be checked against
    // the current colour when painting.
    button.normalColour = juce::Colours::blue;
    EXPECT_EQ (pixels(), std::make_pair (0xFF0000FFu, 0xFF0000FFu));

    button.setSvg (R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
  <rect x="0" y="0" width="10" height="10" fill="#000000"/>
  <rect x="10" y="0" width="10" height="10" fill="#00FF00"/>
</svg>)");
    EXPECT_EQ (pixels(), std::make_pair (0xFF0000FFu, 0xFF00FF00u)) << "the new icon's right half is not recoloured";
}

TEST (SvgMouseCursor, PinchHandIsCentredAt42PixelsAndOutlinesAreOnePixel)
{
    const auto svg = zu::gui::getEmbeddedResource ("pinchHand.svg");
    const auto image = zu::gui::createSvgCursorImage (svg.data, svg.size, 42, juce::Colours::black, juce::Colours::black);
    ASSERT_FALSE (image.isNull());
    EXPECT_EQ (image.getWidth(), 42);
    EXPECT_EQ (image.getHeight(), 42);
    EXPECT_GT (image.getPixelAt (21, 21).getAlpha(), 200) << "the hot spot is on the hand";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_NE (zu::gui::getPinchCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    // One viewBox unit is one pixel at size 10, so the square covers pixels 3 to 6 and its outline
    // falls on 2 and 7. The outline grows sideways and up or down: (2, 5) touches the square, (1,
    // 5) is two away and (2, 2) meets it just at a corner.
    const juce::String square ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                               "<rect x=\"3\" y=\"3\" width=\"4\" height=\"4\" fill=\"#000000\"/></svg>");
    const auto outlined = zu::gui::createSvgCursorImage (square.toRawUTF8(), square.getNumBytesAsUTF8(), 10, juce::Colours::white, juce::Colours::red);
    EXPECT_EQ (outlined.getPixelAt (5, 5).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (outlined.getPixelAt (2, 5).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (outlined.getPixelAt (1, 5).getAlpha(), 0);
    EXPECT_EQ (outlined.getPixelAt (2, 2).getAlpha(), 0) << "diagonal neighbours stay clear";

    // The first text is broken XML; the second parses but has nothing to draw. Both must give a
    // null image.
    for (const auto* bad : { "<svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>" })
        EXPECT_TRUE (zu::gui::createSvgCursorImage (bad, strlen (bad), 42, juce::Colours::black, juce::Colours::black)
                         .isNull())
            << bad;
}

// The timers' cheaper visibility check answers as Component::isShowing does in every state a test
// can reach without a window manager (a minimised window needs one).
TEST (ShowingOnScreen, AnswersAsIsShowingDoes)
{
    juce::Component top, middle, leaf;
    top.setBounds (0, 0, 200, 100);
    middle.setBounds (0, 0, 100, 100);
    leaf.setBounds (0, 0, 10, 10);
    top.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);

    // Compares the two checks along the whole parent chain, because a component's answer depends
    // on its ancestors as well as on itself.
    auto agree = [&] (const char* state)
    {
        for (const auto* c : { &top, &middle, &leaf })
            EXPECT_EQ (zu::gui::isShowingOnScreen (*c), c->isShowing()) << state;
    };
    agree ("no window");
    top.setVisible (true);
    agree ("visible, no window");
    top.addToDesktop (0);
    agree ("on the desktop");
    // Agreement alone would also hold if both checks answered false, so the leaf's answer is
    // pinned here and again after its parent is hidden.
    EXPECT_TRUE (zu::gui::isShowingOnScreen (leaf));
    middle.setVisible (false);
    agree ("middle hidden");
    EXPECT_FALSE (zu::gui::isShowingOnScreen (leaf));
    middle.setVisible (true);
    top.setVisible (false);
    agree ("window hidden");
    top.removeFromDesktop();
    top.setVisible (true);
    agree ("window gone");
}
