/*
 * Colour and slider rows are driven here as a user would drive them, then checked for bounds,
 * colours and callbacks. Clicks made with triggerClick are posted messages, so nothing has
 * happened until pumpMessages runs; mouse events, hex entry and slider changes are applied
 * directly and take effect before the call returns. Callbacks append to local lists, which lets
 * the tests check the number and order of reports as well as the last value. The later tests cover
 * lifetime: a screen pick that arrives after its row is gone, and a pop-up that outlives the row
 * that opened it.
 */
#include <gtest/gtest.h>

#include "gui/theme/ColourRow.h"
#include "gui/theme/SliderRow.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"

using namespace zu::gui;

namespace
{
// The event is handed straight to mouseDown, without passing through a window. The component given
// is both the event's target and its origin, which lets a test pretend that a child of the row was
// hit.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys::Flags button)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys (button), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false };
}

struct RowFixture : ::testing::Test
{
    RowFixture() { row.setBounds (0, 0, 410, 26); }

    // Declared before the row, which receives its address, so it is destroyed after the row.
    zuCustomLookAndFeel lookAndFeel;
    ColourRow row { "Background", juce::Colour (0xFF102030), juce::Colours::black, &lookAndFeel };
    std::vector<juce::uint32> reported;
    void listen()
    {
        row.onColourChanged = [this] (juce::Colour c)
        { reported.push_back (c.getARGB()); };
    }
};
} // namespace

TEST_F (RowFixture, LayoutFollowsTheRandomizableFlagAndRightClicksFlipIt)
{
    using R = juce::Rectangle<int>;
    // The mark takes three pixels at the left and top. Button 3 therefore starts at 217 instead of
    // 214 but still ends at 370 (217 + 153 = 214 + 156), and the last two buttons start at y 5
    // instead of 2. The first three buttons do not move.
    const std::array<R, 5> withMark { R { 1, 1, 22, 24 }, R { 27, 1, 22, 24 }, R { 53, 1, 36, 24 }, R { 217, 5, 153, 19 }, R { 374, 5, 34, 19 } };
    const std::array<R, 5> withoutMark { withMark[0], withMark[1], withMark[2], R { 214, 2, 156, 22 }, R { 374, 2, 34, 22 } };
    const auto check = [this] (const std::array<R, 5>& expected, R labelBounds)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (row.getButton (i).getBounds(), expected[static_cast<size_t> (i)]) << "button " << i;
        EXPECT_EQ (row.getLabel().getBounds(), labelBounds);
    };

    check (withMark, { 95, 3, 120, 23 });
    row.mouseDown (mouseEventOn (row, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (row.randomizable);
    check (withoutMark, { 92, 0, 120, 26 });
    // The event names the swatch but goes to the row's handler: a right click that lands on a
    // child must flip the flag as well.
    row.mouseDown (mouseEventOn (row.getSwatch(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (row.randomizable);
    check (withMark, { 95, 3, 120, 23 });
    row.mouseDown (mouseEventOn (row, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (row.randomizable) << "a left click is not a toggle";

    // The image starts out transparent, so a matching pixel below can only come from painting. The
    // flag is set again at this point, which the mark needs.
    juce::Image image (juce::Image::ARGB, 410, 26, true);
    juce::Graphics g (image);
    row.paintEntireComponent (g, false);
    // x 92 lies in the strip left of the label, which starts at 95. The second point, y 0 at x
    // 300, lies above button 3, which starts at y 5.
    EXPECT_EQ (image.getPixelAt (92, 13), lookAndFeel.randomizableColour) << "the L-shaped mark's left edge";
    EXPECT_EQ (image.getPixelAt (300, 0), lookAndFeel.randomizableColour) << "the L-shaped mark's top edge";
}

TEST_F (RowFixture, SwatchShowsSixDigitsInAReadableTextColour)
{
    struct Case
    {
        juce::uint32 colour;
        const char* text;
        juce::uint32 textColour;
    };
    // The cases pin the switch between black and white text. 800000 gets black although two
    // channels are zero, and 7F7F7F gets white, which fits a cut between 7F and 80 on the
    // brightest channel, not on an average. The 80FFFFFF case shows that alpha is left out of the
    // text.
    const Case cases[] = { { 0xFFDEDEDE, "DEDEDE", 0xFF000000 }, { 0xFF161616, "161616", 0xFFFFFFFF }, { 0x80FFFFFF, "FFFFFF", 0xFF000000 }, { 0xFF800000, "800000", 0xFF000000 }, { 0xFF7F7F7F, "7F7F7F", 0xFFFFFFFF } };
    for (const auto& c : cases)
    {
        // Writing the field does not touch the button; updateSwatch carries the colour over to its
        // text and colours.
        row.colour = juce::Colour (c.colour);
        row.updateSwatch();
        EXPECT_EQ (row.getSwatch().getButtonText(), c.text);
        EXPECT_EQ (row.getSwatch().findColour (juce::TextButton::textColourOffId).getARGB(), c.textColour) << c.text;
        EXPECT_EQ (row.getSwatch().findColour (juce::TextButton::buttonColourId).getARGB(), c.colour);
    }
}

TEST_F (RowFixture, RandomiseRestoreAndInvertReportEachChange)
{
    listen();
    // A fixed seed gives the same random colour on each run. The row keeps a pointer to this
    // generator, so it must exist while the clicks are handled.
    juce::Random seeded (42);
    row.random = &seeded;

    // Four clicks are queued and one pump handles them in order: invert, invert, randomise,
    // restore. Inverting FF102030 gives FFEFDFCF, as FF - 10 = EF, FF - 20 = DF and FF - 30 = CF.
    row.getButton (2).triggerClick();
    row.getButton (2).triggerClick();
    row.getButton (0).triggerClick();
    row.getButton (1).triggerClick();
    zu::test::pumpMessages();

    ASSERT_EQ (reported.size(), 4u);
    EXPECT_EQ (reported[0], 0xFFEFDFCFu);
    EXPECT_EQ (reported[1], 0xFF102030u) << "inverting twice restores";
    EXPECT_EQ (reported[2] >> 24, 0xFFu) << "random colours are opaque";
    EXPECT_EQ (reported[3], 0xFF102030u) << "restore returns to the construction colour";
    EXPECT_EQ (row.colour.getARGB(), 0xFF102030u);

    // A direct write reports nothing, so the next entry in the list comes from the inversion:
    // black at alpha 40 becomes white at alpha 40.
    row.colour = juce::Colour (0x40000000);
    row.getButton (2).triggerClick();
    zu::test::pumpMessages();
    EXPECT_EQ (reported.back(), 0x40FFFFFFu) << "inverting keeps the alpha";
}

TEST (ColourRow, ScreenPicksReachOnlyARowThatStillExists)
{
    std::function<void (juce::Colour)> pending;
    // Replaces the real picker: the row's callback is stored instead of opening an overlay, so the
    // test decides when, and whether, a colour arrives.
    const auto capturePicker = [&pending] (std::function<void (juce::Colour)> callback)
    { pending = std::move (callback); };
    std::vector<juce::uint32> reported;

    auto row = std::make_unique<ColourRow> ("Fill", juce::Colour (0xFFFF7F00), juce::Colours::black, nullptr);
    row->launchPicker = capturePicker;
    row->onColourChanged = [&reported] (juce::Colour c)
    { reported.push_back (c.getARGB()); };
    row->getButton (4).triggerClick();
    zu::test::pumpMessages();
    ASSERT_TRUE (pending);
    pending (juce::Colour (0xFF123456));
    EXPECT_EQ (row->colour.getARGB(), 0xFF123456u);
    EXPECT_EQ (row->getSwatch().getButtonText(), "123456");

    row->getButton (4).triggerClick();
    zu::test::pumpMessages();
    // The row dies while its second request is still open. The stored callback must notice this
    // without touching the row, and the list must still hold just the first pick.
    row.reset();
    pending (juce::Colour (0xFF654321));
    EXPECT_EQ (reported, std::vector<juce::uint32> { 0xFF123456u }) << "a late pick is dropped";
}

TEST (ColourRow, DestroyingARowClosesItsOpenSelectorFirst)
{
    for (const bool withLookAndFeel : { true, false })
    {
        SCOPED_TRACE (withLookAndFeel ? "theme panel" : "plain selector");
        zuCustomLookAndFeel lookAndFeel;
        juce::Component editor;
        editor.setBounds (0, 0, 800, 600);
        auto row = std::make_unique<ColourRow> ("Text", juce::Colour (0xFF161616), juce::Colours::black, withLookAndFeel ? &lookAndFeel : nullptr);
        row->setBounds (10, 10, 410, 26);
        editor.addAndMakeVisible (*row);

        row->openSelector();
        // The box is deleted later from the message loop; a SafePointer turns null then, where a
        // raw pointer would dangle.
        juce::Component::SafePointer<juce::CallOutBox> box (row->getOpenSelector());
        ASSERT_NE (box.getComponent(), nullptr);
        EXPECT_EQ (box->getParentComponent(), &editor);
        ASSERT_EQ (box->getNumChildComponents(), 1);
        auto* content = box->getChildComponent (0);
        // The kind of content depends on the look-and-feel: with one, the row opens the themed
        // panel; with a null pointer, another component.
        EXPECT_EQ (dynamic_cast<ColourSelectorPanel*> (content) != nullptr, withLookAndFeel);

        row.reset();
        ASSERT_NE (box.getComponent(), nullptr);
        EXPECT_FALSE (box->isVisible()) << "the pop-up closes with its row";
        // The content lives on for a while after the row, so it must have let go of the custom
        // look-and-feel by now.
        EXPECT_EQ (&content->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
        // A colour change after the row's death would call into freed memory if the row were still
        // registered as a listener. It has to happen before the pumping below, which deletes the
        // content.
        if (auto* selector = dynamic_cast<juce::ColourSelector*> (content))
            selector->setCurrentColour (juce::Colours::red, juce::sendNotificationSync);
        // Deletion needs turns of the message loop. The wait ends as soon as the pointer is null
        // and gives up after 50 turns, at least 100 ms of sleep.
        for (int turn = 0; turn < 50 && box != nullptr; ++turn)
        {
            zu::test::pumpMessages();
            juce::Thread::sleep (2);
        }
        EXPECT_EQ (box.getComponent(), nullptr) << "and is deleted by its owner";
    }
}

TEST (ColourSelectorPanel, HexFieldReadsSixOrEightDigitsAndShowsTheCurrentColourAgain)
{
    zuCustomLookAndFeel lookAndFeel;
    struct Case
    {
        const char* text;
        juce::uint32 expected;
        bool reported;
    };
    // Spaces and a leading # are dropped, then the length decides: six digits get alpha FF, eight
    // are read as alpha, red, green, blue, and other lengths are refused. Eight letters z pass the
    // length test but hold no hex digit, giving 00000000. Entering the colour already shown is
    // accepted but not reported.
    const Case cases[] = {
        { "  #00ff00 ", 0xFF00FF00, true },
        { "80AABBCC", 0x80AABBCC, true },
        { "12345", 0xFF102030, false },
        { "123456789", 0xFF102030, false },
        { "zzzzzzzz", 0x00000000, true },
        { "ff102030", 0xFF102030, false },
        { "", 0xFF102030, false },
        { "#102030", 0xFF102030, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ColourSelectorPanel panel ("Fill", juce::Colour (0xFF102030), &lookAndFeel);
        bool reported = false;
        panel.onColourChanged = [&reported] (juce::Colour)
        { reported = true; };
        // False suppresses the text-change notification, so applyHexText alone is responsible for
        // the result.
        panel.getHexField().setText (c.text, false);
        panel.applyHexText();
        EXPECT_EQ (panel.getCurrentColour().getARGB(), c.expected);
        EXPECT_EQ (reported, c.reported);
        EXPECT_EQ (panel.getHexField().getText(), juce::Colour (c.expected).toDisplayString (true));
    }
}

TEST (ColourSelectorPanel, LayoutAndTheSelectorsOpaqueColours)
{
    zuCustomLookAndFeel lookAndFeel;
    ColourSelectorPanel panel ("Fill", juce::Colour (0xFF102030), &lookAndFeel);
    EXPECT_EQ (panel.getWidth(), 300);
    EXPECT_EQ (panel.getHeight(), 440);
    // The parts stack with gaps of 4: the button ends at 59, the selector runs from 63 to 405, and
    // the field runs from 409 to 435, leaving a margin of 5 below.
    EXPECT_EQ (panel.getPickButton().getBounds(), juce::Rectangle<int> (5, 33, 290, 26));
    EXPECT_EQ (panel.getSelector().getBounds(), juce::Rectangle<int> (5, 63, 290, 342));
    EXPECT_EQ (panel.getHexField().getBounds(), juce::Rectangle<int> (50, 409, 245, 26));

    int sliders = 0;
    for (auto* child : panel.getSelector().getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
        {
            ++sliders;
            EXPECT_EQ (slider->getX(), 4);
            EXPECT_EQ (slider->getWidth(), 290 - 8);
        }
    EXPECT_EQ (sliders, 3) << "red, green and blue: no alpha slider";

    std::vector<juce::uint32> reported;
    panel.onColourChanged = [&reported] (juce::Colour c)
    { reported.push_back (c.getARGB()); };
    panel.getHexField().setText ("80AABBCC", false);
    panel.applyHexText();
    panel.getSelector().setCurrentColour (juce::Colour (0x80112233), juce::sendNotification);
    // The selector announces its change asynchronously; this delivers the pending notice at once.
    // The first report is the hex entry, which may carry alpha 80; the second is the selector's.
    panel.getSelector().dispatchPendingMessages();
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported[1], 0xFF112233u) << "what the selector gives is opaque";
    EXPECT_EQ (panel.getHexField().getText(), "FF112233");
}

TEST (SliderRow, ReportsEveryChangeAndLaysOutLabelAndSlider)
{
    SliderRow row ("Disabled overlay alpha", 0.5f, 0.0f, 1.0f, juce::Colours::black);
    row.setBounds (0, 0, 400, 26);
    EXPECT_EQ (row.getLabel().getBounds(), juce::Rectangle<int> (0, 0, 140, 26));
    // The slider starts 2 pixels after the label and stops 2 before the edge: 400 - 142 - 2 = 256.
    EXPECT_EQ (row.getSlider().getBounds(), juce::Rectangle<int> (142, 2, 256, 22));
    EXPECT_DOUBLE_EQ (row.getSlider().getInterval(), 0.01);

    std::vector<float> reported;
    row.onValueChanged = [&reported] (float v)
    { reported.push_back (v); };
    row.getSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (reported, std::vector<float> { 0.25f });
    EXPECT_FLOAT_EQ (row.value, 0.25f);

    // The label takes 140 pixels or the whole width if that is less, so nothing is left for the
    // slider here.
    row.setBounds (0, 0, 100, 26);
    EXPECT_EQ (row.getLabel().getWidth(), 100) << "a narrow row is all label";
}
