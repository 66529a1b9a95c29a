#include "gui/visual/InkTiles.h"

#include <algorithm>

namespace zu::gui
{
void InkTiles::scan (const juce::Image& image)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
    {
        columns = rows = 0;
        inked.clear();
        return;
    }
    const auto w = image.getWidth(), h = image.getHeight();
    columns = (w + tileSize - 1) / tileSize;
    rows = (h + tileSize - 1) / tileSize;
    inked.assign ((size_t) (columns * rows), 0);

    // Premultiplied: a fully transparent pixel is all zero bits.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
    {
        auto* row = inked.data() + (size_t) ((y / tileSize) * columns);
        const auto* line = data.getLinePointer (y);
        for (int c = 0; c < columns; ++c)
        {
            if (row[c] != 0)
                continue;
            const auto x0 = c * tileSize, x1 = std::min (w, x0 + tileSize);
            const auto* p = line + (size_t) x0 * (size_t) data.pixelStride;
            const auto* end = line + (size_t) x1 * (size_t) data.pixelStride;
            row[c] = std::any_of (p, end, [] (juce::uint8 b) { return b != 0; }) ? 1 : 0;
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
            const juce::Rectangle<float> tiles ((float) (first * tileSize), (float) (r * tileSize), (float) ((c - first) * tileSize), (float) tileSize);
            area.add ((tiles / scale).getSmallestIntegerContainer());
        }
    return area;
}
} // namespace zu::gui
