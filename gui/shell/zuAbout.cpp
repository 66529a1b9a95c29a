/*
 * Builds and lays out the About box: four text labels, a link to the maker and three small image
 * buttons. The constructor takes colours and fonts from the shared look-and-feel, draws each
 * button icon once in a normal and a highlight colour, and leaves the box hidden until its owner
 * shows it. A click on an image button ends in the replaceable openLink function. Sizes and fonts
 * depend on the UI scale, so resized() sets them again and has to run after the scale changes,
 * even if the box's own bounds stay the same.
 */
#include "gui/shell/zuAbout.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
constexpr int iconSize = 32;

// The label is added by reference and stays owned by the caller, so it has to live as long as it
// is a child of parent.
void setUpLabel (juce::Component& parent, juce::Label& label, const char* text, juce::Font font, juce::Justification justification, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    parent.addAndMakeVisible (label);
}

// Runs draw on a fully transparent square image and passes the side length, so the shapes can be
// given as fractions of it and follow iconSize if that changes.
template <typename Draw>
juce::Image drawIcon (Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    juce::Graphics g (image);
    draw (g, static_cast<float> (iconSize));
    return image;
}
} // namespace

// lookAndFeelToUse must not be null: it is dereferenced at once for colours and fonts, and the
// pointer is kept for later painting and layout.
zuAbout::zuAbout (zuCustomLookAndFeel* lookAndFeelToUse)
    : lf (lookAndFeelToUse), titleTypeface (zu::gui::brand::makeTitleTypeface())
{
    setLookAndFeel (lf);

    setUpLabel (*this, titleLabel, "velmoric v2", zu::gui::brand::titleFont (titleTypeface, 48.0f), juce::Justification::centred, lf->fillColour);
    setUpLabel (*this, versionLabel, "version 2.02", lf->getScaledFont (18.0f), juce::Justification::centred, lf->textColour);
    setUpLabel (*this, descriptionLabel, "Multi-effect audio/instrument processor", lf->getScaledFont (16.0f), juce::Justification::centred, lf->sliderTrackColour);
    setUpLabel (*this, byLabel, "by ", lf->getScaledFont (16.0f), juce::Justification::centredRight, lf->sliderTrackColour);

    zu::gui::brand::setUpMakerLink (makerLink, openLink);
    makerLink.setColour (juce::HyperlinkButton::textColourId, lf->randomizableColour);
    makerLink.setFont (lf->getScaledFont (16.0f), false, juce::Justification::centredLeft);
    addAndMakeVisible (makerLink);

    // The bubble is rendered once and tinted twice, once for each button state.
    const auto chatMask = renderChatLogoMask();
    const struct
    {
        juce::ImageButton& button;
        juce::Image normal, highlighted;
        juce::String tooltip;
    } buttons[] {
        { chatButton, tintByAlpha (chatMask, lf->sliderTrackColour), tintByAlpha (chatMask, lf->randomizableColour), "Join our Discord community" },
        { emailButton, drawEnvelope (lf->sliderTrackColour), drawEnvelope (lf->randomizableColour), "Send us an email" },
        { ircButton, drawHashSign (lf->sliderTrackColour), drawHashSign (lf->randomizableColour), juce::String ("Join us on IRC (") + zu::gui::brand::ircServer + " " + zu::gui::brand::ircChannel + ")" },
    };
    for (const auto& row : buttons)
    {
        // The images rescale with the button and keep their proportions. The last argument, an
        // alpha threshold of 0, makes the whole button area clickable, including the transparent
        // gaps between the strokes of an icon.
        row.button.setImages (false, true, true, row.normal, 1.0f, juce::Colours::transparentBlack, row.highlighted, 1.0f, juce::Colours::transparentBlack, row.highlighted, 1.0f, juce::Colours::transparentBlack, 0.0f);
        row.button.setTooltip (row.tooltip);
        row.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        row.button.addListener (this);
        addAndMakeVisible (row.button);
    }

    setVisible (false);
}

zuAbout::~zuAbout()
{
    for (auto* button : { &chatButton, &emailButton, &ircButton })
        button->removeListener (this);
    setLookAndFeel (nullptr);
}

// Returns a blank transparent image if the resource is absent or can't be parsed. The chat button
// then shows no picture but still reacts to clicks.
juce::Image zuAbout::renderChatLogoMask() const
{
    // Our own speech-bubble shape; only its alpha is used, as a mask for the two colours.
    const auto svg = zu::gui::getEmbeddedResource ("chatBubble.svg");
    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    if (svg.data == nullptr)
        return image;
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (svg.data, static_cast<int> (svg.size))))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
        {
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
    return image;
}

juce::Image zuAbout::tintByAlpha (const juce::Image& mask, juce::Colour colour)
{
    // convertedToFormat hands back the same shared pixels when the mask is already ARGB. Without
    // the duplication below, both tints would write into the mask itself, and the normal and
    // highlighted icons would end up in the same colour.
    auto image = mask.convertedToFormat (juce::Image::ARGB);
    image.duplicateIfShared();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // Each visible pixel takes the new colour but keeps the mask's alpha, which preserves smooth
    // edges: a mask pixel with alpha 128 becomes the colour at alpha 128. Any alpha in the colour
    // argument is replaced.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (const auto alpha = pixels.getPixelColour (x, y).getAlpha(); alpha != 0)
                pixels.setPixelColour (x, y, colour.withAlpha (alpha));
    return image;
}

juce::Image zuAbout::drawEnvelope (juce::Colour colour)
{
    return drawIcon ([colour] (juce::Graphics& g, float n)
                     {
                         // For n = 32 the body is 25.6 wide and 17.92 high, starts at (3.2, 7.04)
                         // and so is centred both ways. The flap runs from the top corners down to
                         // (16, 16.9), just below the middle.
                         const auto w = n - 0.2f * n;
                         const auto h = 0.7f * w;
                         const juce::Rectangle<float> body (0.1f * n, (n - h) / 2.0f, w, h);
                         const auto thickness = 0.06f * n;
                         g.setColour (colour);
                         g.drawRect (body, thickness);
                         juce::Path flap;
                         flap.startNewSubPath (body.getTopLeft());
                         flap.lineTo (body.getX() + w / 2.0f, body.getY() + 0.55f * h);
                         flap.lineTo (body.getTopRight());
                         g.strokePath (flap, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)); });
}

juce::Image zuAbout::drawHashSign (juce::Colour colour)
{
    return drawIcon ([colour] (juce::Graphics& g, float n)
                     {
                         // The two upright strokes lean: for n = 32 the left one goes from x =
                         // 14.08 at the top to 10.24 at the bottom, and the right one runs
                         // parallel 7.68 further on.
                         const auto thickness = 0.07f * n;
                         g.setColour (colour);
                         g.drawLine (0.44f * n, 0.15f * n, 0.32f * n, 0.85f * n, thickness);
                         g.drawLine (0.68f * n, 0.15f * n, 0.56f * n, 0.85f * n, thickness);
                         g.drawLine (0.15f * n, 0.38f * n, 0.85f * n, 0.38f * n, thickness);
                         g.drawLine (0.15f * n, 0.62f * n, 0.85f * n, 0.62f * n, thickness); });
}

void zuAbout::buttonClicked (juce::Button* button)
{
    // Whether the system could open the link is not reported: nothing to tell the user.
    if (! openLink)
        return;
    if (button == &chatButton)
        openLink (juce::URL (zu::gui::brand::chatInviteUrl));
    else if (button == &emailButton)
        openLink (juce::URL (zu::gui::brand::supportMailUrl));
    else if (button == &ircButton)
        openLink (juce::URL (zu::gui::brand::ircUrl()));
}

void zuAbout::paint (juce::Graphics& g)
{
    g.fillAll (lf->backgroundColour);
    g.setColour (lf->outlineColour);
    g.drawRect (getLocalBounds(), 1);
}

// Stacks the text rows from the top and anchors the image buttons to the bottom right corner. If
// scaled() returned its argument unchanged, a 500 x 400 box would put the title at y = 40, the
// version at 100, the description at 145 and the maker row at 170.
void zuAbout::resized()
{
    const auto s = lf->uiScale;
    const auto margin = lf->scaled (40.0f);
    const auto x0 = margin;
    const auto areaWidth = juce::jmax (0, getWidth() - 2 * margin);
    auto y = margin;
    auto left = juce::jmax (0, getHeight() - 2 * margin);
    // Hands out the next row as top and height. A row is cut to the space that remains, so in a
    // box that is too low the later rows shrink to height 0 instead of running past the margin.
    const auto take = [&left, &y] (int wanted)
    {
        const auto height = juce::jmin (left, wanted);
        const auto top = y;
        y += height;
        left -= height;
        return std::pair { top, height };
    };

    const auto linkFont = lf->getScaledFont (16.0f * s);
    titleLabel.setFont (zu::gui::brand::titleFont (titleTypeface, 48.0f * s));
    versionLabel.setFont (lf->getScaledFont (18.0f * s));
    descriptionLabel.setFont (linkFont);
    byLabel.setFont (linkFont);
    makerLink.setFont (linkFont, false, juce::Justification::centred);

    const auto [titleY, titleH] = take (lf->scaled (60.0f));
    titleLabel.setBounds (x0, titleY, areaWidth, titleH);
    const auto [versionY, versionH] = take (lf->scaled (25.0f));
    versionLabel.setBounds (x0, versionY, areaWidth, versionH);
    // The result is dropped on purpose of spacing: this row is just the gap under the version.
    take (lf->scaled (20.0f));
    const auto [descriptionY, descriptionH] = take (lf->scaled (25.0f));
    descriptionLabel.setBounds (x0, descriptionY, areaWidth, descriptionH);

    const auto [rowY, rowH] = take (lf->scaled (25.0f));
    // The label and the link are measured and centred as one unit. With j = 30, k = 100 and an
    // area 420 wide starting at 40, x is (420 - 130) / 2 + 40 = 185.
    const auto j = juce::roundToInt (linkFont.getStringWidthFloat ("by ")) + lf->scaled (10.0f);
    const auto k = juce::roundToInt (linkFont.getStringWidthFloat (makerLink.getButtonText())) + lf->scaled (20.0f);
    const auto x = (areaWidth - k - j) / 2 + x0;
    byLabel.setBounds (x, rowY, j, rowH);
    makerLink.setBounds (x + j, rowY, k, rowH);

    // Placed from right to left with equal gaps. With unscaled numbers in a 500 x 400 box the
    // buttons sit at y = 366, with chat at x = 466, IRC at 430 and e-mail at 394.
    const auto o = lf->scaled (24.0f);
    const auto buttonY = getHeight() - lf->scaled (10.0f) - o;
    const auto p = getWidth() - lf->scaled (10.0f);
    chatButton.setBounds (p - o, buttonY, o, o);
    ircButton.setBounds (p - lf->scaled (12.0f) - 2 * o, buttonY, o, o);
    emailButton.setBounds (p - 3 * o - 2 * lf->scaled (12.0f), buttonY, o, o);
}
