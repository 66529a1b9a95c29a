/*
 * Paints the advanced cabinet panel on its own into an image and samples single pixels to check
 * its frame and its disabled overlay. One panel passes through three states, join height 0, join
 * height 40 and overlay on, and is painted afresh after each change, so every later check builds
 * on the setters called before it.
 */
#include <gtest/gtest.h>

#include "gui/panels/tone/CabSimulator2AdvancedPanel.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

using zu::gui::CabSimulator2AdvancedPanel;
using R = juce::Rectangle<int>;

TEST (CabSimulator2AdvancedPanelPaint, LeftEdgeOnlyAboveTheJoinAndAPlainOverlay)
{
    zuCustomLookAndFeel lookAndFeel;
    lookAndFeel.outlineColour = juce::Colours::red;
    lookAndFeel.backgroundColour = juce::Colours::black;
    lookAndFeel.disabledOverlayColour = juce::Colours::white;
    lookAndFeel.disabledOverlayAlpha = 0.5f;
    // Dither is requested here so that two equal neighbouring pixels at the end show that this
    // panel paints its overlay without it.
    lookAndFeel.disabledOverlayDither = true;
    CabSimulator2AdvancedPanel advanced (&lookAndFeel);
    ASSERT_EQ (advanced.getBounds(), R (0, 0, 720, 247));

    auto paint = [&advanced]
    {
        juce::Image image (juce::Image::ARGB, advanced.getWidth(), advanced.getHeight(), true);
        juce::Graphics g (image);
        advanced.paintEntireComponent (g, true);
        return image;
    };

    auto image = paint();
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colours::black) << "no left edge with join height 0";
    EXPECT_EQ (image.getPixelAt (719, 100), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (300, 246), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (300, 0), juce::Colours::red);

    advanced.setJoinHeight (40);
    image = paint();
    EXPECT_EQ (image.getPixelAt (0, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colours::black);

    advanced.setShowDisabledOverlay (true);
    image = paint();
    // Black under half-transparent white, the same on neighbouring pixels: no dither pattern.
    const auto a = image.getPixelAt (300, 30), b = image.getPixelAt (301, 30);
    EXPECT_EQ (a, b);
    // White at alpha 0.5 over black gives about 0.5 * 255 = 128 in each channel, and the tolerance
    // of 2 absorbs rounding.
    EXPECT_NEAR (a.getRed(), 128, 2);
    for (const auto edge : { juce::Point<int> (719, 100), juce::Point<int> (300, 246), juce::Point<int> (300, 0), juce::Point<int> (0, 20) })
        EXPECT_EQ (image.getPixelAt (edge.x, edge.y), juce::Colours::red) << "the frame stays whole under the overlay at " << edge.toString();
}
