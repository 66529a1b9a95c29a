/*
 * Lays out two small buttons and forwards their clicks to callbacks supplied by the owner. The
 * required size and the layout come from the same scale and button size, so the owner should query
 * the size once the look-and-feel is in place and apply it as the bounds.
 */
#include "gui/modulation/ModulatorSectionStrip.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    constexpr float amountButtonWidth = 40.0f;
}

ModulatorSectionStrip::ModulatorSectionStrip()
{
    resetButton.setTooltip ("Reset parameters and modulation to defaults");
    randomizeButton.setTooltip ("Randomize modulation settings");
    for (auto* b : { &resetButton, &randomizeButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }
    // The callback is looked up at click time, so it may be assigned after construction or left
    // unset.
    resetButton.onClick = [this]
    {
        if (onReset)
            onReset();
    };
    randomizeButton.onClick = [this]
    {
        if (onRandomize)
            onRandomize();
    };
}

float ModulatorSectionStrip::getScale() const
{
    auto* custom = dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
    return custom != nullptr ? custom->uiScale : 1.0f;
}

float ModulatorSectionStrip::getSmallButtonSize() const
{
    auto* custom = dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
    return custom != nullptr ? custom->smallButtonSize : 24.0f;
}

int ModulatorSectionStrip::getRequiredWidth() const
{
    const auto s = getScale();
    const auto b = static_cast<int> (s * getSmallButtonSize());
    const auto g = static_cast<int> (s * 2.0f);
    const auto w = static_cast<int> (s * amountButtonWidth);
    // At scale 1 with 24 pixel buttons this is 48 + 4 + 40 - 4 = 88.
    return 2 * b + 2 * g + w - static_cast<int> (4.0f * s);
}

int ModulatorSectionStrip::getRequiredHeight() const
{
    return static_cast<int> (getScale() * getSmallButtonSize());
}

void ModulatorSectionStrip::resized()
{
    const auto s = getScale();
    const auto b = static_cast<int> (s * getSmallButtonSize());
    const auto g = static_cast<int> (s * 2.0f);
    const auto inset = static_cast<int> (4.0f * s);
    resetButton.setBounds (0, 0, b, b);
    // The second button takes the remaining width and ends level with the first: at a width of 88
    // it is 62 by 20 at (26, 4).
    randomizeButton.setBounds (b + g, inset, getWidth() - b - g, b - inset);
}
} // namespace zu::gui
