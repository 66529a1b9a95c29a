#include "gui/widgets/SvgIconButton.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
SvgIconButton::SvgIconButton (const juce::String& name)
    : juce::Button (name) {}

void SvgIconButton::setSvg (const juce::String& svgText)
{
    if (auto xml = juce::parseXML (svgText))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
        {
            icon = std::move (drawable);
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

void SvgIconButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    if (icon == nullptr)
        return;

    const auto on = getToggleState();
    const auto colour = (on && ! rotateWhenOn) ? onColour : (isMouseOver || isButtonDown) ? highlightColour
                                                                                          : normalColour;

    // The icon is parsed once; each paint recolours a copy of it.
    auto copy = icon->createCopy();
    copy->replaceColour (juce::Colour (0xFF000000), colour);
    copy->replaceColour (juce::Colour (0xFF1C274C), colour);

    const auto bounds = getLocalBounds().toFloat();
    const auto placement = copy->getDrawableBounds().isEmpty()
                               ? juce::AffineTransform()
                               : juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                     .getTransformToFit (copy->getDrawableBounds(), bounds);
    const auto rotation = (on && rotateWhenOn)
                              ? juce::AffineTransform::rotation (juce::MathConstants<float>::pi, bounds.getCentreX(), bounds.getCentreY())
                              : juce::AffineTransform();
    copy->draw (g, 1.0f, placement.followedBy (rotation));
}
} // namespace zu::gui
