/*
 * Parses an SVG once, picks a colour from the toggle, hover and press state, and draws a
 * recoloured copy scaled to fit the button. The copy is rebuilt when the colour differs from the
 * last one drawn or the icon was replaced. The state colours follow a zuCustomLookAndFeel and keep
 * their values under any other look.
 */
#include "gui/widgets/SvgIconButton.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
SvgIconButton::SvgIconButton (const juce::String& name)
    : juce::Button (name) {}

void SvgIconButton::setSvg (const juce::String& svgText)
{
    // Text that does not parse leaves the previous icon in place.
    if (auto xml = juce::parseXML (svgText))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
        {
            icon = std::move (drawable);
            // recoloured compares only colours, so without this it would go on drawing the old
            // icon.
            recolouredIcon.reset();
            repaint();
        }
}

void SvgIconButton::lookAndFeelChanged()
{
    if (auto* custom = dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel()))
    {
        normalColour = custom->textColour;
        highlightColour = custom->randomizableColour;
        onColour = custom->fillColour;
        repaint();
    }
}

const juce::Drawable& SvgIconButton::recoloured (juce::Colour colour)
{
    // The icon is parsed once; a change of colour recolours a fresh copy of it.
    if (recolouredIcon == nullptr || recolouredColour != colour)
    {
        recolouredIcon = icon->createCopy();
        recolouredIcon->replaceColour (juce::Colour (0xFF000000), colour);
        recolouredIcon->replaceColour (juce::Colour (0xFF1C274C), colour);
        recolouredColour = colour;
    }
    return *recolouredIcon;
}

void SvgIconButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    if (icon == nullptr)
        return;

    const auto on = getToggleState();
    // With rotateWhenOn the on state is shown by a half turn instead, and the colour keeps
    // following the pointer.
    const auto colour = (on && ! rotateWhenOn) ? onColour : (isMouseOver || isButtonDown) ? highlightColour
                                                                                          : normalColour;

    const auto& copy = recoloured (colour);
    const auto bounds = getLocalBounds().toFloat();
    // Empty bounds give no scale to fit.
    const auto placement = copy.getDrawableBounds().isEmpty()
                               ? juce::AffineTransform()
                               : juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                     .getTransformToFit (copy.getDrawableBounds(), bounds);
    const auto rotation = (on && rotateWhenOn)
                              ? juce::AffineTransform::rotation (juce::MathConstants<float>::pi, bounds.getCentreX(), bounds.getCentreY())
                              : juce::AffineTransform();
    // Fitting comes first, because the rotation turns about the centre of the button.
    copy.draw (g, 1.0f, placement.followedBy (rotation));
}
} // namespace zu::gui
