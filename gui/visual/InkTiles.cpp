/*
 * Records which fixed-size square tiles of an image differ from its blank background. scan() sets
 * up the grid and marks the tiles, addInkOf() merges in the marks of a second grid of the same
 * shape, and toArea() turns the marks into rectangles in image coordinates divided by a scale.
 */
#include "gui/visual/InkTiles.h"

#include <algorithm>
#include <cstring>

namespace zu::gui
{
void InkTiles::scan (const juce::Image& image, juce::Colour background)
{
    const auto format = image.isValid() ? image.getFormat() : juce::Image::UnknownFormat;
    if (format != juce::Image::ARGB && format != juce::Image::RGB)
    {
        // Without a usable format the grid becomes empty, and toArea() then gives an empty list.
        columns = rows = 0;
        inked.clear();
        return;
    }
    const auto w = image.getWidth(), h = image.getHeight();
    // Rounds up so that a partial tile at the edge counts: at a tile size of 16, 33 pixels would
    // need 3 columns.
    columns = (w + tileSize - 1) / tileSize;
    rows = (h + tileSize - 1) / tileSize;
    inked.assign ((size_t) (columns * rows), 0);

    // Premultiplied ARGB: a fully transparent pixel is all zero bits. RGB: one tile row of the
    // background, laid out as the image lays out its pixels, to compare spans against.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> blank ((size_t) (tileSize * data.pixelStride), 0);
    if (format == juce::Image::RGB)
    {
        juce::Image one (juce::Image::RGB, tileSize, 1, false, juce::SoftwareImageType());
        one.clear (one.getBounds(), background);
        const juce::Image::BitmapData pattern (one, juce::Image::BitmapData::readOnly);
        std::copy_n (pattern.getLinePointer (0), blank.size(), blank.begin());
    }
    for (int y = 0; y < h; ++y)
    {
        auto* row = inked.data() + (size_t) ((y / tileSize) * columns);
        const auto* line = data.getLinePointer (y);
        for (int c = 0; c < columns; ++c)
        {
            // One differing pixel row is enough to mark a tile, so its later rows are not
            // compared.
            if (row[c] != 0)
                continue;
            // The last tile may be cut short by the image edge, so only its real pixels are
            // compared.
            const auto x0 = c * tileSize, x1 = std::min (w, x0 + tileSize);
            const auto* p = line + (size_t) x0 * (size_t) data.pixelStride;
            row[c] = std::memcmp (p, blank.data(), (size_t) ((x1 - x0) * data.pixelStride)) != 0 ? 1 : 0;
        }
    }
}

void InkTiles::addInkOf (const InkTiles& other)
{
    jassert (sameGridAs (other));
    for (size_t i = 0; i < inked.size() && i < other.inked.size(); ++i)
        inked[i] = (std::uint8_t) (inked[i] | other.inked[i]);
}

juce::RectangleList<int> InkTiles::toArea (float imageScale) const
{
    juce::RectangleList<int> area;
    const auto scale = imageScale > 0.0f ? imageScale : 1.0f;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns;)
        {
            if (! isInked (c, r))
            {
                ++c;
                continue;
            }
            const auto first = c;
            while (c < columns && isInked (c, r))
                ++c;
            // A run of neighbouring tiles becomes one rectangle, rounded outward after scaling so
            // that it still covers the whole run.
            const juce::Rectangle<float> tiles ((float) (first * tileSize), (float) (r * tileSize), (float) ((c - first) * tileSize), (float) tileSize);
            area.add ((tiles / scale).getSmallestIntegerContainer());
        }
    return area;
}
} // namespace zu::gui
