/*
 * Checks the text button's click callbacks and the desktop tooltip by feeding both made-up mouse
 * input and reading back their state. The button test builds mouse events and calls the handlers
 * directly. The tooltip tests mostly go through updateWith(), which takes the component and
 * pointer position as arguments, and then call timerCallback() by hand in place of the wait
 * running out. A tip is thus first armed, with pending text and a position, and then shown. Two
 * tests instead go through followPointerWithin() and update(), where the position comes from real
 * mouse events on a window.
 */
#include <gtest/gtest.h>

#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuDesktopTooltip.h"
#include "gui/widgets/zuTextButton.h"
#include "support/MessagePump.h"

namespace
{
// The event's position doubles as its mouse-down position, with one click and no drag, so it reads
// as a clean click at that point of the component.
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> at = { 5.0f, 5.0f })
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
}

// An empty tip is allowed and gives a component that counts as having nothing to show, which the
// arming test uses to disarm the tooltip.
struct TipComponent : juce::Component, juce::SettableTooltipClient
{
    explicit TipComponent (const juce::String& tip) { setTooltip (tip); }
};

// Shows its tip without opening a desktop window.
struct HeadlessTooltip : zuDesktopTooltip
{
    using zuDesktopTooltip::zuDesktopTooltip;
    void putOnDesktop() override {}
};
} // namespace

// Headless, a button never goes down (it is not showing), so only the callbacks are checked here.
TEST (zuTextButton, RightAndAltClicksReportTheScreenPosition)
{
    using M = juce::ModifierKeys;
    // The three flags choose which callbacks are installed; the three numbers are how often each
    // must have run after one press and release.
    struct Case
    {
        const char* what;
        int mods;
        bool setAlt, setRightAt, setRight;
        int alts, rightAts, rights;
    };
    // A right click prefers the callback that takes a position and uses the plain one only if the
    // other is unset, so both being set gives 0, 1, 0. An alt click without its callback does
    // nothing at all.
    const Case cases[] = {
        { "left click", M::leftButtonModifier, true, true, true, 0, 0, 0 },
        { "alt click", M::leftButtonModifier | M::altModifier, true, true, true, 1, 0, 0 },
        { "alt click, no callback", M::leftButtonModifier | M::altModifier, false, true, true, 0, 0, 0 },
        { "right click", M::rightButtonModifier, true, true, true, 0, 1, 0 },
        { "right click, plain callback", M::rightButtonModifier, true, false, true, 0, 0, 1 },
        { "right click, no callback", M::rightButtonModifier, false, false, false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setBounds (0, 0, 200, 100);
        zuTextButton button;
        parent.addAndMakeVisible (button);
        button.setBounds (30, 40, 60, 20);

        int alts = 0, rightAts = 0, rights = 0;
        juce::Point<int> reported;
        if (c.setAlt)
            button.onAltClick = [&] (juce::Point<int> p)
            { ++alts, reported = p; };
        if (c.setRightAt)
            button.onRightClickAt = [&] (juce::Point<int> p)
            { ++rightAts, reported = p; };
        if (c.setRight)
            button.onRightClick = [&]
            { ++rights; };

        button.mouseDown (mouseEvent (button, M (c.mods)));
        // The release carries no modifiers, so the kind of click has to be taken from the press,
        // and the release must not add a second call.
        button.mouseUp (mouseEvent (button, M()));
        EXPECT_EQ (alts, c.alts) << c.what;
        EXPECT_EQ (rightAts, c.rightAts) << c.what;
        EXPECT_EQ (rights, c.rights) << c.what;
        if (c.alts + c.rightAts > 0)
        {
            // The parent sits at the origin and has no window, so its coordinates serve as screen
            // coordinates: 30 + 5 = 35 and 40 + 5 = 45. Cases that expect no position are left out
            // because nothing then sets the point.
            EXPECT_EQ (reported, juce::Point<int> (35, 45)) << c.what;
        }
    }
}

TEST (zuDesktopTooltip, PlacementKeepsClearOfTheCallOutAndInsideTheDisplay)
{
    const juce::Rectangle<int> u (0, 0, 1000, 800);
    using Box = std::optional<juce::Rectangle<int>>;
    // An empty call-out means the tip is placed by the mouse alone; otherwise the box decides and
    // the mouse counts only as the last resort.
    struct Case
    {
        const char* what;
        juce::Point<int> tip;
        Box callOut;
        juce::Rectangle<int> expected;
    };
    // By the mouse, y is 100 + 20 = 120; at 780 that would end at 830, past 800, so it becomes 780
    // - 30 - 5 = 745. For a box the order tried is below, above, right, left. A box from 400 to
    // 600 centres the tip at 500 - 40 = 460, and below it y is 500 + 5 = 505. Right of a box
    // ending at 960 would reach 965 + 80 = 1045, so the tip goes left, to 100 - 5 - 80 = 15.
    const Case cases[] = {
        { "below the mouse", { 100, 100 }, std::nullopt, { 100, 120, 80, 30 } },
        { "above the mouse at the bottom", { 100, 780 }, std::nullopt, { 100, 745, 80, 30 } },
        { "pushed in from the right", { 990, 100 }, std::nullopt, { 920, 120, 80, 30 } },
        { "below the box", { 500, 300 }, Box ({ 400, 200, 200, 300 }), { 460, 505, 80, 30 } },
        { "above the box", { 500, 300 }, Box ({ 400, 100, 200, 690 }), { 460, 65, 80, 30 } },
        { "right of the box", { 500, 300 }, Box ({ 400, 10, 200, 780 }), { 605, 385, 80, 30 } },
        { "left of the box", { 500, 300 }, Box ({ 100, 10, 860, 780 }), { 15, 385, 80, 30 } },
        { "nowhere: under the mouse", { 500, 300 }, Box ({ 10, 10, 980, 780 }), { 500, 320, 80, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zuDesktopTooltip::placeTip (80, 30, c.tip, u, c.callOut, 5), c.expected) << c.what;
}

// The position comes from the mouse events JUCE hands its components, not from a query of the
// window system at every tick.
TEST (zuDesktopTooltip, FollowsThePointerThroughTheMouseEventsOfItsComponents)
{
    // The tooltip gets a pointer to the look-and-feel, so the look-and-feel is declared first and
    // destroyed last.
    zuCustomLookAndFeel lf;
    HeadlessTooltip tooltip (&lf);
    TipComponent a ("first");
    a.setBounds (100, 100, 200, 120);
    a.addToDesktop (0);
    a.setVisible (true);
    tooltip.followPointerWithin (a);
    auto* peer = a.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer takes positions relative to its own window, so the expected values are converted
    // with localPointToGlobal() and hold wherever the window system put the window.
    const auto moveTo = [peer] (juce::Point<float> p)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    moveTo ({ 50.0f, 40.0f });
    tooltip.update();
    ASSERT_TRUE (tooltip.isArmed());
    EXPECT_EQ (tooltip.getTipPosition(), a.localPointToGlobal (juce::Point<int> (50, 40)));

    moveTo ({ 90.0f, 40.0f }); // more than four pixels: the wait restarts from there
    tooltip.update();
    EXPECT_EQ (tooltip.getTipPosition(), a.localPointToGlobal (juce::Point<int> (90, 40)));
    a.removeFromDesktop();
}

TEST (zuDesktopTooltip, ArmsAfterARestAndRestartsOnlyOnMovesOverFourPixels)
{
    zuCustomLookAndFeel lf;
    HeadlessTooltip tooltip (&lf);
    TipComponent a ("first"), b ("two\nlines"), none ("");

    tooltip.updateWith (&a, { 100, 100 });
    ASSERT_TRUE (tooltip.isArmed());
    EXPECT_EQ (tooltip.getPendingText(), "first");

    tooltip.updateWith (&a, { 103, 100 });
    EXPECT_EQ (tooltip.getTipPosition(), juce::Point<int> (100, 100)) << "a 3-pixel move restarted the wait";
    // The new point is 8 pixels from where the wait began and 5 from the last one seen, so it is
    // over the limit of four by either measure.
    tooltip.updateWith (&a, { 108, 100 });
    EXPECT_EQ (tooltip.getTipPosition(), juce::Point<int> (108, 100)) << "a 5-pixel move kept the old wait";

    tooltip.updateWith (&none, { 108, 100 });
    EXPECT_FALSE (tooltip.isArmed());

    tooltip.updateWith (&b, { 200, 200 });
    // No message loop runs here, so the timer never fires by itself; this call is the end of the
    // wait.
    tooltip.timerCallback();
    EXPECT_EQ (tooltip.getShownText(), "two\nlines");
    EXPECT_TRUE (tooltip.isVisible());
    EXPECT_EQ (tooltip.getHeight(), 16 + 2 * 14);

    // The move is 40 pixels, yet the four-pixel rule matters only while a tip is still waiting.
    tooltip.updateWith (&b, { 240, 200 });
    EXPECT_TRUE (tooltip.isVisible()) << "a shown tip stays while the mouse moves within its component";

    tooltip.setTooltipsEnabled (false);
    EXPECT_FALSE (tooltip.isVisible());
    EXPECT_TRUE (tooltip.getShownText().isEmpty());
    tooltip.updateWith (&a, { 10, 10 });
    EXPECT_FALSE (tooltip.isArmed()) << "switched off, the mouse is not followed";
}

TEST (zuDesktopTooltip, SwitchedOffAndOnAgainOverTheSameComponentItsTipComesBack)
{
    zuCustomLookAndFeel lf;
    HeadlessTooltip tooltip (&lf);
    TipComponent a ("resting here");
    tooltip.updateWith (&a, { 100, 100 });
    tooltip.timerCallback();
    ASSERT_TRUE (tooltip.isVisible());

    tooltip.setTooltipsEnabled (false);
    tooltip.setTooltipsEnabled (true);
    // Component and position are the same as before the switch, so this arms only if switching off
    // also forgot what the mouse was last over.
    tooltip.updateWith (&a, { 100, 100 });
    ASSERT_TRUE (tooltip.isArmed());
    tooltip.timerCallback();
    EXPECT_TRUE (tooltip.isVisible());
    EXPECT_EQ (tooltip.getShownText(), "resting here");
}

TEST (zuDesktopTooltip, APopupOrCallOutOpeningOverTheComponentHidesItsTip)
{
    zuCustomLookAndFeel lf;
    HeadlessTooltip tooltip (&lf);
    TipComponent combo ("Effect type"), item ("inside the popup");
    tooltip.updateWith (&combo, { 100, 100 });
    tooltip.timerCallback();
    ASSERT_TRUE (tooltip.isVisible());

    // Popup menus and call-out boxes are modal while open.
    juce::Component popup;
    // The item becomes a child of the modal component, so it is not blocked by it, while the combo
    // outside is. The popup does not own the item; both live on the stack.
    popup.addChildComponent (item);
    popup.enterModalState (false);
    tooltip.updateWith (&combo, { 100, 100 });
    EXPECT_FALSE (tooltip.isVisible());
    EXPECT_FALSE (tooltip.isArmed());
    tooltip.updateWith (&item, { 100, 140 });
    EXPECT_TRUE (tooltip.isArmed()) << "what the popup holds keeps its tips";

    popup.exitModalState (0);
    tooltip.updateWith (&combo, { 100, 100 });
    EXPECT_TRUE (tooltip.isArmed());
}

TEST (zuDesktopTooltip, AComponentDeletedWhileArmedIsNeverTouched)
{
    zuCustomLookAndFeel lf;
    HeadlessTooltip tooltip (&lf);
    {
        // The child is declared after its parent and so is deleted first, at the end of this
        // block, while the tooltip is still armed for it.
        juce::Component parent;
        auto child = std::make_unique<TipComponent> ("gone soon");
        parent.addAndMakeVisible (*child);
        tooltip.updateWith (child.get(), { 50, 50 });
        ASSERT_TRUE (tooltip.isArmed());
    }
    // The wait ends after the component is gone, so the text shown must be a copy taken when the
    // tip was armed.
    tooltip.timerCallback();
    EXPECT_EQ (tooltip.getShownText(), "gone soon");
    tooltip.updateWith (nullptr, { 50, 50 });
    EXPECT_FALSE (tooltip.isVisible());
}

// A host hides the window it embeds the editor in without telling the editor, and no mouse event
// comes: the component under the mouse stays the editor's, and so would its tip, above every window.
TEST (zuDesktopTooltip, ATipGoesWhenTheHostHidesTheWindowItsComponentIsEmbeddedInAlone)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "pointer warps and embedded windows checked on X11 only";
#endif
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    zuCustomLookAndFeel lf;
    HeadlessTooltip tooltip (&lf);
    juce::Component host;
    host.setBounds (100, 100, 400, 300);
    host.addToDesktop (0);
    host.setVisible (true);
    TipComponent embedded ("embedded");
    embedded.setBounds (0, 0, 400, 300);
    embedded.addToDesktop (0, host.getWindowHandle());
    embedded.setVisible (true);
    tooltip.followPointerWithin (embedded);
    // Gives the window system at least 15 x 10 ms = 150 ms to deliver its events.
    const auto settle = []
    {
        for (int i = 0; i < 15; ++i)
        {
            zu::test::pumpMessages();
            juce::Thread::sleep (10);
        }
    };
    // From outside the window, so that the window system reports the entry whatever came before.
    // Again while the window is not yet under the pointer: one mapped late hears of no entry.
    const auto pointAt = [&] (juce::Point<int> local)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        // The first trip is made even if the component already counts as under the mouse. One try
        // settles at most six times, about 0.9 s, so twenty tries give up after some 18 s of
        // sleeping.
        for (int i = 0; i == 0 || (i < 20 && mouse.getComponentUnderMouse() != &embedded); ++i)
        {
            juce::Desktop::setMousePosition (host.getScreenBounds().getBottomRight() + juce::Point<int> (20, 20));
            settle();
            juce::Desktop::setMousePosition (embedded.localPointToGlobal (local));
            for (int j = 0; j < 5 && mouse.getComponentUnderMouse() != &embedded; ++j)
                settle();
        }
        tooltip.update();
    };
    pointAt ({ 150, 150 });
    // Without a window manager, Xvfb at times never reports the pointer inside a window embedded
    // in another; the host tests' own tooltip checks cover the module's editors then.
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != &embedded)
        GTEST_SKIP() << "the window system never reported the pointer over the embedded window";
    tooltip.timerCallback();
    ASSERT_TRUE (tooltip.isVisible());

    // Only the host is hidden: the embedded component's own visible flag stays true, so the
    // tooltip cannot rely on that flag.
    host.setVisible (false);
    settle();
    tooltip.update();
    EXPECT_FALSE (tooltip.isVisible());
    EXPECT_TRUE (tooltip.getShownText().isEmpty());

    tooltip.updateWith (&embedded, { 200, 150 });
    tooltip.timerCallback();
    EXPECT_FALSE (tooltip.isVisible()) << "a tip armed before the hide does not come up after it";

    host.setVisible (true);
    pointAt ({ 250, 150 });
    tooltip.timerCallback();
    EXPECT_TRUE (tooltip.isVisible()) << "shown again, the window has its tips back";
    // The embedded window is removed before its host, because destroying a native window also
    // destroys the windows inside it.
    embedded.removeFromDesktop();
    host.removeFromDesktop();
}
