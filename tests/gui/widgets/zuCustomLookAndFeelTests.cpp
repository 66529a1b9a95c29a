/*
 * Checks the custom look and feel headlessly: colours, fonts and geometry are read straight from
 * its methods, while overlays, labels and groups are painted into images whose pixels are then
 * sampled. The tests share no state; those that need a look and feel build their own, often
 * changing its public fields, such as uiScale or the overlay settings, before calling the method
 * under test. Expected positions are literal pixel numbers, so a change to a margin, title bar
 * height or rounding rule in the widget code has to be matched here.
 */
#include <gtest/gtest.h>

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
// Counts only pixels with alpha exactly 255. A half-transparent pixel adds nothing, so a dither
// that blended instead of switching pixels on and off would give the wrong count.
int countOpaque (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
    return n;
}
} // namespace

TEST (zuCustomLookAndFeel, SetsTheThemeColourIdsAndTransparentSliderTextBoxes)
{
    zuCustomLookAndFeel lf;
    // The expected colours are read from the object's own fields, so the table checks which field
    // feeds which JUCE id and not the shade itself. Retuning a theme colour leaves these rows
    // valid.
    const std::pair<int, juce::Colour> expected[] = {
        { juce::TextButton::buttonColourId, lf.buttonTrackColour },
        { juce::TextButton::buttonOnColourId, lf.fillColour },
        { juce::TextButton::textColourOffId, lf.buttonTextColour },
        { juce::TextButton::textColourOnId, lf.buttonTextColour },
        { juce::ToggleButton::textColourId, lf.textColour },
        { juce::ToggleButton::tickColourId, lf.fillColour },
        { juce::ToggleButton::tickDisabledColourId, lf.buttonTrackColour },
        { juce::Slider::trackColourId, lf.fillColour },
        { juce::Slider::rotarySliderFillColourId, lf.fillColour },
        { juce::Slider::backgroundColourId, lf.sliderTrackColour },
        { juce::Slider::rotarySliderOutlineColourId, lf.sliderTrackColour },
        { juce::ComboBox::backgroundColourId, lf.buttonTrackColour },
        { juce::ComboBox::textColourId, lf.buttonTextColour },
        { juce::ComboBox::arrowColourId, lf.buttonTextColour },
        { juce::ComboBox::outlineColourId, lf.outlineColour },
        { juce::ComboBox::buttonColourId, lf.fillColour },
        { juce::GroupComponent::outlineColourId, lf.outlineColour },
        { juce::GroupComponent::textColourId, lf.textColour },
        { juce::TooltipWindow::backgroundColourId, lf.buttonTrackColour },
        { juce::TooltipWindow::textColourId, lf.buttonTextColour },
        { juce::TooltipWindow::outlineColourId, lf.outlineColour },
        { juce::PopupMenu::backgroundColourId, lf.buttonTrackColour },
        { juce::PopupMenu::textColourId, lf.buttonTextColour },
        { juce::PopupMenu::highlightedTextColourId, lf.buttonTextColour },
        { juce::PopupMenu::headerTextColourId, lf.fillColour },
        { juce::PopupMenu::highlightedBackgroundColourId, lf.fillColour },
        { juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
    };
    // The id is printed in hex because JUCE's headers declare colour ids that way, which makes a
    // failing row easy to find.
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (lf.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << juce::String::toHexString (id);
    // The one shade pinned by value; changing the accent colour means changing this literal too.
    EXPECT_EQ (lf.fillColour.getARGB(), 0xFFFF7F00u);
}

TEST (zuCustomLookAndFeel, CachesFontsByHeightInTheEmbeddedTypeface)
{
    zuCustomLookAndFeel lf;
    ASSERT_NE (lf.getTypeface(), nullptr);
    EXPECT_EQ (lf.getTypeface(), lf.getTypeface());
    EXPECT_TRUE (lf.getTypeface()->getName().containsIgnoreCase ("Oxanium")) << lf.getTypeface()->getName();

    // Held by address, since the next checks require a second call at the same scale to return the
    // same font object and not an equal copy.
    const auto* first = &lf.getDefaultFont();
    EXPECT_FLOAT_EQ (first->getHeight(), 14.0f);
    EXPECT_EQ (first, &lf.getDefaultFont());
    EXPECT_EQ (first->getTypefacePtr(), lf.getTypeface());

    // Only the default font follows uiScale: 14 * 1.5 = 21. getScaledFont takes a height that is
    // already final, so asking for 14 still yields 14.
    lf.uiScale = 1.5f;
    EXPECT_FLOAT_EQ (lf.getDefaultFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (lf.getScaledFont (14.0f).getHeight(), 14.0f);
    EXPECT_TRUE (lf.getScaledFont (14.0f) == lf.getScaledFont (14.0f));
    EXPECT_FLOAT_EQ (lf.getScaledFont (30.0f).getHeight(), 30.0f);
}

TEST (zuCustomLookAndFeel, DitherHasOneOpaquePixelPerThresholdBelowTheAlpha)
{
    // The pattern has 16 thresholds, and a pixel is set when its threshold lies strictly below the
    // alpha. With thresholds at 0/16, 1/16 and so on, 0.2 is above 0, 0.0625, 0.125 and 0.1875,
    // giving 4, while 0.0625 is above 0 alone, giving 1.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.5f, 8 }, { 1.0f, 16 }, { 0.2f, 4 }, { 0.0625f, 1 } };
    zuCustomLookAndFeel lf;
    for (const auto& [alpha, opaque] : cases)
    {
        // The same object serves all the alphas, so a cached pattern must be rebuilt once this
        // field changes.
        lf.disabledOverlayAlpha = alpha;
        EXPECT_EQ (countOpaque (lf.getDitherImage()), opaque) << "alpha " << alpha;
    }

    lf.disabledOverlayAlpha = 0.5f;
    const auto& image = lf.getDitherImage();
    EXPECT_EQ (&image, &lf.getDitherImage()) << "the pattern is rebuilt on every paint";
    // At one half the pattern is a checkerboard: (0,0) set, (1,0) clear, (1,1) set.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (1, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 255);
    // The set pixels carry the overlay colour at full alpha; the strength comes from how many are
    // set, not from their transparency.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), lf.disabledOverlayColour.withAlpha (1.0f).getARGB());
}

TEST (zuCustomLookAndFeel, DisabledOverlayCoversThePanelBelowItsTitleBarAndInsideItsOutline)
{
    zuCustomLookAndFeel lf;
    // One pixel of outline goes from the left, right and bottom and 30 pixels of title bar from
    // the top: 400 - 2 = 398 and 300 - 30 - 1 = 269.
    EXPECT_EQ (lf.getDisabledOverlayArea ({ 0, 0, 400, 300 }), juce::Rectangle<int> (1, 30, 398, 269));
    lf.uiScale = 1.5f;
    // At 1.5 the outline rounds up to 2 and the title bar becomes 45, so x = 10 + 2, y = 20 + 45,
    // width = 400 - 4 and height = 300 - 45 - 2.
    EXPECT_EQ (lf.getDisabledOverlayArea ({ 10, 20, 400, 300 }), juce::Rectangle<int> (12, 65, 396, 253));
    // A panel smaller than its own margins gives an empty area; width and height stop at zero
    // instead of going negative.
    EXPECT_EQ (lf.getDisabledOverlayArea ({ 0, 0, 2, 10 }), juce::Rectangle<int> (2, 45, 0, 0));

    lf.uiScale = 1.0f;
    lf.disabledOverlayColour = juce::Colours::white;
    for (bool dither : { false, true })
    {
        lf.disabledOverlayDither = dither;
        juce::Image image (juce::Image::ARGB, 40, 60, true);
        {
            juce::Graphics g (image);
            lf.drawDisabledOverlay (g, image.getBounds());
        }
        EXPECT_EQ (image.getPixelAt (0, 40).getAlpha(), 0) << "outline covered";
        EXPECT_EQ (image.getPixelAt (5, 29).getAlpha(), 0) << "title bar covered";
        const auto inside = image.getPixelAt (1, 30);
        // The overlay alpha keeps its default here, and these numbers need it to be one half: 0.5
        // * 255 is about 128 when blended. When dithered, this corner pixel must be set, so the
        // pattern starts at the overlay's corner; counted from the image origin, (1, 30) would
        // fall on a clear square.
        EXPECT_NEAR (inside.getAlpha(), dither ? 255 : 128, 1) << "dither " << dither;
        // A 4 by 4 block holds one full repeat of the pattern, so half of its 16 pixels are
        // covered with dithering and all 16 without.
        int covered = 0;
        for (int y = 30; y < 34; ++y)
            for (int x = 1; x < 5; ++x)
                covered += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (covered, dither ? 8 : 16);
    }
}

TEST (zuCustomLookAndFeel, LabelsAreFramedOnlyWithTheRandomizableProperty)
{
    zuCustomLookAndFeel lf;
    // Takes a pointer to tell three cases apart: null leaves the property unset, while false and
    // true both set it and so reserve the frame.
    const auto paintLabel = [&lf] (const juce::var* randomizable)
    {
        juce::Label label ({}, "");
        label.setLookAndFeel (&lf);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        // A transparent outline keeps the label's own border from colouring the sampled edge
        // pixels.
        label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        if (randomizable != nullptr)
            label.getProperties().set ("randomizable", *randomizable);
        label.setBounds (0, 0, 40, 20);
        auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
        // JUCE requires that no component still refers to a look and feel when that is destroyed,
        // so the label lets go of it first.
        label.setLookAndFeel (nullptr);
        return image;
    };

    const auto plain = paintLabel (nullptr);
    EXPECT_EQ (plain.getPixelAt (1, 1).getARGB(), 0xFF000000u) << "a plain label fills its whole area";

    const juce::var off (false), on (true);
    const auto framed = paintLabel (&off);
    EXPECT_EQ (framed.getPixelAt (1, 1).getAlpha(), 0) << "the body starts 4 pixels in";
    EXPECT_EQ (framed.getPixelAt (5, 5).getARGB(), 0xFF000000u);

    const auto marked = paintLabel (&on);
    EXPECT_EQ (marked.getPixelAt (1, 1).getARGB(), lf.randomizableColour.getARGB());
    // x = 3 lies in the gap between the mark, which takes x = 0 and 1, and the body, which starts
    // at x = 4.
    EXPECT_EQ (marked.getPixelAt (3, 10).getAlpha(), 0) << "the mark is two pixels thick";
}

TEST (zuCustomLookAndFeel, GroupsWhoseNameContainsMinimalAreOnlyFramed)
{
    zuCustomLookAndFeel lf;
    // "minimalist" is here because the match is on a substring, not on a whole word.
    for (const auto* name : { "panel", "a minimal group", "minimalist" })
    {
        juce::GroupComponent group (name, "");
        group.setLookAndFeel (&lf);
        group.setBounds (0, 0, 100, 80);
        auto image = group.createComponentSnapshot (group.getLocalBounds(), true, 1.0f);
        group.setLookAndFeel (nullptr);
        const auto minimal = juce::String (name).contains ("minimal");
        EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), minimal ? 0 : 255) << name;
        if (! minimal)
        {
            // The group has no title text, so this pixel in the title bar shows the bare bar
            // colour.
            EXPECT_EQ (image.getPixelAt (50, 10).getARGB(), lf.groupTitleBarColour.getARGB());
        }
    }
}

TEST (zuCustomLookAndFeel, TooltipSitsBelowTheMouseInsideTheUserArea)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    struct Case
    {
        juce::Point<int> mouse, size;
        float scale;
        juce::Rectangle<int> expected;
    };
    // The tip goes 20 pixels times the scale below the mouse, then is pushed back inside the
    // screen: 1900 becomes 1920 - 80 = 1840, and 1070 + 20 = 1090 becomes 1080 - 30 = 1050. In
    // that last case it slides up over the mouse's height instead of flipping above it.
    const Case cases[] = {
        { { 100, 100 }, { 80, 30 }, 1.0f, { 100, 120, 80, 30 } },
        { { 100, 100 }, { 80, 30 }, 1.5f, { 100, 130, 80, 30 } },
        { { 1900, 100 }, { 80, 30 }, 1.0f, { 1840, 120, 80, 30 } },
        { { 500, 1070 }, { 80, 30 }, 1.0f, { 500, 1050, 80, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zuCustomLookAndFeel::placeTooltip (c.mouse, c.size, screen, c.scale), c.expected)
            << c.mouse.toString();
}

TEST (zuCustomLookAndFeel, ShortButtonLabelsFitTheirRoomWithoutDots)
{
    struct Case
    {
        const char* text;
        int width, height;
        float scale;
    };
    // The loopers' and test player's speed buttons, the parametric EQ's delete button, the same at
    // scale 2, and a button smaller than any the editor uses.
    const Case cases[] = {
        { "x2", 28, 22, 1.0f },
        { "/2", 28, 22, 1.0f },
        { "x", 22, 22, 1.0f },
        { "x2", 56, 44, 2.0f },
        { "x2", 14, 12, 1.0f },
    };
    for (const auto& c : cases)
    {
        zuCustomLookAndFeel lf;
        lf.uiScale = c.scale;
        juce::TextButton button (c.text);
        button.setBounds (0, 0, c.width, c.height);
        const auto layout = lf.getButtonTextLayout (button);
        const auto area = layout.area;
        SCOPED_TRACE (juce::String (c.text) + " on " + juce::String (c.width) + "x" + juce::String (c.height));
        // The small allowance absorbs float rounding in the measured text width.
        EXPECT_LE (layout.font.getStringWidthFloat (c.text), (float) area.getWidth() + 0.01f);
        EXPECT_TRUE (juce::Rectangle<int> (c.width, c.height).contains (area));

        // What drawButtonText hands to drawFittedText must come out as the whole label.
        juce::GlyphArrangement glyphs;
        // addFittedText replaces the end of a text that doesn't fit with dots, so reading the
        // characters back from the glyphs reveals a shortened label.
        glyphs.addFittedText (layout.font, c.text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(), juce::Justification::centred, 2);
        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        EXPECT_EQ (drawn, juce::String (c.text));
    }
}

TEST (zuCustomLookAndFeel, ButtonTextKeepsTheCornerIndentsWhereTheLabelFits)
{
    zuCustomLookAndFeel lf;
    juce::TextButton button ("Load");
    button.setBounds (0, 0, 100, 28);
    auto layout = lf.getButtonTextLayout (button);
    // Margins are 12 left, 8 right, 8 top and 4 bottom (12 + 80 + 8 = 100, 8 + 16 + 4 = 28), which
    // centres the text 2 pixels right of and below the button's middle.
    EXPECT_EQ (layout.area, juce::Rectangle<int> (12, 8, 80, 16));
    // The label has room to spare, so the font must not be shrunk.
    EXPECT_EQ (layout.font.getHeight(), lf.getDefaultFont().getHeight());

    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    layout = lf.getButtonTextLayout (button);
    // Both side margins drop by 3, to 9 and 5, so the area widens from 80 to 86 and its centre
    // stays put.
    EXPECT_EQ (layout.area, juce::Rectangle<int> (9, 8, 86, 16)) << "connected edges take a quarter of the corner";
}
