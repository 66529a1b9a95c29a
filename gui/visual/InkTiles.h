#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace zu::gui
{
// Which square tiles of an image hold any ink: in an ARGB image a pixel that is not fully
// transparent, in an RGB image (lines already laid over an opaque background) a pixel that differs
// from that background. The parameter art's lines cover a small part of the view, so comparing the
// tiles of two frames tells the view which parts of the screen can change, and everything else is
// left unpainted.
class InkTiles
{
public:
    static constexpr int tileSize = 64;

    // Rescans the image; an invalid image, or one of another format, leaves no tiles. The
    // background counts only for an RGB image.
    void scan (const juce::Image&, juce::Colour background = {});

    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }
    bool isInked (int column, int row) const noexcept { return inked[(size_t) (row * columns + column)] != 0; }
    bool sameGridAs (const InkTiles& other) const noexcept { return columns == other.columns && rows == other.rows; }

    // Marks every tile inked here or in the other map (which must have the same grid).
    void addInkOf (const InkTiles& other);

    // The inked tiles as rectangles in the coordinates the image was drawn in (its pixels divided
    // by the scale it was drawn at), neighbouring tiles of a row joined.
    juce::RectangleList<int> toArea (float imageScale) const;

private:
    int columns = 0, rows = 0;
    std::vector<std::uint8_t> inked;
};
} // namespace zu::gui
