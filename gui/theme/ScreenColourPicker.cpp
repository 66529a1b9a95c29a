/*
 * Lets the user pick a colour from a frozen copy of the desktop. The launcher joins the display
 * areas, captures them and puts up an overlay that paints the copy, a cross-hair and a swatch.
 * Painting and clicking both look the colour up through colourAt, so the swatch shows what a click
 * would report. A click or Escape ends with the overlay deleting itself.
 */
#include "gui/theme/ScreenColourPicker.h"

#include "gui/theme/PlatformScreenCapture.h"

#include <vector>

namespace zu::gui
{
namespace
{
    const juce::Colour outsideColour { 0xFF808080 };

    // Lives on the heap and owns itself until close() deletes it, so it must be created with new
    // and a pointer to it is stale after a click or Escape.
    class ColorPickerOverlay final : public juce::Component, private juce::Timer
    {
    public:
        ColorPickerOverlay (juce::Image imageToUse, juce::Rectangle<int> areaToUse, std::function<void (juce::Colour)> callback)
            : image (std::move (imageToUse)), area (areaToUse), onColourPicked (std::move (callback))
        {
            setMouseCursor (juce::MouseCursor::CrosshairCursor);
            setWantsKeyboardFocus (true);
            // Repainting on a timer makes the cross-hair and swatch follow the pointer; there is
            // no mouse-move handler.
            startTimer (30);
        }

        void paint (juce::Graphics& g) override
        {
            // The copy is the background: without a compositor a see-through window shows black.
            g.drawImage (image, getLocalBounds().toFloat());

            const auto m = getMouseXYRelative();
            const auto colour = ColourPicker::colourAt (image, area, localPointToGlobal (m));
            const auto x = static_cast<float> (m.x), y = static_cast<float> (m.y);

            // The wider white pass lies under the black one and leaves a light rim, so the cross
            // shows on dark and light pixels alike.
            for (const auto& [lineColour, thickness] : { std::pair { juce::Colours::white, 2.0f },
                                                         std::pair { juce::Colours::black, 1.0f } })
            {
                g.setColour (lineColour);
                g.drawLine (x - 15.0f, y, x + 15.0f, y, thickness);
                g.drawLine (x, y - 15.0f, x, y + 15.0f, thickness);
                g.drawEllipse (x - 10.0f, y - 10.0f, 20.0f, 20.0f, thickness);
            }

            const auto s = ColourPicker::swatchOrigin (m, getWidth(), getHeight());
            g.setColour (juce::Colours::white);
            // The frame reaches 2 pixels beyond the 60 x 60 swatch and the 24 high text under it:
            // 60 + 4 wide, 60 + 24 + 4 high.
            g.fillRect (s.x - 2, s.y - 2, 64, 88);
            g.setColour (colour);
            g.fillRect (s.x, s.y, 60, 60);
            g.setColour (juce::Colours::black);
            g.setFont (12.0f);
            g.drawText (colour.toDisplayString (false), s.x, s.y + 60, 60, 24, juce::Justification::centred, true);
        }

        void mouseDown (const juce::MouseEvent& event) override
        {
            const auto colour = ColourPicker::colourAt (image, area, event.getScreenPosition());
            // Must run before close(), which destroys the stored callback together with the
            // overlay.
            if (onColourPicked)
                onColourPicked (colour);
            close();
        }

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key != juce::KeyPress::escapeKey)
                return false;
            close();
            return true;
        }

    private:
        void timerCallback() override { repaint(); }

        void close()
        {
            stopTimer();
            removeFromDesktop();
            // Has to stay the last statement, and callers may not touch a member after close()
            // returns.
            delete this;
        }

        juce::Image image;
        juce::Rectangle<int> area;
        std::function<void (juce::Colour)> onColourPicked;
    };
} // namespace

juce::Colour ColourPicker::colourAt (const juce::Image& capture, juce::Rectangle<int> area, juce::Point<int> screenPosition)
{
    // Also keeps the divisions below from dividing by zero.
    if (! capture.isValid() || area.isEmpty())
        return outsideColour;

    // The copy may hold more pixels than the area has desktop units (display scaling).
    const auto offset = (screenPosition - area.getTopLeft()).toDouble();
    // Scales desktop units to copy pixels: with 2880 pixels for an area 1920 wide, offset 100
    // reads pixel 150. Rounding down instead of toward zero matters left of the area: -0.5 becomes
    // -1, which is outside, where a plain cast would give pixel 0.
    const auto px = static_cast<int> (std::floor (offset.x * capture.getWidth() / area.getWidth()));
    const auto py = static_cast<int> (std::floor (offset.y * capture.getHeight() / area.getHeight()));
    if (! capture.getBounds().contains (px, py))
        return outsideColour;
    return capture.getPixelAt (px, py);
}

// Puts the swatch 25 right of and below the pointer, or on the other side where it would not fit.
// In an overlay 1920 wide, a pointer at x 1900 gives 1815, so the swatch ends at 1875, again 25
// away. The vertical limit is larger because the text adds 24 below the swatch.
juce::Point<int> ColourPicker::swatchOrigin (juce::Point<int> mouse, int width, int height)
{
    return { mouse.x + 85 > width ? mouse.x - 85 : mouse.x + 25, mouse.y + 110 > height ? mouse.y - 85 : mouse.y + 25 };
}

juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (area);
    // An empty area still yields a 1 x 1 image, so the buffer and the bitmap have a valid size.
    const int width = juce::jmax (1, physical.getWidth()), height = juce::jmax (1, physical.getHeight());
    juce::Image image (juce::Image::ARGB, width, height, true);

    std::vector<std::uint32_t> pixels (static_cast<size_t> (width) * static_cast<size_t> (height), 0u);
    if (! platform::copyScreenPixels (physical.getX(), physical.getY(), width, height, pixels.data()))
        return image;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels[static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)]));
    return image;
}

juce::Component* showColourPickerOverlay (juce::Image capture, juce::Rectangle<int> area, std::function<void (juce::Colour)> onColourPicked)
{
    auto* overlay = new ColorPickerOverlay (std::move (capture), area, std::move (onColourPicked));
    overlay->setBounds (area);
    // Not flagged to ignore key presses: on X11 that flag keeps Escape from ever arriving.
    overlay->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    overlay->setAlwaysOnTop (true);
    overlay->setVisible (true);
    // Comes last because a component can take the focus only once it is showing; without the focus
    // Escape would not reach keyPressed.
    overlay->grabKeyboardFocus();
    return overlay;
}

void launchScreenColourPicker (std::function<void (juce::Colour)> onColourPicked)
{
    juce::Rectangle<int> area;
    // The first display replaces the empty rectangle instead of being joined to it, as a union
    // would stretch the area to the origin.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        area = area.isEmpty() ? display.userArea : area.getUnion (display.userArea);

    // The capture is an argument, so it is finished before the overlay exists and cannot contain
    // it.
    showColourPickerOverlay (captureScreenArea (area), area, std::move (onColourPicked));
}
} // namespace zu::gui
