/*
 * Checks how a host floats a panel and a darkening overlay over an editor on behalf of an owner
 * nested in a scrolled tab. The fixture builds the editor, viewport, tab and owner, and each test
 * shows a panel through the host, then compares bounds, hit tests, painted pixels or callback
 * records with worked numbers. Owner coordinates are relative to the tab while panel and overlay
 * coordinates are relative to the editor, so expected values add the viewport's offset of (50,
 * 40). Tests that send clicks must first put the editor on the desktop.
 */
#include <gtest/gtest.h>

#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuExpandablePanelHost.h"
#include "tests/support/MessagePump.h"

using zu::zuAdvancedPanel;
using zu::zuExpandablePanelHost;
using R = juce::Rectangle<int>;

namespace
{
struct HostedTestPanel final : zuAdvancedPanel
{
    explicit HostedTestPanel (zuCustomLookAndFeel* lf)
        : zuAdvancedPanel (lf, "test/advanced")
    {
        addAndMakeVisible (knob);
    }
    // The size follows the scale, so 200 x 150 becomes 300 x 225 at 1.5, while the knob keeps
    // fixed bounds that the click and pixel positions below rely on.
    void updateSizeForScale() override
    {
        ++sizeUpdates;
        const auto s = lookAndFeel->uiScale;
        setSize (static_cast<int> (200 * s), static_cast<int> (150 * s));
        knob.setBounds (10, 40, 50, 50);
    }
    juce::Slider knob;
    int sizeUpdates = 0;
};

struct Owner final : juce::Component
{
    Owner (zuCustomLookAndFeel& lf, int side)
        : host (*this, &lf, side) { addAndMakeVisible (toggle); }
    void resized() override
    {
        toggle.setBounds (5, 5, 20, 20);
        host.layoutPanel();
    }
    // A move without a size change does not reach resized(), so the panel would stay behind
    // without this second call.
    void moved() override { host.layoutPanel(); }
    juce::ToggleButton toggle;
    zuExpandablePanelHost host;
};

// An editor with a scrolled tab holding the owner and a sibling, as the real tabs are laid out.
struct HostFixture : ::testing::Test
{
    explicit HostFixture (int side = zuExpandablePanelHost::below)
    {
        editor.setBounds (0, 0, 1000, 700);
        editor.addAndMakeVisible (viewport);
        viewport.setBounds (50, 40, 800, 600);
        // Passing false leaves ownership with the fixture; the tab is a member, so the viewport
        // must not delete it.
        viewport.setViewedComponent (&tab, false);
        tab.setBounds (0, 0, 800, 600);
        owner = std::make_unique<Owner> (lookAndFeel, side);
        tab.addAndMakeVisible (*owner);
        // In editor coordinates the owner covers (150, 90, 125, 80), with its right edge at 275
        // and its bottom at 170. This also runs layoutPanel() before any panel has been shown.
        owner->setBounds (100, 50, 125, 80);
        tab.addAndMakeVisible (sibling);
        sibling.setBounds (400, 300, 60, 30);
        // Storing isShowing() at the moment of the call lets one vector prove both how often the
        // callback ran and that the panel was still up.
        owner->host.onHidden = [this]
        {
            hiddenWhileShowing.push_back (owner->host.isShowing());
        };
    }

    // The host takes ownership, so the returned pointer is good only until the panel is closed.
    HostedTestPanel* show()
    {
        auto panel = std::make_unique<HostedTestPanel> (&lookAndFeel);
        auto* raw = panel.get();
        owner->host.showPanel (std::move (panel));
        return raw;
    }

    // Takes editor coordinates and needs a peer, which exists only after addToDesktop(). The press
    // and the release differ only in the modifiers and a later timestamp; pumping then delivers
    // queued messages before the caller checks the result.
    void click (juce::Point<int> position)
    {
        auto* peer = editor.getPeer();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 1);
        zu::test::pumpMessages();
    }

    // Members are destroyed in reverse order, so the look and feel declared first outlives the
    // components, and the owner with its host goes before the editor it floats things on.
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor, tab, sibling;
    juce::Viewport viewport;
    std::unique_ptr<Owner> owner;
    std::vector<bool> hiddenWhileShowing;
};

struct RightHostFixture : HostFixture
{
    RightHostFixture()
        : HostFixture (zuExpandablePanelHost::right) {}
};
} // namespace

TEST_F (HostFixture, BelowTheOwnerWithItsTopEdgeOpenOverTheOwner)
{
    auto* panel = show();
    ASSERT_TRUE (owner->host.isShowing());
    EXPECT_EQ (panel->getParentComponent(), &editor) << "the panel floats on the top-level component";
    EXPECT_EQ (panel->getBounds(), R (150, 169, 200, 150)) << "one pixel over the owner's bottom edge";
    EXPECT_EQ (panel->getJoinWidth(), 125);
    EXPECT_EQ (panel->getJoinHeight(), 0);
    // The viewport spans (50, 40) to (850, 640), so the trims here are 11 at the left and right, 1
    // at the top and 6 at the bottom.
    EXPECT_EQ (owner->host.getOverlay()->getBounds(), R (61, 41, 778, 593)) << "the tab's viewport, trimmed";
    EXPECT_EQ (editor.getIndexOfChildComponent (panel), editor.getNumChildComponents() - 1) << "above the overlay";
    EXPECT_EQ (&panel->getLookAndFeel(), &owner->getLookAndFeel());

    juce::Image image (juce::Image::ARGB, 200, 150, true);
    juce::Graphics g (image);
    panel->paintEntireComponent (g, false);
    EXPECT_NE (image.getPixelAt (60, 0), lookAndFeel.outlineColour) << "open over x < 125";
    EXPECT_EQ (image.getPixelAt (150, 0), lookAndFeel.outlineColour) << "a border right of the owner";
    EXPECT_EQ (image.getPixelAt (0, 75), lookAndFeel.outlineColour) << "the left edge is always drawn";
}

TEST_F (RightHostFixture, RightOfTheOwnerWithBottomsAligned)
{
    auto* panel = show();
    // x is the owner's right edge less one pixel, 275 - 1 = 274, and y is its bottom less the
    // panel height, 170 - 150 = 20.
    EXPECT_EQ (panel->getBounds(), R (274, 20, 200, 150));
    EXPECT_EQ (panel->getJoinHeight(), 150 + 30 - 80);
    EXPECT_EQ (panel->getJoinWidth(), 0);
}

TEST_F (HostFixture, FollowsItsOwnerAndTheScale)
{
    auto* panel = show();
    // Only moved() fires here. The owner's bottom left corner becomes (170, 180) in the editor,
    // which puts the panel at y = 179.
    owner->setTopLeftPosition (120, 60);
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (170, 179));
    lookAndFeel.uiScale = 1.5f;
    // Assigning uiScale notifies nobody, so the layout has to be asked for.
    owner->host.layoutPanel();
    EXPECT_EQ (panel->getBounds(), R (170, 179, 300, 225));
    // The side trims go from 11 to 16 and the bottom one from 6 to 8, while the top stays at 1.
    EXPECT_EQ (owner->host.getOverlay()->getBounds(), R (66, 41, 768, 591)) << "trims grow with the scale";
    EXPECT_GE (panel->sizeUpdates, 3);
}

TEST_F (HostFixture, OverlayDarkensAllButTheOwnerAndThePanelAndLetsTheirClicksThrough)
{
    show();
    auto* overlay = owner->host.getOverlay();
    const auto origin = overlay->getPosition();
    // hitTest() and the image use the overlay's own coordinates, so (160, 100) in the editor
    // becomes (99, 59) with the origin at (61, 41).
    const auto local = [origin] (int x, int y)
    { return juce::Point<int> (x, y) - origin; };

    EXPECT_FALSE (overlay->hitTest (local (160, 100).x, local (160, 100).y)) << "owner";
    EXPECT_FALSE (overlay->hitTest (local (200, 250).x, local (200, 250).y)) << "panel";
    EXPECT_TRUE (overlay->hitTest (local (600, 500).x, local (600, 500).y)) << "elsewhere";

    // The image starts fully transparent, so the alpha read back is what the overlay alone
    // painted.
    juce::Image image (juce::Image::ARGB, overlay->getWidth(), overlay->getHeight(), true);
    juce::Graphics g (image);
    overlay->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (local (160, 100).x, local (160, 100).y).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (local (200, 250).x, local (200, 250).y).getAlpha(), 0);
    EXPECT_NEAR (image.getPixelAt (local (600, 500).x, local (600, 500).y).getFloatAlpha(), 0.6f, 0.01f);
}

TEST_F (HostFixture, OutsideClicksCloseAfterOnHiddenAndInsideClicksDoNot)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto* panel = show();

    click ({ 160, 100 }); // the owner's toggle area
    // The centre, (250, 244), lies right of the knob, so this click lands on the panel itself.
    click (panel->getBounds().getCentre());
    click ({ 150 + 10 + 25, 169 + 40 + 25 }); // the panel's knob
    EXPECT_TRUE (owner->host.isShowing());
    EXPECT_TRUE (hiddenWhileShowing.empty());

    click ({ 50 + 400 + 30, 40 + 300 + 15 }); // the sibling, under the overlay
    EXPECT_FALSE (owner->host.isShowing());
    EXPECT_EQ (hiddenWhileShowing, std::vector<bool> { true }) << "onHidden runs before the panel goes";
    EXPECT_EQ (owner->host.getOverlay(), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 1) << "only the viewport is left";

    show();
    click ({ 950, 650 }); // outside the tab's viewport altogether
    EXPECT_FALSE (owner->host.isShowing());
    EXPECT_EQ (hiddenWhileShowing.size(), 2u);
    editor.removeFromDesktop();
}

TEST_F (HostFixture, GearToggleAndOwnerDestructionCloseWithoutOnHidden)
{
    show();
    owner->host.showPanel (std::make_unique<HostedTestPanel> (&lookAndFeel));
    EXPECT_FALSE (owner->host.isShowing()) << "a second show hides and drops the new panel";

    show();
    owner.reset();
    EXPECT_EQ (editor.getNumChildComponents(), 1);
    // Runs anything still queued after the owner has gone, so that a late callback would show up
    // in the check below.
    zu::test::pumpMessages();
    EXPECT_TRUE (hiddenWhileShowing.empty());
}

TEST_F (HostFixture, SwitchingTheEffectOffCoversThePanelAtOnce)
{
    auto* panel = show();
    owner->host.setPanelDisabled (true);
    EXPECT_TRUE (panel->isShowingDisabledOverlay());

    juce::Image image (juce::Image::ARGB, 200, 150, true);
    juce::Graphics g (image);
    panel->paintEntireComponent (g, false);
    const auto expected = lookAndFeel.backgroundColour.overlaidWith (
        lookAndFeel.disabledOverlayColour.withAlpha (lookAndFeel.disabledOverlayAlpha));
    // This point is clear of the knob, which ends at (60, 90), so only the covered background is
    // seen; the tolerance of 2 allows for rounding in the blend.
    const auto seen = image.getPixelAt (100, 120);
    EXPECT_NEAR (seen.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 2);
    // Left, right and bottom edges, with 199 and 149 being the last pixels of a 200 x 150 panel.
    // The top is left out because it is open over the owner's width.
    for (const auto edge : { juce::Point<int> (0, 100), juce::Point<int> (199, 100), juce::Point<int> (100, 149) })
        EXPECT_EQ (image.getPixelAt (edge.x, edge.y), lookAndFeel.outlineColour) << "the frame in its own colour at " << edge.toString();

    owner->host.setPanelDisabled (false);
    EXPECT_FALSE (panel->isShowingDisabledOverlay());
}
