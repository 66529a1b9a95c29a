/*
 * Paints buttons, menus, labels, tooltips, groups and sliders from theme colours and one scale
 * factor, uiScale. applyTheme copies the theme into members and from there into JUCE colour ids;
 * paint methods read one or the other. For sliders, getSliderLayout splits the component into
 * control and text box, knobArcIn turns the control part into a ring, and the draw methods paint
 * both. The default font, dither tile, knob outlines and knob layers are kept between paints and
 * compared with the values they were built from, so a new theme or scale rebuilds them at the next
 * use.
 */
#include "gui/widgets/zuCustomLookAndFeel.h"

#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/SliderTextBoxLabel.h"
#include "gui/widgets/ThemeColours.h"
#include "modulation/ModulatableControl.h"

#include <cmath>

namespace
{
// Ordered-dither thresholds (the 4 x 4 Bayer matrix over 16), row by row.
constexpr float ditherMatrix[4][4] = { { 0.0f, 0.5f, 0.125f, 0.625f },
                                       { 0.75f, 0.25f, 0.875f, 0.375f },
                                       { 0.1875f, 0.6875f, 0.0625f, 0.5625f },
                                       { 0.9375f, 0.4375f, 0.8125f, 0.3125f } };

// A component without the property counts as not randomizable. The Identifier is static because
// building one looks its name up in JUCE's shared string pool, which then happens once instead of
// at each paint.
bool isRandomizable (const juce::Component& c)
{
    static const juce::Identifier randomizable ("randomizable"); // read at every knob paint
    return static_cast<bool> (c.getProperties().getWithDefault (randomizable, false));
}
} // namespace

zuCustomLookAndFeel::zuCustomLookAndFeel()
{
    // The table in setColourIds holds none of the four text box ids set below, so a later
    // applyTheme leaves them transparent and the text drawn by the slider methods is not doubled.
    applyTheme();

    // Slider values and names are drawn by the slider drawing itself, never by the text box.
    for (auto id : { juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxHighlightColourId, juce::Slider::textBoxOutlineColourId })
        setColour (id, juce::Colours::transparentBlack);
}

// Call it again after the theme singleton changes, because the paint methods read the copies made
// here and not the singleton. Nothing in it asks for a repaint, so components show the new colours
// when they are next painted. A new theme colour needs its copy here and, if JUCE code is to see
// it, a row in setColourIds.
void zuCustomLookAndFeel::applyTheme()
{
    const auto& t = zu::gui::ThemeColours::getInstance();
    backgroundColour = t.backgroundColour;
    fillColour = t.fillColour;
    sliderTrackColour = t.sliderTrackColour;
    buttonTrackColour = t.buttonTrackColour;
    randomizableColour = t.randomizableColour;
    textColour = t.textColour;
    outlineColour = t.outlineColour;
    groupTitleBarColour = t.groupTitleBarColour;
    groupTitleBarTextColour = t.groupTitleBarTextColour;
    groupBkgColour = t.groupBkgColour;
    buttonTextColour = t.buttonTextColour;
    lowFillColour = t.lowFillColour;
    highFillColour = t.highFillColour;
    graphLineColour = t.graphLineColour;
    modulationColour = t.modulationColour;
    meterBkgColour = t.meterBkgColour;
    disabledOverlayColour = t.disabledOverlayColour;
    disabledOverlayAlpha = t.disabledOverlayAlpha;
    disabledOverlayDither = t.disabledOverlayDither;
    graphBackgroundColour = t.graphBackgroundColour;
    graphGridColour = t.graphGridColour;
    graphGridAlpha = t.graphGridAlpha;
    visualizerLeftColour = t.visualizerLeftColour;
    visualizerRightColour = t.visualizerRightColour;
    visualizerBackgroundColour = t.visualizerBackgroundColour;
    visualizerOutline = t.visualizerOutline;
    tabBackgroundColour = t.tabBackgroundColour;
    // Has to come last, since the table is filled from the members assigned above; run earlier, it
    // would publish the previous theme's colours.
    setColourIds();
}

// Gives JUCE's own drawing code and the findColour calls below the theme's colours. A colour set
// on a single component wins over these where the paint method asks findColour, as
// drawButtonBackground and drawComboBox do. drawToggleButton and the popup menu methods paint from
// the members, so changing those ids on one component does not alter what they draw.
void zuCustomLookAndFeel::setColourIds()
{
    const std::pair<int, juce::Colour> table[] = {
        { juce::TextButton::buttonColourId, buttonTrackColour },
        { juce::TextButton::buttonOnColourId, fillColour },
        { juce::TextButton::textColourOffId, buttonTextColour },
        { juce::TextButton::textColourOnId, buttonTextColour },
        { juce::ToggleButton::textColourId, textColour },
        { juce::ToggleButton::tickColourId, fillColour },
        { juce::ToggleButton::tickDisabledColourId, buttonTrackColour },
        { juce::Slider::trackColourId, fillColour },
        { juce::Slider::rotarySliderFillColourId, fillColour },
        { juce::Slider::backgroundColourId, sliderTrackColour },
        { juce::Slider::rotarySliderOutlineColourId, sliderTrackColour },
        { juce::ComboBox::backgroundColourId, buttonTrackColour },
        { juce::ComboBox::textColourId, buttonTextColour },
        { juce::ComboBox::arrowColourId, buttonTextColour },
        { juce::ComboBox::outlineColourId, outlineColour },
        { juce::ComboBox::buttonColourId, fillColour },
        { juce::GroupComponent::outlineColourId, outlineColour },
        { juce::GroupComponent::textColourId, textColour },
        { juce::TooltipWindow::backgroundColourId, buttonTrackColour },
        { juce::TooltipWindow::textColourId, buttonTextColour },
        { juce::TooltipWindow::outlineColourId, outlineColour },
        { juce::PopupMenu::backgroundColourId, buttonTrackColour },
        { juce::PopupMenu::textColourId, buttonTextColour },
        { juce::PopupMenu::highlightedTextColourId, buttonTextColour },
        { juce::PopupMenu::headerTextColourId, fillColour },
        { juce::PopupMenu::highlightedBackgroundColourId, fillColour },
    };
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

// Built from the embedded font bytes on first use and then shared by the fonts made in this class,
// so the font data is not parsed again for each size.
juce::Typeface::Ptr zuCustomLookAndFeel::getTypeface()
{
    if (typeface == nullptr)
    {
        const auto font = zu::gui::getEmbeddedResource ("Oxanium_Regular.ttf");
        typeface = juce::Typeface::createSystemTypefaceFor (font.data, font.size);
    }
    return typeface;
}

// Returns a reference to a shared member that is rebuilt when fontSize * uiScale differs from the
// height it was made for. A caller that wants another height must work on a copy, as
// drawSliderText and getButtonTextLayout do. The exact float comparison is enough here, because
// unchanged inputs give the same product.
const juce::Font& zuCustomLookAndFeel::getDefaultFont()
{
    const auto height = fontSize * uiScale;
    if (height != defaultFontHeight)
    {
        defaultFont = juce::Font (getTypeface()).withHeight (height);
        defaultFontHeight = height;
    }
    return defaultFont;
}

// The height is used as it is and not multiplied by uiScale; callers do that first, as the alert
// window fonts do with 18.0f * uiScale. A request for exactly fontSize is served from baseFont,
// which is built once and not rebuilt, so it relies on fontSize staying the same.
juce::Font zuCustomLookAndFeel::getScaledFont (float height)
{
    if (height == fontSize)
    {
        if (! baseFontBuilt)
        {
            baseFont = juce::Font (getTypeface()).withHeight (fontSize);
            baseFontBuilt = true;
        }
        return baseFont;
    }
    return juce::Font (getTypeface()).withHeight (height);
}

// Leaves a margin at the left and top, the strip in which drawRandomizableMark paints. The margin
// is kept for controls without the mark too, so marked and unmarked ones line up. Where scaled
// (4.0f) is 4, a 100 x 30 control gets a body of 96 x 26 at 4, 4.
juce::Rectangle<int> zuCustomLookAndFeel::getBody (juce::Rectangle<int> bounds) const
{
    const auto inset = scaled (4.0f);
    return bounds.withTrimmedLeft (inset).withTrimmedTop (inset);
}

// Draws an L along the top and left edges. It expects the control's full bounds and not the result
// of getBody, otherwise the mark would land on the body. The thickness is held at 1 or more so the
// mark does not fade out at small scales.
void zuCustomLookAndFeel::drawRandomizableMark (juce::Graphics& g, juce::Rectangle<float> outer) const
{
    const auto t = juce::jmax (1.0f, markThickness * uiScale);
    g.setColour (randomizableColour);
    g.fillRect (outer.withHeight (t));
    g.fillRect (outer.withWidth (t));
}

// Covers the panel below its title bar and inside its outline, so both stay readable while the
// panel is disabled. Rounding up keeps the overlay off pixels the outline covers in part. With o =
// 2 and top = 20, a 200 x 100 panel at 10, 10 gives 12, 30 and 196 x 78. A panel too small for
// both borders gives an empty area, which drawDisabledOverlay skips.
juce::Rectangle<int> zuCustomLookAndFeel::getDisabledOverlayArea (juce::Rectangle<int> panel) const
{
    const auto o = static_cast<int> (std::ceil (juce::jmax (1.0f, outlineThickness * uiScale)));
    const auto top = static_cast<int> (std::ceil (titleBarHeight * uiScale));
    return { panel.getX() + o, panel.getY() + top, juce::jmax (0, panel.getWidth() - 2 * o), juce::jmax (0, panel.getHeight() - o - top) };
}

// Expresses the overlay's alpha as a share of opaque pixels instead of blending. A pixel is set
// where the alpha exceeds its threshold: at 0.5 that holds for 8 of the 16 cells, at 0 for none
// and at 1 for all of them. The tile is rebuilt when the colour or the alpha differs from the last
// build.
const juce::Image& zuCustomLookAndFeel::getDitherImage()
{
    if (ditherImage.isNull() || ditherColour != disabledOverlayColour
        || ditherAlpha != disabledOverlayAlpha)
    {
        // The last argument clears the image, so cells skipped by the loop stay fully transparent.
        ditherImage = juce::Image (juce::Image::ARGB, 4, 4, true);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                if (disabledOverlayAlpha > ditherMatrix[row][column])
                    ditherImage.setPixelAt (column, row, disabledOverlayColour.withAlpha (1.0f));
        // Record what the tile was built from; without these two lines it would be built again at
        // each paint.
        ditherColour = disabledOverlayColour;
        ditherAlpha = disabledOverlayAlpha;
    }
    return ditherImage;
}

void zuCustomLookAndFeel::drawDisabledOverlay (juce::Graphics& g, juce::Rectangle<int> panelBounds)
{
    const auto area = getDisabledOverlayArea (panelBounds);
    if (area.isEmpty())
        return;

    if (! disabledOverlayDither)
    {
        g.setColour (disabledOverlayColour.withAlpha (disabledOverlayAlpha));
        g.fillRect (area);
        return;
    }

    // The tiled fill would otherwise stay set on the caller's Graphics after this method returns.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    // Tiles are anchored to the area's corner and not to the clip, so a partial repaint continues
    // the pattern already on screen without a seam. The opacity stays at 1 because the tile itself
    // carries the strength.
    g.setTiledImageFill (getDitherImage(), area.getX(), area.getY(), 1.0f);
    g.fillRect (area);
}

// A pressed or toggled button takes its on colour from the button and ignores the background
// passed in. The hover highlight applies to the remaining case, so a toggled button looks the same
// with the mouse over it.
void zuCustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool isMouseOverButton, bool isButtonDown)
{
    auto colour = background;
    if (isButtonDown || button.getToggleState())
        colour = button.findColour (juce::TextButton::buttonOnColourId);
    else if (isMouseOverButton)
        colour = colour.brighter (0.1f);

    g.setColour (colour);
    g.fillRect (getBody (button.getLocalBounds()));
    if (isRandomizable (button))
        drawRandomizableMark (g, button.getLocalBounds().toFloat());
}

// Returns the text area together with the font to use, so measuring and drawing cannot disagree.
// For a 100 x 30 button with a font height of 15 and scaled leaving sizes unchanged, yIndent is 4,
// corner 15 and both side indents 9, which gives an area of 78 x 18 at 13, 8. A side joined to
// another button uses a quarter of corner instead of half, so its indent is no larger and often
// smaller.
zuCustomLookAndFeel::ButtonTextLayout zuCustomLookAndFeel::getButtonTextLayout (const juce::TextButton& button)
{
    ButtonTextLayout layout { {}, getDefaultFont() };
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = juce::jmin (scaled (4.0f), button.proportionOfHeight (0.3f));
    const auto corner = juce::jmin (width, height) / 2;
    const auto fontPart = juce::roundToInt (layout.font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontPart, scaled (2.0f) + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontPart, scaled (2.0f) + corner / (button.isConnectedOnRight() ? 4 : 2));
    layout.area = { leftIndent + scaled (4.0f), yIndent + scaled (4.0f), width - leftIndent - rightIndent - scaled (4.0f), height - 2 * yIndent - scaled (4.0f) };

    // On narrow buttons ("x2", "/2", "x") the corner indents leave less room than one word takes,
    // and the label would show only dots: give it the body's width, and a smaller font if needed.
    auto widestWord = 0.0f;
    // The widest word decides, not the whole text, because drawButtonText allows two lines: text
    // can wrap between words, but a single word has to fit in one line.
    for (const auto& word : juce::StringArray::fromTokens (button.getButtonText(), true))
        widestWord = juce::jmax (widestWord, layout.font.getStringWidthFloat (word));
    if (widestWord <= (float) layout.area.getWidth())
        return layout;

    const auto bodyLeft = scaled (4.0f);
    // The area now spans the body less 1 px at each side. On a 24 x 24 button, still with the font
    // at 15, the width was 4 and becomes 18, from 5 to 23. A word 20 wide still does not fit, so
    // the font shrinks to 15 * 18 / 20 = 13.5. The width check below keeps a button with no room
    // at all from asking for a zero or negative height.
    layout.area.setLeft (bodyLeft + 1);
    layout.area.setRight (width - 1);
    if (widestWord > (float) layout.area.getWidth() && layout.area.getWidth() > 0)
        layout.font = layout.font.withHeight (layout.font.getHeight() * (float) layout.area.getWidth() / widestWord);
    return layout;
}

void zuCustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto layout = getButtonTextLayout (button);
    g.setFont (layout.font);
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // On a very narrow button the computed width can reach zero or less, and then the label is
    // left out.
    if (layout.area.getWidth() > 0)
        g.drawFittedText (button.getButtonText(), layout.area, juce::Justification::centred, 2);
}

void zuCustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto side = button.getHeight();
    // Zero when the button is at least as wide as tall, which puts the box at the left. On a
    // narrower button it goes negative and centres the box, so both sides are cut equally: 20 wide
    // and 30 high gives -5.
    const auto boxX = juce::jmin (0, (button.getWidth() - side) / 2);
    const juce::Rectangle<int> box (boxX, 0, side, side);
    const auto body = getBody (box);

    g.setColour (buttonTrackColour);
    g.fillRect (body);
    if (isRandomizable (button))
        drawRandomizableMark (g, box.toFloat());
    if (button.getToggleState())
    {
        g.setColour (fillColour);
        g.fillRect (body.reduced (scaled (4.0f)));
    }

    // Text starts to the right of the square box. A button no wider than its height has nothing
    // left for text, so textWidth is negative and the method ends after the box.
    const auto textX = side + scaled (5.0f);
    const auto textWidth = button.getWidth() - scaled (2.0f) - textX;
    if (textWidth <= 0)
        return;

    g.setColour (textColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (getDefaultFont());
    g.drawFittedText (button.getButtonText(), textX, scaled (4.0f), textWidth, button.getHeight() - scaled (4.0f), juce::Justification::centredLeft, 10);
}

void zuCustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    g.fillAll (buttonTrackColour);
    g.setColour (outlineColour);
    g.drawRect (window.getLocalBounds(), juce::jmax (1, scaled (2.0f)));
    g.setColour (buttonTextColour);
    // A TextLayout carries a colour in each run, and draw uses those instead of the Graphics
    // colour, so the runs are recoloured first. This changes the caller's layout in place.
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (auto* run : layout.getLine (i).runs)
            run->colour = buttonTextColour;
    layout.draw (g, textArea.toFloat());
}

int zuCustomLookAndFeel::getAlertWindowButtonHeight() { return scaled (26.0f); }
juce::Font zuCustomLookAndFeel::getAlertWindowTitleFont() { return getScaledFont (18.0f * uiScale); }
juce::Font zuCustomLookAndFeel::getAlertWindowMessageFont() { return getScaledFont (14.0f * uiScale); }
juce::Font zuCustomLookAndFeel::getAlertWindowFont() { return getScaledFont (14.0f * uiScale); }

void zuCustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (buttonTrackColour);
    g.setColour (outlineColour);
    g.drawRect (0, 0, width, height, 1);
}

// Passes on to the version without options, so both JUCE hooks paint the same background; the
// options have no effect.
void zuCustomLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    drawPopupMenuBackground (g, width, height);
}

// Paints one menu row: separator, or highlight, icon, submenu arrow and text in that order. Space
// is cut off r step by step, icon at the left and arrow at the right, and the text gets what
// remains. The tick state and the shortcut text are accepted because the hook passes them, but
// they are not drawn.
void zuCustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool, bool hasSubMenu, const juce::String& text, const juce::String&, const juce::Drawable* icon, const juce::Colour* itemTextColour)
{
    if (isSeparator)
    {
        g.setColour (sliderTrackColour.withAlpha (0.3f));
        g.fillRect (area.getX() + 5, area.getCentreY(), area.getWidth() - 10, 1);
        return;
    }

    auto colour = itemTextColour != nullptr ? *itemTextColour : buttonTextColour;
    // An inactive row gets no highlight. On an active one the highlight also replaces the item's
    // own text colour, since that colour was not chosen to be read on fillColour.
    if (isHighlighted && isActive)
    {
        g.setColour (fillColour);
        g.fillRect (area.getX() + 1, area.getY(), area.getWidth() - 2, area.getHeight());
        colour = buttonTextColour;
    }
    colour = colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f);

    auto r = area.reduced (1);
    // The icon gets a square as high as the row. For a 200 x 22 row, r is 198 x 20, the icon is
    // drawn 16 x 16 with 2 px around it, and the text starts 20 px in. Rows without an icon indent
    // by 7 px, so their text does not line up with that of rows that have one.
    const auto square = juce::jmin (r.getWidth(), r.getHeight());
    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<int> (r.getX() + 2, r.getY() + 2, square - 4, r.getHeight() - 4).toFloat(), juce::RectanglePlacement::centred, 1.0f);
        r.removeFromLeft (square);
    }
    else
    {
        r.removeFromLeft (juce::jmin (r.getWidth(), 6) + 1);
    }

    const auto& font = getDefaultFont();
    if (hasSubMenu)
    {
        // The arrow scales with the font: at height 15 it is 9 high and 5.4 wide. Its space is
        // removed from r before the text is drawn, so long text shrinks instead of running under
        // it.
        const auto a = 0.6f * font.getHeight();
        const auto arrowArea = r.removeFromRight (juce::roundToInt (a)).toFloat();
        const auto w = 0.6f * a;
        const auto x = arrowArea.getCentreX() - w * 0.5f;
        const auto y = arrowArea.getCentreY() - a * 0.5f;
        juce::Path arrow;
        arrow.addTriangle (x, y, x + w, y + a * 0.5f, x, y + a);
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
        g.fillPath (arrow);
    }

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, r.withTrimmedRight (3), juce::Justification::centredLeft, 1);
}

juce::Font zuCustomLookAndFeel::getPopupMenuFont() { return getDefaultFont(); }

// Sizes a row before the menu opens, with the same font drawPopupMenuItem uses. For a combo box
// the standard height is the label height set in getOptionsForComboBoxPopupMenu; zero or less
// means that none was given, and the font decides.
void zuCustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = scaled (50.0f);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : scaled (10.0f);
        return;
    }
    const auto& font = getDefaultFont();
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    // One row height of room goes on each side for the icon, the arrow and the indents: text 80
    // wide at height 24 gives 128.
    idealWidth = font.getStringWidth (text) + 2 * juce::jmax (0, standardMenuItemHeight);
}

void zuCustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const juce::Rectangle<int> bounds (0, 0, width, height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (getBody (bounds));
    if (isRandomizable (box))
        drawRandomizableMark (g, bounds.toFloat());

    // Centres the arrow on the body and not on the whole box, hence the inset added at the top and
    // taken off the height. With buttonY 0, buttonH 30 and an inset of 4, c is 4 + 13 = 17; the
    // ends of the open V sit at 15 and its tip at 20.
    const auto c = static_cast<float> (buttonY + scaled (4.0f)) + static_cast<float> (buttonH - scaled (4.0f)) / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (static_cast<float> (buttonX + scaled (8.0f)), c - static_cast<float> (scaled (2.0f)));
    arrow.lineTo (static_cast<float> (buttonX) + static_cast<float> (buttonW) / 2.0f, c + static_cast<float> (scaled (3.0f)));
    arrow.lineTo (static_cast<float> (buttonX + buttonW - scaled (8.0f)), c - static_cast<float> (scaled (2.0f)));
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (juce::jmax (1.0f, 2.0f * uiScale)));
}

juce::Font zuCustomLookAndFeel::getComboBoxFont (juce::ComboBox&) { return getDefaultFont(); }

// The combo box takes ownership of the returned label. Colours are copied into it here, so
// applyTheme alone does not reach a label that already exists. Its background is transparent
// because drawComboBox has painted the body beneath it.
juce::Label* zuCustomLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = new juce::Label();
    label->setJustificationType (juce::Justification::centred);
    label->setEditable (false);
    label->setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // Top and left borders move the text into the body, which starts lower and further right than
    // the label; without them it would sit too high beside the arrow.
    label->setBorderSize ({ scaled (4.0f), scaled (8.0f), 0, 0 });
    return label;
}

// Also decides where the arrow goes, since JUCE takes the button area passed to drawComboBox from
// the label's right edge. For a box 100 wide at scale 1 the label ends at 71 and the button gets
// the last 29. The font is set here as well, so a label picks up a new uiScale when the box is
// laid out again.
void zuCustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - scaled (30.0f), box.getHeight() - 2);
    label.setFont (getDefaultFont());
}

juce::PopupMenu::Options zuCustomLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Rows take the label's height and the menu is at least as wide as the box, so the list looks
    // like an extension of it. The selected item is scrolled into view and preselected; with
    // nothing selected the id is 0, which names no item.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

void zuCustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The presence of the property selects this drawing, not its value. A label carrying it as
    // false is still drawn with the inset body and simply lacks the mark; labels without it keep
    // the stock JUCE look.
    if (! label.getProperties().contains ("randomizable"))
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto body = getBody (label.getLocalBounds());
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRect (body);
    if (isRandomizable (label))
        drawRandomizableMark (g, label.getLocalBounds().toFloat());

    const auto outline = label.findColour (juce::Label::outlineColourId);
    if (! outline.isTransparent())
    {
        g.setColour (outline);
        g.drawRect (body.toFloat(), juce::jmax (1.0f, outlineThickness * uiScale));
    }

    // While the label is edited its text editor shows the text, so drawing it here as well would
    // let the old text appear behind the new.
    if (label.isBeingEdited())
        return;

    const auto& font = getDefaultFont();
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    // As many whole lines as fit, but at least one so that a low label still shows text: a body 40
    // high with a font of 15 gives 2.
    const auto lines = juce::jmax (1, static_cast<int> (std::floor (static_cast<float> (body.getHeight()) / font.getHeight())));
    g.drawFittedText (label.getText(), body.reduced (scaled (4.0f), 0), label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

void zuCustomLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    auto colour = isMouseDragging ? fillColour : sliderTrackColour;
    if (isMouseOver && ! isMouseDragging)
        colour = colour.brighter (0.3f);
    g.setColour (colour);

    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);
    // Line width and spacing both derive from d, so the grip keeps its proportions. In a 20 x 20
    // corner d is 1.4 and the two diagonals cut the edges 3.5 and 7.7 from the corner; on tiny
    // resizers d stays at 1.
    const auto d = juce::jmax (1.0f, 0.07f * juce::jmin (fw, fh));
    for (int i = 0; i < 2; ++i)
    {
        const auto offset = 2.5f * d + 3.0f * d * static_cast<float> (i);
        g.drawLine (fw - offset, fh, fw, fh - offset, d);
    }
}

// Works from its arguments alone, with no look at the screen or uiScale. The tip goes below the
// pointer and is then pushed back inside userArea. With the pointer at 990, 790, a 120 x 30 tip,
// scale 1 and an area of 1000 x 800 at the origin, it starts at 990, 810 and ends at 880, 770.
juce::Rectangle<int> zuCustomLookAndFeel::placeTooltip (juce::Point<int> mouse, juce::Point<int> size, juce::Rectangle<int> userArea, float scale)
{
    const juce::Rectangle<int> bounds (mouse.x, mouse.y + static_cast<int> (20.0f * scale), size.x, size.y);
    return bounds.constrainedWithin (userArea);
}

juce::Rectangle<int> zuCustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto& font = getDefaultFont();
    juce::StringArray lines;
    lines.addLines (tipText);
    int widest = 0;
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidth (line));

    const auto numLines = juce::jmax (1, lines.size());
    // Room for the text plus the margins drawTooltip takes off again, 10 at each side and 8 above
    // and below, so the two sets of numbers have to change together. Two lines in a font of height
    // 15, the wider 80 long, give 100 x 46 at scale 1.
    const juce::Point<int> size (widest + scaled (20.0f),
                                 scaled (16.0f) + juce::roundToInt (static_cast<float> (numLines) * font.getHeight()));

    // The area of the display under the pointer is preferred, so the tip stays on that screen and
    // clear of its task bar; parentArea serves when no display is found.
    auto userArea = parentArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPos))
        userArea = display->userArea;
    return placeTooltip (screenPos, size, userArea, uiScale);
}

void zuCustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds (width, height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (bounds, 1);

    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (getDefaultFont());
    // Text with line breaks is aligned left so its lines share an edge, while a single line is
    // centred.
    const auto oneLine = ! text.containsAnyOf ("\r\n");
    g.drawFittedText (text, bounds.reduced (scaled (10.0f), scaled (8.0f)), oneLine ? juce::Justification::centred : juce::Justification::centredLeft, 10);
}

// Two looks share this hook, chosen by the group's component name and not by its text: a name
// containing "minimal" gives a thin frame with the text set into its top line, and other names
// give a filled panel with a title bar. The justification passed in is ignored by both.
void zuCustomLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int w, int h, const juce::String& text, const juce::Justification&, juce::GroupComponent& group)
{
    const auto t = juce::jmax (1.0f, outlineThickness * uiScale);
    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);

    if (group.getName().contains ("minimal"))
    {
        // Half of the 15 high text strip used below, so the frame's top line meets the text at
        // mid-height.
        const auto top = 7.5f * uiScale;
        const auto& font = getDefaultFont();
        juce::Path frame;
        if (text.isEmpty())
        {
            frame.addRectangle (0.0f, top, fw, fh - top);
        }
        else
        {
            // The gap holds the text with some air and ends 18 before the right edge. With a width
            // of 200 and text 40 wide it is 56 wide and runs from 126 to 182. The path starts at
            // its left end, goes round by the left, bottom and right sides and stops at its right
            // end, so no line crosses the text.
            const auto gapWidth = static_cast<float> (font.getStringWidth (text) + scaled (16.0f));
            const auto gapEnd = fw - static_cast<float> (scaled (18.0f));
            const auto gapStart = gapEnd - gapWidth;
            frame.startNewSubPath (gapStart, top);
            frame.lineTo (0.0f, top);
            frame.lineTo (0.0f, fh);
            frame.lineTo (fw, fh);
            frame.lineTo (fw, top);
            frame.lineTo (gapEnd, top);

            g.setColour (group.findColour (juce::GroupComponent::textColourId));
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (gapStart, 0.0f, gapWidth, 15.0f * uiScale), juce::Justification::centred, false);
        }
        g.setColour (outlineColour);
        g.strokePath (frame, juce::PathStrokeType (t));
        return;
    }

    const auto band = static_cast<float> (scaled (titleBarHeight));
    g.setColour (groupBkgColour);
    g.fillRect (0, 0, w, h);
    g.setColour (groupTitleBarColour);
    g.fillRect (0.0f, 0.0f, fw, band);
    g.setColour (outlineColour);
    // A repaint inside the panel (a knob) leaves the outline as it is, and JUCE would still build
    // an edge table of the whole panel to clip it.
    if (! juce::Rectangle<float> (fw, fh).reduced (t).contains (g.getClipBounds().toFloat()))
        g.drawRect (juce::Rectangle<float> (fw, fh), t);
    // The line beneath the title lies within the band and starts on a whole pixel: band 20 and t
    // 1.5 put it at 18. It is drawn even when the outline is skipped.
    g.fillRect (0.0f, std::floor (band - t), fw, t);

    g.setColour (groupTitleBarTextColour);
    g.setFont (getDefaultFont());
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, fw, band).reduced (static_cast<float> (scaled (8.0f)), 0.0f), juce::Justification::centredRight, true);
}

// Paints a title band and a body behind the callout's first child, at that child's bounds. What is
// drawn here shows where the content leaves itself unpainted. The path and the cached image passed
// in are not used, so neither JUCE's arrow nor its shadow appears.
void zuCustomLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path&, juce::Image&)
{
    auto* content = box.getChildComponent (0);
    if (content == nullptr)
        return;

    const auto r = content->getBounds();
    const auto band = scaled (30.0f);
    // The content chooses its own body colour through this property; without it the body matches a
    // group panel.
    const auto useBackground = static_cast<bool> (content->getProperties().getWithDefault ("useBackgroundColour", false));

    g.setColour (groupTitleBarColour);
    g.fillRect (r.getX(), r.getY(), r.getWidth(), band);
    g.setColour (useBackground ? backgroundColour : groupBkgColour);
    g.fillRect (r.getX(), r.getY() + band, r.getWidth(), r.getHeight() - band);
    g.setColour (outlineColour);
    g.fillRect (r.getX(), r.getY() + band, r.getWidth(), 1);
    g.drawRect (r.toFloat(), juce::jmax (1.0f, outlineThickness * uiScale));
}

namespace
{
constexpr float arcStart = zuCustomLookAndFeel::knobArcStart;
constexpr float arcEnd = zuCustomLookAndFeel::knobArcEnd;

// The true arguments include child components, so resting on the text box label counts as being
// over the slider. Without that the value would flip back to the name as the mouse reaches the
// text.
bool showsValue (const juce::Slider& slider)
{
    return slider.isMouseOverOrDragging (true) || slider.isMouseButtonDown (true);
}
} // namespace

// JUCE positions the slider's parts with this, and the draw methods call it again to find the text
// box, so text and label coincide. Results are in the slider's own coordinates. The clamped helper
// turns negative sizes into zero when a slider is smaller than its text box and gap. NoTextBox
// returns early with the whole area; it appears again in the switches below just to cover the
// enum.
juce::Slider::SliderLayout zuCustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto width = slider.getWidth();
    const auto height = slider.getHeight();
    // A text box wider or taller than the slider would stick out of it, clipped, once scaled down.
    const auto bw = juce::jlimit (0, juce::jmax (0, width), slider.getTextBoxWidth());
    const auto bh = juce::jlimit (0, juce::jmax (0, height), slider.getTextBoxHeight());
    const auto gap = scaled (4.0f);
    const auto clamped = [] (int x, int y, int w, int h)
    { return juce::Rectangle<int> (x, y, juce::jmax (0, w), juce::jmax (0, h)); };

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = clamped (0, 0, width, height);
    const auto position = slider.getTextBoxPosition();
    if (position == juce::Slider::NoTextBox)
        return layout;

    if (slider.isRotary())
    {
        // Knobs use a fixed strip height and not the slider's own text box height. A left text box
        // is treated like one below. At scale 1, an 80 x 100 knob with its text below gets an 80 x
        // 80 control area and an 80 x 20 strip at y = 80.
        const auto th = scaled (20.0f);
        switch (position)
        {
            case juce::Slider::TextBoxAbove:
                layout.textBoxBounds = clamped (0, 0, width, th);
                layout.sliderBounds = clamped (0, th, width, height - th);
                break;
            case juce::Slider::TextBoxRight:
                layout.textBoxBounds = clamped (width - bw, (height - th) / 2, bw, th);
                layout.sliderBounds = clamped (0, 0, width - bw, height);
                break;
            case juce::Slider::TextBoxBelow:
            case juce::Slider::TextBoxLeft:
            case juce::Slider::NoTextBox:
                layout.textBoxBounds = clamped (0, height - th, width, th);
                layout.sliderBounds = clamped (0, 0, width, height - th);
                break;
        }
        return layout;
    }

    // Horizontal sliders keep the gap between track and text when the text is at a side: 200 wide
    // with a 60 wide box at the left and a gap of 4 leaves a track from 64, 136 long. Text above
    // or below follows without a gap.
    if (slider.isHorizontal())
    {
        switch (position)
        {
            case juce::Slider::TextBoxLeft:
                layout.textBoxBounds = clamped (0, 0, bw, height);
                layout.sliderBounds = clamped (bw + gap, 0, width - bw - gap, height);
                break;
            case juce::Slider::TextBoxRight:
                layout.textBoxBounds = clamped (width - bw, 0, bw, height);
                layout.sliderBounds = clamped (0, 0, width - bw - gap, height);
                break;
            case juce::Slider::TextBoxAbove:
                layout.textBoxBounds = clamped ((width - bw) / 2, 0, bw, bh);
                layout.sliderBounds = clamped (0, bh, width, height - bh);
                break;
            case juce::Slider::TextBoxBelow:
            case juce::Slider::NoTextBox:
                layout.textBoxBounds = clamped ((width - bw) / 2, height - bh, bw, bh);
                layout.sliderBounds = clamped (0, 0, width, height - bh);
                break;
        }
        return layout;
    }

    // The reverse holds for vertical sliders: the gap separates text above or below the track, and
    // text at a side adjoins it directly.
    switch (position)
    {
        case juce::Slider::TextBoxAbove:
            layout.textBoxBounds = clamped ((width - bw) / 2, 0, bw, bh);
            layout.sliderBounds = clamped (0, bh + gap, width, height - bh - gap);
            break;
        case juce::Slider::TextBoxBelow:
            layout.textBoxBounds = clamped ((width - bw) / 2, height - bh, bw, bh);
            layout.sliderBounds = clamped (0, 0, width, height - bh - gap);
            break;
        case juce::Slider::TextBoxLeft:
            layout.textBoxBounds = clamped (0, (height - bh) / 2, bw, bh);
            layout.sliderBounds = clamped (bw, 0, width - bw, height);
            break;
        case juce::Slider::TextBoxRight:
        case juce::Slider::NoTextBox:
            layout.textBoxBounds = clamped (width - bw, (height - bh) / 2, bw, bh);
            layout.sliderBounds = clamped (0, 0, width - bw, height);
            break;
    }
    return layout;
}

// Stroking an arc is costly, so the finished outline is kept for each combination of size and
// style. It is built around 0, 0 and moved into place by the caller, which lets knobs of equal
// size share one entry. pixelScale belongs to the key because it sets how finely the curve is
// broken into lines. The returned reference is valid until a later call clears the store, so use
// it at once.
const juce::Path& zuCustomLookAndFeel::getFullKnobArc (float radius, float thickness, float pixelScale)
{
    // Sizes change only with the scale; drop the old ones rather than keep every size ever drawn.
    constexpr size_t maximumSizes = 64;
    const KnobArcKey key { radius, thickness, pixelScale, (int) strokeJointStyle, (int) strokeEndCapStyle };
    auto found = fullKnobArcs.find (key);
    if (found != fullKnobArcs.end())
        return found->second;
    if (fullKnobArcs.size() >= maximumSizes)
        fullKnobArcs.clear();

    juce::Path arc, stroked;
    arc.addCentredArc (0.0f, 0.0f, radius, radius, 0.0f, arcStart, arcEnd, true);
    juce::PathStrokeType (thickness, strokeJointStyle, strokeEndCapStyle).createStrokedPath (stroked, arc, {}, pixelScale);
    return fullKnobArcs.emplace (key, std::move (stroked)).first->second;
}

// Fits the ring into the control area. The text box height is added back to H, so the text strip
// does not make the knob smaller. An area of 80 x 80 with a 20 high text box at scale 1 gives W =
// 60, H = 80, radius 30 and L = 8. The returned radius runs along the middle of the stroke, here
// 26, so the stroke's outer edge lies at 30. Without room radius and L become 0, and
// drawRotarySlider leaves out the ring.
zuCustomLookAndFeel::KnobArc zuCustomLookAndFeel::knobArcIn (juce::Rectangle<int> bounds, float textBoxHeight) const
{
    const auto W = juce::jmax (0.0f, static_cast<float> (bounds.getWidth()) - static_cast<float> (scaled (20.0f)));
    const auto H = juce::jmax (0.0f, static_cast<float> (bounds.getHeight()) + textBoxHeight - static_cast<float> (scaled (20.0f)));
    const auto radius = juce::jmin (W, H) / 2.0f;
    const auto L = juce::jmin (radius / 2.0f, 8.0f * uiScale);
    const auto cx = static_cast<float> (bounds.getX() + scaled (10.0f)) + W / 2.0f;
    const auto cy = static_cast<float> (bounds.getY() + scaled (10.0f)) + H / 2.0f - static_cast<float> (scaled (knobCentreOffset));
    return { { cx, cy }, radius - L / 2.0f, L };
}

// Gives the ring's geometry without painting, from the same two steps drawRotarySlider uses, so
// whatever is placed by it matches the drawn knob.
zuCustomLookAndFeel::KnobArc zuCustomLookAndFeel::getKnobArc (juce::Slider& slider)
{
    const auto layout = getSliderLayout (slider);
    return knobArcIn (layout.sliderBounds, static_cast<float> (layout.textBoxBounds.getHeight()));
}

// Draws track, value arc, mark, modulation arc and text, from bottom to top. The start and end
// angles JUCE passes are ignored in favour of arcStart and arcEnd, the angles getFullKnobArc
// builds its outlines with. sliderPos runs from 0 to 1 and is mapped onto that sweep.
void zuCustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float, juce::Slider& slider)
{
    const auto layout = getSliderLayout (slider);
    const auto s = uiScale;
    const auto knob = knobArcIn ({ x, y, width, height }, static_cast<float> (layout.textBoxBounds.getHeight()));
    const auto L = knob.thickness;
    const auto R = knob.radius;
    const auto cx = knob.centre.x;
    const auto cy = knob.centre.y;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto valueAngle = arcStart + (arcEnd - arcStart) * sliderPos;
    const auto& props = slider.getProperties();
    const auto modulated = static_cast<bool> (props.getWithDefault (zu::modulation::ModulatableControl::hasModulationProperty, false));
    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto randomizable = isRandomizable (slider);
    // At the minimum the arc has no length, and a disabled knob shows just its track.
    const auto valueArcShown = slider.isEnabled() && valueAngle > arcStart;

    // A modulated knob repaints only the piece of its ring the modulation moved across: layers that
    // miss the clip are left out, since JUCE would still build and clip each one's outline.
    const auto strokeArc = [&] (juce::Graphics& target, float radiusOfArc, float from, float to, juce::Colour colour, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radiusOfArc, radiusOfArc, 0.0f, from, to, true);
        if (! target.clipRegionIntersects (arc.getBounds().expanded (thickness).getSmallestIntegerContainer()))
            return;
        target.setColour (colour);
        target.strokePath (arc, juce::PathStrokeType (thickness, strokeJointStyle, strokeEndCapStyle));
    };

    const auto fillFullArc = [&] (juce::Graphics& target, float radiusOfArc, juce::Colour colour, float thickness)
    {
        target.setColour (colour);
        target.fillPath (getFullKnobArc (radiusOfArc, thickness, pixelScale), juce::AffineTransform::translation (cx, cy));
    };

    // These layers do not depend on the modulation amount, which is what makes them worth keeping
    // as an image. The value arc is a little wider than the track and so covers it completely.
    // Whatever this lambda reads must also be in the key below, or a change to it would leave an
    // old picture on screen.
    const auto drawLayersBeneathModulation = [&] (juce::Graphics& target)
    {
        fillFullArc (target, R, outline, 0.9f * L);
        if (valueArcShown)
            strokeArc (target, R, arcStart, valueAngle, fill, L);
        if (randomizable)
            fillFullArc (target, R + L, randomizableColour, juce::jmax (1.0f, markThickness * s));
    };

    if (R > 0.0f)
    {
        // The mark is the outermost layer, centred on R + L, so R + L plus its full thickness
        // encloses it; the extra 2 leaves room for soft edges.
        const auto outer = R + L + juce::jmax (1.0f, markThickness * s) + 2.0f;
        const juce::Rectangle<float> ring (cx - outer, cy - outer, 2.0f * outer, 2.0f * outer);
        if (g.clipRegionIntersects (ring.getSmallestIntegerContainer()))
        {
            // Only modulated knobs repaint often enough to gain from an image. At a whole-number
            // scale, whole component coordinates fall on whole device pixels and the image is
            // copied unchanged; at 1.5 they can fall between two pixels and the copy would blur,
            // so the layers are drawn directly.
            if (modulated && cacheKnobLayers && pixelScale == std::round (pixelScale))
            {
                // The lookup adds an empty entry for a new slider. That entry's slider pointer is
                // still null, which is why the sweep below passes over this address: erasing it
                // would leave the layers reference dangling.
                auto& layers = knobLayers[&slider];
                const KnobLayers::Key key { cx, cy, R, L, pixelScale, valueArcShown ? valueAngle : -1.0f, randomizable ? 1.0 : 0.0, (double) outline.getARGB(), (double) fill.getARGB(), (double) randomizableColour.getARGB(), (double) strokeJointStyle, (double) strokeEndCapStyle, markThickness * s };
                if (layers.slider.getComponent() != &slider || layers.key != key || ! layers.image.isValid())
                {
                    // A slider at the address of a deleted one starts afresh; dead entries go now and then.
                    if (knobLayers.size() > 64)
                        for (auto it = knobLayers.begin(); it != knobLayers.end();)
                            it = it->second.slider == nullptr && it->first != &slider ? knobLayers.erase (it) : std::next (it);
                    layers.slider = &slider;
                    layers.key = key;
                    // Whole device pixels around the ring. At pixelScale 2, a ring from 10.3 to
                    // 60.3 becomes 20.6 to 120.6 and then 20 to 121, an image 101 wide.
                    layers.device = (ring * pixelScale).getSmallestIntegerContainer();
                    layers.image = juce::Image (juce::Image::ARGB, layers.device.getWidth(), layers.device.getHeight(), true, juce::SoftwareImageType());
                    juce::Graphics layerGraphics (layers.image);
                    // Maps component coordinates to image pixels: with the image starting at
                    // device pixel 20 and a scale of 2, x = 15 goes to 30 - 20 = 10. The transform
                    // used when the image is drawn reverses this, (10 + 20) / 2 = 15.
                    layerGraphics.addTransform (juce::AffineTransform::scale (pixelScale).translated ((float) -layers.device.getX(), (float) -layers.device.getY()));
                    drawLayersBeneathModulation (layerGraphics);
                }
                g.drawImageTransformed (layers.image, juce::AffineTransform::translation ((float) layers.device.getX(), (float) layers.device.getY()).scaled (1.0f / pixelScale));
            }
            else
            {
                drawLayersBeneathModulation (g);
            }
        }

        if (modulated)
        {
            const auto norm = static_cast<float> (static_cast<double> (props.getWithDefault (zu::modulation::ModulatableControl::modulatedNormProperty, 0.0)));
            const auto m = arcStart + (arcEnd - arcStart) * norm;
            // The arc spans the stretch between value and modulated position, whichever is larger,
            // and is held within the sweep. Value 0.5 with norm 0.7 covers 0.5 to 0.7 of it, and
            // with norm 0.3 it covers 0.3 to 0.5. Below 0.01 radians nothing is drawn. It is
            // thinner than the value arc, so that stays visible on both sides.
            const auto a = juce::jmax (arcStart, juce::jmin (valueAngle, m));
            const auto b = juce::jmin (arcEnd, juce::jmax (valueAngle, m));
            if (b > a + 0.01f)
                strokeArc (g, R, a, b, modulationColour, 0.35f * L);
        }
    }

    // A repaint limited to the ring ends here, which saves measuring and laying out text that
    // would be clipped away.
    if (! g.clipRegionIntersects (layout.textBoxBounds))
        return;
    g.setColour (textColour);
    drawSliderText (g, showsValue (slider) ? slider.getTextFromValue (slider.getValue()) : slider.getName(), layout.textBoxBounds, juce::Justification::centred);
}

void zuCustomLookAndFeel::drawSliderText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    // A copy, because the height may change below and getDefaultFont hands out a shared font.
    auto font = getDefaultFont();
    const auto natural = font.getStringWidthFloat (text);
    const auto width = (float) area.getWidth();
    // Shrinks the font to the width, but not below minimumNameScale: text 100 wide in an area of
    // 80 asks for a factor of 0.8. With no width at all the font is left alone.
    if (natural > width && width > 0.0f)
        font.setHeight (font.getHeight() * juce::jmax (minimumNameScale, width / natural));
    g.setFont (font);
    // What a rounded glyph width still leaves over is squeezed rather than cut.
    g.drawFittedText (text, area, justification, 1, 0.8f);
}

void zuCustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto horizontal = slider.isHorizontal();
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);
    const auto fh = static_cast<float> (height);
    const auto s = uiScale;
    // The track is at most a quarter of the space across it, so low sliders stay slim: at scale 1
    // a horizontal one 40 high gets 10 instead of 12.
    const auto w = juce::jmin (12.0f * s, 0.25f * (horizontal ? fh : fw));
    // Vertical sliders start at the bottom, so the filled part grows upwards from there.
    const auto start = horizontal ? juce::Point<float> (fx, fy + fh / 2.0f) : juce::Point<float> (fx + fw / 2.0f, fy + fh);
    const auto end = horizontal ? juce::Point<float> (fx + fw, fy + fh / 2.0f) : juce::Point<float> (fx + fw / 2.0f, fy);
    const auto multi = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical
                       || style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    const auto three = style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;

    const auto strokeLine = [&] (juce::Point<float> from, juce::Point<float> to, juce::Colour colour)
    {
        juce::Path track;
        track.startNewSubPath (from);
        track.lineTo (to);
        g.setColour (colour);
        g.strokePath (track, juce::PathStrokeType (w, strokeJointStyle, strokeEndCapStyle));
    };

    const auto pointAt = [&] (float pos)
    {
        return horizontal ? juce::Point<float> (pos, static_cast<float> (slider.getHeight()) * 0.5f)
                          : juce::Point<float> (static_cast<float> (slider.getWidth()) * 0.5f, pos);
    };

    strokeLine (start, end, slider.findColour (juce::Slider::backgroundColourId));
    const auto minPoint = pointAt (minSliderPos);
    const auto maxPoint = pointAt (three ? sliderPos : maxSliderPos);
    if (multi)
        strokeLine (minPoint, maxPoint, slider.findColour (juce::Slider::trackColourId));
    else
        strokeLine (start, horizontal ? juce::Point<float> (sliderPos, fy + fh / 2.0f) : juce::Point<float> (fx + fw / 2.0f, sliderPos), slider.findColour (juce::Slider::trackColourId));

    if (isRandomizable (slider))
    {
        // The mark stands clear of the track by gap. With the track starting at 64, 20, a width of
        // 10 and a gap of 4, its corner is at 60, 11 and its left strip is 14 high.
        const auto gap = static_cast<float> (scaled (4.0f));
        const auto t = juce::jmax (1.0f, markThickness * s);
        g.setColour (randomizableColour);
        if (horizontal)
        {
            const auto endX = three ? sliderPos : end.x;
            const juce::Point<float> origin (start.x - gap, start.y - w / 2.0f - gap);
            g.fillRect (origin.x, origin.y, (endX - start.x) + gap, t);
            g.fillRect (origin.x, origin.y, t, w + gap);
        }
        else
        {
            const auto endY = three ? sliderPos : end.y;
            // The corner is at the top end of a vertical track, which is endY, and the side strip
            // runs down from there to start.y.
            const juce::Point<float> origin (start.x - w / 2.0f - gap - 0.5f, endY - gap);
            g.fillRect (origin.x, origin.y, w + gap + 0.5f, t);
            g.fillRect (origin.x, origin.y, t, (start.y - endY) + gap);
        }
    }

    const auto layout = getSliderLayout (slider);
    const auto justification = horizontal ? juce::Justification::centredRight : juce::Justification::centred;
    // Needed for the badges, which draw with the current font; drawSliderText sets its own.
    g.setFont (getDefaultFont());
    const auto hovered = showsValue (slider);

    // A slider with several values cannot show them in one text box, so hovering puts a badge on
    // each end of the filled part and the text box keeps the name.
    if (hovered && multi)
    {
        const auto badge = [&] (juce::Point<float> centre, double value)
        {
            const auto area = juce::Rectangle<float> (80.0f * s, 20.0f * s).withCentre (centre);
            g.setColour (sliderTrackColour.withAlpha (0.8f));
            g.fillRect (area);
            g.setColour (textColour);
            g.drawText (slider.getTextFromValue (value), area, juce::Justification::centred, true);
        };
        badge (minPoint, slider.getMinValue());
        badge (maxPoint, slider.getMaxValue());
    }

    g.setColour (textColour);
    const auto text = (hovered && ! multi) ? slider.getTextFromValue (slider.getValue()) : slider.getName();
    drawSliderText (g, text, layout.textBoxBounds, justification);
}

// The slider takes ownership of the label. At rest the label is invisible, and the name or value
// seen there is painted by the slider's draw method through drawSliderText. The label remains in
// place to take the mouse and open the editor.
juce::Label* zuCustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new SliderTextBoxLabel (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (getDefaultFont());
    label->setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // From here on the colours are for editing. JUCE hands the TextEditor ids set on a label on to
    // the editor it opens, and the background then covers the name painted beneath.
    label->setColour (juce::Label::textWhenEditingColourId, textColour);
    label->setColour (juce::Label::backgroundWhenEditingColourId, backgroundColour);
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::textColourId, textColour);
    label->setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    label->setColour (juce::TextEditor::highlightColourId, fillColour);
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    return label;
}
