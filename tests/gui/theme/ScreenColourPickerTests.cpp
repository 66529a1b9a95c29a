/*
 * Picking a colour from the screen is tested from plain arithmetic up to a real window. The first
 * tests map desktop positions to pixels of a copied image and place the swatch beside the mouse.
 * The overlay tests then feed a made-up copy to the overlay and send it clicks and keys by direct
 * calls, so the expected colour is known in advance. The last test copies real screen contents,
 * which needs a working display and time for the window to appear.
 */
#include <gtest/gtest.h>

#include "gui/theme/ScreenColourPicker.h"
#include "tests/gui/theme/HostLikeXErrors.h"
#include "tests/support/MessagePump.h"

#include <optional>

using namespace zu::gui;

namespace
{
// A capture whose every pixel tells where it came from: red = column, green = row.
juce::Image codedCapture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // Column and row must stay below 256 to fit a channel. Pixel (12, 34) becomes FF0C2207; the
    // constant blue of 7 keeps coded pixels apart from the grey 808080 given outside the copy.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x), static_cast<juce::uint8> (y), 7, 1.0f));
    return image;
}

void pumpFor (int milliseconds)
{
    // Messages are handled until the deadline, with short sleeps so that the loop does not use a
    // whole core. The last round may run a little past the end.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        zu::test::pumpMessages();
        juce::Thread::sleep (5);
    }
}

struct XErrorsTolerated : ::testing::Environment
{
    void SetUp() override { zu::test::tolerateXErrorsLikeAHost(); }
};
// Registered during static initialisation, so the handler is in place before the first test opens
// a window. GoogleTest takes ownership of the object; it must not be deleted here. The variable
// exists just to run the call.
[[maybe_unused]] const auto* const xErrorsTolerated = ::testing::AddGlobalTestEnvironment (new XErrorsTolerated);

// Compares addresses and never dereferences its argument, so it can be asked about an overlay that
// has already been deleted.
juce::Component* findOnDesktop (juce::Component* component)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) == component)
            return component;
    return nullptr;
}
} // namespace

TEST (ScreenColourPicker, DesktopPositionsMapToTheCopiesPixelsUnderScalingAndNegativeOrigins)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        int imageWidth, imageHeight;
        juce::Point<int> screen;
        juce::uint32 expected;
    };
    // The area's origin is subtracted first, then the offset is scaled by image size over area
    // size. For the last scaled case, (-90, -40) less (-100, -60) is (10, 20), and times 1.5 is
    // (15, 30), hence 0F and 1E. The right and bottom edges are exclusive: y 100 is already
    // outside a height of 100.
    const Case cases[] = {
        { "top-left, scale 1", { 0, 0, 200, 100 }, 200, 100, { 0, 0 }, 0xFF000007 },
        { "inside, scale 1", { 0, 0, 200, 100 }, 200, 100, { 12, 34 }, 0xFF0C2207 },
        { "negative origin", { -100, -50, 200, 100 }, 200, 100, { -90, -45 }, 0xFF0A0507 },
        { "scale 1.5", { 0, 0, 100, 60 }, 150, 90, { 10, 20 }, 0xFF0F1E07 },
        { "scale 1.5, negative origin", { -100, -60, 100, 60 }, 150, 90, { -90, -40 }, 0xFF0F1E07 },
        { "left of the copy", { 0, 0, 200, 100 }, 200, 100, { -1, 5 }, 0xFF808080 },
        { "below the copy", { 0, 0, 200, 100 }, 200, 100, { 5, 100 }, 0xFF808080 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ColourPicker::colourAt (codedCapture (c.imageWidth, c.imageHeight), c.area, c.screen).getARGB(),
                   c.expected);
    }
    EXPECT_EQ (ColourPicker::colourAt ({}, { 0, 0, 10, 10 }, { 1, 1 }).getARGB(), 0xFF808080u) << "no copy at all";
}

TEST (ScreenColourPicker, SwatchFlipsAwayFromTheRightAndBottomEdges)
{
    struct Case
    {
        juce::Point<int> mouse, expected;
    };
    // The swatch normally sits 25 pixels right of and below the mouse; flipped, it sits 85 before
    // it. At x 915 it starts at 940 and 60 more pixels just reach 1000, while 916 flips to 831.
    // Vertically 85 pixels must remain: 490 gives 515, which just fits in 600, and 491 flips to
    // 406. The axes flip independently.
    const Case cases[] = {
        { { 100, 100 }, { 125, 125 } },
        { { 915, 100 }, { 940, 125 } },
        { { 916, 100 }, { 831, 125 } },
        { { 100, 490 }, { 125, 515 } },
        { { 100, 491 }, { 125, 406 } },
        { { 999, 599 }, { 914, 514 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ColourPicker::swatchOrigin (c.mouse, 1000, 600), c.expected) << c.mouse.toString();
}

TEST (ScreenColourPicker, AClickOfEitherButtonReportsOnceAndEscapeReportsNothing)
{
    const juce::Rectangle<int> area { 0, 0, 200, 100 };
    for (const auto modifier : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        std::vector<juce::Colour> picked;
        auto* overlay = showColourPickerOverlay (codedCapture (200, 100), area, [&] (juce::Colour c)
                                                 { picked.push_back (c); });
        ASSERT_EQ (findOnDesktop (overlay), overlay);

        // The area starts at (0, 0), so positions in the overlay and on the desktop agree, and
        // (12, 34) must give the coded pixel 0C, 22.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 12.0f, 34.0f }, juce::ModifierKeys (modifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, overlay, overlay, juce::Time::getCurrentTime(), { 12.0f, 34.0f }, juce::Time::getCurrentTime(), 1, false);
        // From here on the overlay may be gone, so its pointer is compared but no longer used.
        overlay->mouseDown (event);
        ASSERT_EQ (picked.size(), 1u);
        EXPECT_EQ (picked[0].getARGB(), 0xFF0C2207u);
        EXPECT_EQ (findOnDesktop (overlay), nullptr) << "the overlay closes itself";
    }

    bool reported = false;
    auto* overlay = showColourPickerOverlay (codedCapture (200, 100), area, [&] (juce::Colour)
                                             { reported = true; });
    // Returning false leaves the key to others and the overlay open; Escape returns true and
    // closes it without a report.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress ('a'))) << "other keys are not the overlay's";
    ASSERT_EQ (findOnDesktop (overlay), overlay);
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (findOnDesktop (overlay), nullptr);
    EXPECT_FALSE (reported);
}

TEST (ScreenColourPicker, OverlayShowsTheCopyAsItsBackground)
{
    juce::Image capture (juce::Image::ARGB, 300, 200, true);
    capture.clear (capture.getBounds(), juce::Colour (0xFF2040A0));
    // The callback may be empty because this overlay is closed with Escape, which never reports.
    auto* overlay = showColourPickerOverlay (capture, { 0, 0, 300, 200 }, {});
    const auto snapshot = overlay->createComponentSnapshot (overlay->getLocalBounds());
    // Corners are never under the crosshair, ring and swatch all at once.
    const auto corners = { snapshot.getPixelAt (1, 1), snapshot.getPixelAt (298, 1), snapshot.getPixelAt (1, 198), snapshot.getPixelAt (298, 198) };
    const auto matches = std::count_if (corners.begin(), corners.end(), [] (juce::Colour c)
                                        { return c.getARGB() == 0xFF2040A0u; });
    // One corner may be covered, depending on where the mouse happens to be, so three matches are
    // enough.
    EXPECT_GE (matches, 3) << "a bare X server shows black behind a see-through window";
    // The overlay stays on the desktop until it is told to close; left open, it would cover the
    // window that the next test copies.
    overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}

TEST (ScreenColourPicker, PicksTheOpaqueColourOfARealWindow)
{
    struct Patch : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF3366CC)); }
    };
    Patch patch;
    // An opaque component promises to fill its whole area, which paint does.
    patch.setOpaque (true);
    patch.setBounds (120, 140, 160, 120);
    patch.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    patch.setVisible (true);
    patch.setAlwaysOnTop (true);

    std::optional<juce::uint32> seen;
    // A new window reaches the screen some time after it is shown, so the copy is repeated for up
    // to 100 rounds of at least 50 ms. An empty optional differs from any value, which lets the
    // first round start.
    for (int attempt = 0; attempt < 100 && seen != 0xFF3366CCu; ++attempt)
    {
        pumpFor (50);
        // Trimming 20 pixels from each side leaves 120 by 80 well inside the patch, so window
        // edges cannot affect the middle pixel.
        const auto copy = captureScreenArea (patch.getScreenBounds().reduced (20));
        seen = copy.getPixelAt (copy.getWidth() / 2, copy.getHeight() / 2).getARGB();
    }
    EXPECT_EQ (seen, 0xFF3366CCu) << "alpha must be 255: screen copies carry no alpha of their own";
}
