/*
 * Turns SVG text into mouse cursors: the art is drawn centred on a transparent square, scaled to
 * the cursor size and given an outline if its colour differs from the fill. A failure on the way
 * gives a null image, which createSvgMouseCursor answers with the crosshair. The pinch and pen
 * cursors are built together from embedded resources when either is first asked for.
 */
#include "gui/widgets/SvgMouseCursor.h"

#include "gui/widgets/EmbeddedResources.h"

#include <cmath>
#include <vector>

namespace zu::gui
{
namespace
{
    juce::Point<float> svgSize (const juce::XmlElement& svg)
    {
        // Dropping the empty tokens keeps the indices right: "0, 0, 24, 16" gives 24 by 16.
        // Without a usable viewBox the width and height attributes decide.
        auto numbers = juce::StringArray::fromTokens (svg.getStringAttribute ("viewBox"), " ,", "");
        numbers.removeEmptyStrings();
        if (numbers.size() >= 4)
        {
            const juce::Point<float> size (numbers[2].getFloatValue(), numbers[3].getFloatValue());
            if (size.x > 0.0f && size.y > 0.0f)
                return size;
        }
        return { static_cast<float> (svg.getDoubleAttribute ("width", 0.0)),
                 static_cast<float> (svg.getDoubleAttribute ("height", 0.0)) };
    }
} // namespace

juce::Image createSvgCursorImage (const char* svgData, size_t svgSize_, int cursorSize, juce::Colour fill, juce::Colour outline)
{
    if (svgData == nullptr || cursorSize <= 0)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (svgData, static_cast<int> (svgSize_)));
    if (xml == nullptr)
        return {};

    const auto size = svgSize (*xml);
    if (! (size.x > 0.0f && size.y > 0.0f))
        return {};

    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return {};
    drawable->replaceColour (juce::Colours::black, fill);

    // The square keeps the proportions, since the rescale below forces both sides to cursorSize.
    // Art of 24 by 16 gets a side of 24 and is moved down by 4.
    const auto side = juce::jmax (size.x, size.y);
    const auto n = juce::jmax (static_cast<int> (std::ceil (side)), 1);
    juce::Image full (juce::Image::ARGB, n, n, true);
    {
        // The inner scope ends the context before full is read, so that its drawing is complete.
        juce::Graphics g (full);
        drawable->draw (g, 1.0f, juce::AffineTransform::translation ((side - size.x) / 2.0f, (side - size.y) / 2.0f));
    }

    auto image = full.rescaled (cursorSize, cursorSize, juce::Graphics::highResamplingQuality);
    if (outline != fill)
        addCursorOutline (image, outline);
    return image;
}

juce::MouseCursor createSvgMouseCursor (const char* svgData, size_t svgSize_, int cursorSize, int hotSpotX, int hotSpotY, juce::Colour fill, juce::Colour outline)
{
    const auto image = createSvgCursorImage (svgData, svgSize_, cursorSize, fill, outline);
    if (image.isNull())
        return juce::MouseCursor::CrosshairCursor;
    return juce::MouseCursor (image, hotSpotX, hotSpotY);
}

void addCursorOutline (juce::Image& image, juce::Colour colour)
{
    const auto w = image.getWidth();
    const auto h = image.getHeight();
    // The mask is taken before any pixel is set; otherwise new outline pixels would count as art
    // and the outline would grow as the loop went on.
    std::vector<bool> opaque (static_cast<size_t> (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            opaque[static_cast<size_t> (y * w + x)] = image.getPixelAt (x, y).getAlpha() > 20;

    // Positions outside the image count as unmarked, so border pixels need no special case.
    const auto marked = [&] (int x, int y)
    { return x >= 0 && y >= 0 && x < w && y < h && opaque[static_cast<size_t> (y * w + x)]; };

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (! marked (x, y) && (marked (x - 1, y) || marked (x + 1, y) || marked (x, y - 1) || marked (x, y + 1)))
                image.setPixelAt (x, y, colour);
}

namespace
{
    // The cursors hold native handles of JUCE's display connection, which a plug-in's JUCE closes
    // when its last instance goes and opens anew for the next; a function-local static would hand
    // the next editors a cursor of the closed connection. This cache goes with the connection.
    class SvgCursorCache : private juce::DeletedAtShutdown
    {
    public:
        // Forgets the deleted instance, so the next getInstance builds a new cache.
        ~SvgCursorCache() override { clearSingletonInstance(); }

        juce::MouseCursor pinch = make ("pinchHand.svg", 42);
        juce::MouseCursor pen = make ("pen.svg", 38);

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SvgCursorCache)

    private:
        // The hot spot is the centre, 21, 21 for size 42. Fill and outline are equal, so no
        // outline is added; a missing resource gives the default cursor.
        static juce::MouseCursor make (const char* name, int size)
        {
            const auto svg = getEmbeddedResource (name);
            return svg.data != nullptr ? createSvgMouseCursor (svg.data, svg.size, size, size / 2, size / 2, juce::Colours::black, juce::Colours::black)
                                       : juce::MouseCursor();
        }
    };

    JUCE_IMPLEMENT_SINGLETON (SvgCursorCache)
} // namespace

// Message thread, as every cursor is used.
juce::MouseCursor getPinchCursor()
{
    return SvgCursorCache::getInstance()->pinch;
}

juce::MouseCursor getPenCursor()
{
    return SvgCursorCache::getInstance()->pen;
}
} // namespace zu::gui
