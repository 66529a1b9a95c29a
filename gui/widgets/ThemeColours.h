#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zu::gui
{
// The one theme record of the process: every editor of every instance reads it.
class ThemeColours
{
public:
    ThemeColours();

    static ThemeColours& getInstance();

    void loadFromDefaultFile();
    void resetToDefaults();

    // The theme document: one JSON line of 28 members in a fixed order. Writers replace the file
    // through a temporary sibling and are false when it could not be written whole (the old file
    // then stays as it was); the reader is true when the file held a JSON object and changes
    // nothing otherwise.
    bool saveToDefaultFile() const;
    bool saveToFile (const juce::File& file) const;
    bool loadFromFile (const juce::File& file);
    juce::String toJsonText() const;

    static void readColourKey (const juce::DynamicObject& object, const juce::Identifier& key, juce::Colour& colour);
    static juce::File getDefaultFile();

    std::function<void()> onChange;

    juce::Colour backgroundColour;
    juce::Colour fillColour;
    juce::Colour sliderTrackColour;
    juce::Colour buttonTrackColour;
    juce::Colour randomizableColour;
    juce::Colour textColour;
    juce::Colour outlineColour;
    juce::Colour groupTitleBarColour;
    juce::Colour groupTitleBarTextColour;
    juce::Colour groupBkgColour;
    juce::Colour buttonTextColour;
    juce::Colour lowFillColour;
    juce::Colour highFillColour;
    juce::Colour graphLineColour;
    juce::Colour modulationColour;
    juce::Colour meterBkgColour;
    juce::Colour disabledOverlayColour;
    float disabledOverlayAlpha = 0.5f;
    bool disabledOverlayDither = false;
    juce::Colour parameterArtColour;
    juce::Colour graphBackgroundColour;
    juce::Colour graphGridColour;
    float graphGridAlpha = 0.3f;
    juce::Colour visualizerLeftColour;
    juce::Colour visualizerRightColour;
    juce::Colour visualizerBackgroundColour;
    bool visualizerOutline = true;
    juce::Colour tabBackgroundColour;

private:
    void readObject (const juce::DynamicObject& object);
};

// The built-in colours, in record order; the look-and-feel starts from them too.
namespace ThemeDefaults
{
    extern const juce::Colour backgroundColour, fillColour, sliderTrackColour, buttonTrackColour, randomizableColour,
        textColour, outlineColour, groupTitleBarColour, groupTitleBarTextColour, groupBkgColour, buttonTextColour,
        lowFillColour, highFillColour, graphLineColour, modulationColour, meterBkgColour, disabledOverlayColour,
        parameterArtColour, graphBackgroundColour, graphGridColour, visualizerLeftColour, visualizerRightColour,
        visualizerBackgroundColour, tabBackgroundColour;
    constexpr float disabledOverlayAlpha = 0.5f;
    constexpr bool disabledOverlayDither = false;
    constexpr float graphGridAlpha = 0.3f;
    constexpr bool visualizerOutline = true;
} // namespace ThemeDefaults
} // namespace zu::gui
