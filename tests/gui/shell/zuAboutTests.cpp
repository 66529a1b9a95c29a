/*
 * Checks the about box that the header opens in a modal overlay: its layout, links, icons, closing
 * and painting. Each test gets a new header inside a bare editor, opens the box through open(),
 * and then reads the box's labels, buttons and images directly. Clicks are delivered through the
 * message loop, so a test pumps messages before it looks at the outcome. Colours and scale come
 * from the fixture's look-and-feel object, which the header holds by pointer, so a test can change
 * the scale there and have the box laid out again.
 */
#include <gtest/gtest.h>

#include "ShellTestEditor.h"
#include "gui/shell/zuAbout.h"
#include "gui/shell/zuHeader.h"
#include "gui/shell/zuModalOverlay.h"
#include "support/MessagePump.h"

namespace
{
using Rect = juce::Rectangle<int>;

struct AboutFixture : ::testing::Test
{
    // Declaration order matters: members are destroyed in reverse, so the header goes first, while
    // the look-and-feel it points to and the editor that shows it still exist.
    ZuEffectAudioProcessor processor;
    zu::test::ShellTestEditor editor { processor };
    zuCustomLookAndFeel lookAndFeel;
    zuHeader header { &lookAndFeel };

    AboutFixture()
    {
        editor.content.addAndMakeVisible (header);
        header.setBounds (0, 0, 1400, 70);
    }

    // The header keeps one box and shows it again, so a reference taken here stays good after the
    // box has been hidden and reopened.
    zuAbout& open()
    {
        header.showAboutBox();
        EXPECT_NE (header.getAboutBox(), nullptr);
        return *header.getAboutBox();
    }
};

// Counts opaque-ish pixels of one colour in an image.
int countColour (const juce::Image& image, juce::Colour colour)
{
    // A pixel needs an alpha of at least 129. It is then matched on red, green and blue alone,
    // because both colours are compared with their alpha set to 255.
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 128 && p.withAlpha ((juce::uint8) 255) == colour.withAlpha ((juce::uint8) 255))
                ++count;
    return count;
}
} // namespace

TEST_F (AboutFixture, ShowsTheVersionAndLaysOutItsRowsAtScalesOneAndOneAndAHalf)
{
    auto& about = open();
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (about.versionLabel.getText(), "version 2.02");
    EXPECT_EQ (about.titleLabel.getText(), "velmoric v2");
    ASSERT_EQ (header.getAboutOverlay()->getParentComponent(), &editor);
    // The box is centred in a 1400 by 930 area: (1400 - 500) / 2 = 450 and (930 - 400) / 2 = 265.
    EXPECT_EQ (header.getAboutOverlay()->getWrapper().getBounds(), Rect (450, 265, 500, 400));

    // Fractions are cut off and later rows build on the cut value. At 1.5 the version's height of
    // 37.5 becomes 37, so it ends at 150 + 37 = 187, and a gap of 30 puts the description at 217.
    const struct
    {
        float scale;
        Rect title, version, description;
        int rowY, rowHeight, buttonY, buttonSize, email, irc, chat;
    } rows[] {
        { 1.0f, { 40, 40, 420, 60 }, { 40, 100, 420, 25 }, { 40, 145, 420, 25 }, 170, 25, 366, 24, 394, 430, 466 },
        { 1.5f, { 60, 60, 630, 90 }, { 60, 150, 630, 37 }, { 60, 217, 630, 37 }, 254, 37, 549, 36, 591, 645, 699 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.scale);
        // The scale is set first so that the resize and the repeated showAboutBox() call both work
        // with it.
        lookAndFeel.uiScale = row.scale;
        editor.setSize (static_cast<int> (1400 * row.scale), static_cast<int> (930 * row.scale));
        header.showAboutBox();
        EXPECT_EQ (about.getWidth(), static_cast<int> (500 * row.scale));
        EXPECT_EQ (about.titleLabel.getBounds(), row.title);
        EXPECT_EQ (about.versionLabel.getBounds(), row.version);
        EXPECT_EQ (about.descriptionLabel.getBounds(), row.description);
        EXPECT_EQ (about.byLabel.getY(), row.rowY);
        EXPECT_EQ (about.makerLink.getY(), row.rowY);
        EXPECT_EQ (about.byLabel.getHeight(), row.rowHeight);
        EXPECT_EQ (about.byLabel.getRight(), about.makerLink.getX());
        // The "by" label and the link are centred together.
        const auto middle = (about.byLabel.getX() + about.makerLink.getRight()) / 2;
        // Both halves are integer divisions, so an odd sum or width can put them one pixel apart.
        EXPECT_NEAR (middle, about.getWidth() / 2, 1);
        for (const auto& [button, x] : { std::pair { &about.emailButton, row.email }, { &about.ircButton, row.irc }, { &about.chatButton, row.chat } })
            EXPECT_EQ (button->getBounds(), Rect (x, row.buttonY, row.buttonSize, row.buttonSize));
    }
}

TEST_F (AboutFixture, LinkButtonsOpenTheirAddressesThroughTheSeam)
{
    auto& about = open();
    juce::StringArray opened;
    about.openLink = [&] (const juce::URL& url)
    { opened.add (url.toString (false)); };
    for (auto* button : std::initializer_list<juce::Button*> { &about.chatButton, &about.emailButton, &about.ircButton, &about.makerLink })
    {
        // triggerClick() only posts the click. Pumping after each one keeps the order of the
        // opened addresses equal to the order of the buttons in the list.
        button->triggerClick();
        zu::test::pumpMessages();
    }
    ASSERT_EQ (opened.size(), 4);
    EXPECT_TRUE (opened[0].startsWith ("https://"));
    EXPECT_TRUE (opened[1].startsWith ("mailto:"));
    EXPECT_TRUE (opened[2].startsWith ("irc://"));
    EXPECT_TRUE (opened[3].startsWith ("https://")) << "the maker's link goes through the same seam";
    EXPECT_TRUE (about.ircButton.getTooltip().startsWith ("Join us on IRC ("));
    EXPECT_TRUE (about.ircButton.getTooltip().contains (" #"));
}

TEST_F (AboutFixture, IconsAreOurOwnShapesInTheTrackColourAndTheHoverColour)
{
    auto& about = open();
    for (auto* button : { &about.chatButton, &about.emailButton, &about.ircButton })
    {
        const auto normal = button->getNormalImage();
        const auto over = button->getOverImage();
        ASSERT_TRUE (normal.isValid());
        EXPECT_EQ (normal.getHeight(), 32);
        EXPECT_GT (countColour (normal, lookAndFeel.sliderTrackColour), 40) << button->getTooltip();
        EXPECT_EQ (countColour (normal, lookAndFeel.randomizableColour), 0);
        EXPECT_GT (countColour (over, lookAndFeel.randomizableColour), 40);
        EXPECT_EQ (normal.getPixelAt (0, 0).getAlpha(), 0) << "the corners stay transparent";
    }

    // The mask keeps each pixel's alpha and only takes the colour.
    juce::Image mask (juce::Image::ARGB, 2, 1, true);
    // Pixel 0 stays fully transparent and pixel 1 is white at alpha 100, so tinting must give red
    // 255 at alpha 100, neither opaque nor white.
    mask.setPixelAt (1, 0, juce::Colours::white.withAlpha ((juce::uint8) 100));
    const auto tinted = zuAbout::tintByAlpha (mask, juce::Colours::red);
    EXPECT_EQ (tinted.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (tinted.getPixelAt (1, 0).getAlpha(), 100);
    EXPECT_EQ (tinted.getPixelAt (1, 0).getRed(), 255);
}

TEST_F (AboutFixture, ClickOutsideHidesBoxAndOverlayButAClickOnTheBoxDoesNot)
{
    auto& about = open();
    auto& overlay = *header.getAboutOverlay();
    // This point lies on the box, which covers x 450 to 949 and y 265 to 664 of the overlay.
    zu::test::pressAt (overlay, { 700, 300 });
    zu::test::pumpMessages();
    EXPECT_TRUE (about.isVisible());

    zu::test::pressAt (overlay, { 5, 5 });
    zu::test::pumpMessages();
    EXPECT_FALSE (about.isVisible());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getParentComponent(), nullptr);

    open();
    EXPECT_EQ (header.getAboutBox(), &about) << "kept for the next opening";
    EXPECT_TRUE (about.isVisible());
}

TEST_F (AboutFixture, PaintsIntoAnImage)
{
    auto& about = open();
    const auto image = zu::test::paintToImage (about);
    EXPECT_EQ (image.getPixelAt (0, 0), lookAndFeel.outlineColour);
    // Left of the text, which starts at x = 40, and below the link row, which ends at y = 195, so
    // only background is expected here.
    EXPECT_EQ (image.getPixelAt (20, 200), lookAndFeel.backgroundColour);
    EXPECT_GT (countColour (image, lookAndFeel.fillColour), 300) << "the title";
    EXPECT_GT (countColour (image, lookAndFeel.sliderTrackColour), 100) << "description and icons";
}
