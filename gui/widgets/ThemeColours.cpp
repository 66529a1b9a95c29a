/*
 * Keeps the theme's colours and a few drawing settings, and moves them to and from a JSON file. A
 * new record takes the built-in defaults first and then lays the user's default file over them, so
 * a file may name just some of the keys. Loading checks the whole document before it changes a
 * field, and saving builds the full text before it writes. Loading and resetting only set the
 * fields; they do not call onChange.
 */
#include "gui/widgets/ThemeColours.h"

#include "core/JsonDocumentReader.h"
#include "io/FileWriting.h"

#include <cmath>
#include <limits>

namespace zu::gui
{
namespace ThemeDefaults
{
    // Each number holds alpha, red, green and blue, two hex digits apiece. The leading FF makes
    // the colour opaque: 0xFFFF7F00 is red 255, green 127, blue 0.
    const juce::Colour backgroundColour { 0xFFDEDEDE }, fillColour { 0xFFFF7F00 }, sliderTrackColour { 0xFF424242 },
        buttonTrackColour { 0xFF424242 }, randomizableColour { 0xFF0080FF }, textColour { 0xFF161616 },
        outlineColour { 0xFF161616 }, groupTitleBarColour { 0xFFC4C4C4 }, groupTitleBarTextColour { 0xFF161616 },
        groupBkgColour { 0xFFDEDEDE }, buttonTextColour { 0xFFFFFFFF }, lowFillColour { 0xFF7FDE00 },
        highFillColour { 0xFF0080FF }, graphLineColour { 0xFF0080FF }, modulationColour { 0xFF7FDE00 },
        meterBkgColour { 0xFF2C2C2C }, disabledOverlayColour { 0xFFDEDEDE }, parameterArtColour { 0xFF969696 },
        graphBackgroundColour { 0xFFDEDEDE }, graphGridColour { 0xFF808080 }, visualizerLeftColour { 0xFF0080FF },
        visualizerRightColour { 0xFFFF7F00 }, visualizerBackgroundColour { 0xFF2C2C2C },
        tabBackgroundColour { 0xFFDEDEDE };
} // namespace ThemeDefaults

namespace
{
    // A theme file is a few hundred bytes; anything far larger is not one.
    constexpr juce::int64 maxThemeFileBytes = 1 << 20;
} // namespace

// The defaults must come first: colours start as transparent black, and a missing or partial file
// leaves the fields it does not name untouched.
ThemeColours::ThemeColours()
{
    resetToDefaults();
    loadFromDefaultFile();
}

ThemeColours& ThemeColours::getInstance()
{
    // Built on the first call, which therefore also reads the theme file; C++ runs this
    // initialisation once even if several threads arrive together.
    static ThemeColours instance;
    return instance;
}

// Builds the path only. The file need not exist: loading then changes nothing, and saving creates
// the folder.
juce::File ThemeColours::getDefaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("quorvand lumetra")
        .getChildFile ("velmoric2.thm");
}

// Changes the record in memory, not the file. A new field needs a line here, in toJsonText() and
// in readObject(), or it would miss its default or be lost between save and load.
void ThemeColours::resetToDefaults()
{
    namespace d = ThemeDefaults;
    backgroundColour = d::backgroundColour;
    fillColour = d::fillColour;
    sliderTrackColour = d::sliderTrackColour;
    buttonTrackColour = d::buttonTrackColour;
    randomizableColour = d::randomizableColour;
    textColour = d::textColour;
    outlineColour = d::outlineColour;
    groupTitleBarColour = d::groupTitleBarColour;
    groupTitleBarTextColour = d::groupTitleBarTextColour;
    groupBkgColour = d::groupBkgColour;
    buttonTextColour = d::buttonTextColour;
    lowFillColour = d::lowFillColour;
    highFillColour = d::highFillColour;
    graphLineColour = d::graphLineColour;
    modulationColour = d::modulationColour;
    meterBkgColour = d::meterBkgColour;
    disabledOverlayColour = d::disabledOverlayColour;
    disabledOverlayAlpha = d::disabledOverlayAlpha;
    disabledOverlayDither = d::disabledOverlayDither;
    parameterArtColour = d::parameterArtColour;
    graphBackgroundColour = d::graphBackgroundColour;
    graphGridColour = d::graphGridColour;
    graphGridAlpha = d::graphGridAlpha;
    visualizerLeftColour = d::visualizerLeftColour;
    visualizerRightColour = d::visualizerRightColour;
    visualizerBackgroundColour = d::visualizerBackgroundColour;
    visualizerOutline = d::visualizerOutline;
    tabBackgroundColour = d::tabBackgroundColour;
}

void ThemeColours::readColourKey (const juce::DynamicObject& object, const juce::Identifier& key, juce::Colour& colour)
{
    if (! object.hasProperty (key))
        return;

    // An empty text counts like a missing key and keeps the current colour. The text is read as
    // hex with alpha first, so it needs all eight digits: "0080FF" has alpha 0 and would be fully
    // transparent.
    const auto text = object.getProperty (key).toString();
    if (text.isNotEmpty())
        colour = juce::Colour::fromString (text);
}

// The result is dropped because a missing or unreadable file is a normal case that leaves the
// current colours in place.
void ThemeColours::loadFromDefaultFile()
{
    loadFromFile (getDefaultFile());
}

bool ThemeColours::loadFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::var parsed;
    if (JsonDocumentReader::readFile (file, parsed, { maxThemeFileBytes }).failed())
        return false;

    // Valid JSON can still be an array or a plain number, which gives null here. The object
    // belongs to parsed, which has to live until readObject() is done.
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return false;

    readObject (*object);
    return true;
}

juce::String ThemeColours::toJsonText() const
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object and frees it on return; the raw pointer in
    // the lambda is good only while document lives.
    const juce::var document (object);
    const auto colour = [object] (const char* key, juce::Colour value)
    { object->setProperty (key, value.toDisplayString (true)); };

    // Properties are written in the order they are set, so the order of these calls is the order
    // of the file. Each colour becomes eight hex digits with alpha first, the form readColourKey()
    // expects.
    colour ("backgroundColour", backgroundColour);
    colour ("fillColour", fillColour);
    colour ("sliderTrackColour", sliderTrackColour);
    colour ("buttonTrackColour", buttonTrackColour);
    colour ("randomizableColour", randomizableColour);
    colour ("textColour", textColour);
    colour ("outlineColour", outlineColour);
    colour ("groupTitleBarColour", groupTitleBarColour);
    colour ("groupTitleBarTextColour", groupTitleBarTextColour);
    colour ("groupBkgColour", groupBkgColour);
    colour ("buttonTextColour", buttonTextColour);
    colour ("lowFillColour", lowFillColour);
    colour ("highFillColour", highFillColour);
    colour ("graphLineColour", graphLineColour);
    colour ("modulationColour", modulationColour);
    colour ("meterBkgColour", meterBkgColour);
    colour ("disabledOverlayColour", disabledOverlayColour);
    object->setProperty ("disabledOverlayAlpha", static_cast<double> (disabledOverlayAlpha));
    object->setProperty ("disabledOverlayDither", disabledOverlayDither);
    colour ("parameterArtColour", parameterArtColour);
    colour ("graphBackgroundColour", graphBackgroundColour);
    colour ("graphGridColour", graphGridColour);
    object->setProperty ("graphGridAlpha", static_cast<double> (graphGridAlpha));
    colour ("visualizerLeftColour", visualizerLeftColour);
    colour ("visualizerRightColour", visualizerRightColour);
    colour ("visualizerBackgroundColour", visualizerBackgroundColour);
    object->setProperty ("visualizerOutline", visualizerOutline);
    colour ("tabBackgroundColour", tabBackgroundColour);

    // The text stays on one line. Up to 15 decimal places let a float survive the trip: 0.3f
    // widens to 0.300000011920929, which narrows back to the same float.
    return juce::JSON::toString (document, true, 15);
}

bool ThemeColours::saveToDefaultFile() const
{
    return saveToFile (getDefaultFile());
}

bool ThemeColours::saveToFile (const juce::File& file) const
{
    // The folder may not exist before the first save. A failure to create it is not checked here
    // but shows up in the result of the write.
    file.getParentDirectory().createDirectory();
    return writeFileSafely (file, toJsonText());
}

// Lays the object over the current fields: a key that is absent keeps its present value, which
// need not be the default if a theme was loaded before.
void ThemeColours::readObject (const juce::DynamicObject& object)
{
    const auto read = [&object] (const char* key, juce::Colour& colour)
    { readColourKey (object, key, colour); };

    read ("backgroundColour", backgroundColour);
    read ("fillColour", fillColour);
    read ("sliderTrackColour", sliderTrackColour);
    read ("buttonTrackColour", buttonTrackColour);

    // Older themes had one track colour for sliders and buttons.
    if (! object.hasProperty ("sliderTrackColour") && ! object.hasProperty ("buttonTrackColour"))
    {
        // Reached only when both newer keys are absent; one of them is enough for trackColour to
        // be ignored. The button colour is copied from the slider colour, so the two end up equal
        // even if trackColour is missing too.
        read ("trackColour", sliderTrackColour);
        buttonTrackColour = sliderTrackColour;
    }

    read ("randomizableColour", randomizableColour);
    read ("textColour", textColour);
    read ("outlineColour", outlineColour);
    read ("groupTitleBarColour", groupTitleBarColour);
    read ("groupTitleBarTextColour", groupTitleBarTextColour);
    read ("groupBkgColour", groupBkgColour);

    // groupFillColour is an older key for the same colour, and the newer key wins when a file has
    // both.
    if (! object.hasProperty ("groupTitleBarColour"))
        read ("groupFillColour", groupTitleBarColour);

    read ("buttonTextColour", buttonTextColour);
    read ("lowFillColour", lowFillColour);
    read ("highFillColour", highFillColour);
    read ("graphLineColour", graphLineColour);
    read ("modulationColour", modulationColour);
    read ("meterBkgColour", meterBkgColour);
    read ("disabledOverlayColour", disabledOverlayColour);
    read ("parameterArtColour", parameterArtColour);
    read ("graphBackgroundColour", graphBackgroundColour);
    read ("graphGridColour", graphGridColour);
    read ("visualizerLeftColour", visualizerLeftColour);
    read ("visualizerRightColour", visualizerRightColour);
    read ("visualizerBackgroundColour", visualizerBackgroundColour);
    read ("tabBackgroundColour", tabBackgroundColour);

    // NaN or a number beyond float would be written back as null, which reads as 0: the default
    // stands in for it, so the theme saved is the theme loaded.
    const auto readFloat = [&object] (const char* key, float& value, float fallback)
    {
        if (! object.hasProperty (key))
            return;
        const auto number = static_cast<double> (object.getProperty (key));
        // The range check comes before the cast, since 1e39 does not fit in a float. Numbers that
        // fit are kept as they are, without a clamp to 0 to 1.
        value = std::isfinite (number) && std::abs (number) <= std::numeric_limits<float>::max() ? (float) number : fallback;
    };
    const auto readBool = [&object] (const char* key, bool& value)
    {
        if (object.hasProperty (key))
            value = static_cast<bool> (object.getProperty (key));
    };

    // A missing key keeps the current value, while an unusable number sets the default.
    readFloat ("disabledOverlayAlpha", disabledOverlayAlpha, ThemeDefaults::disabledOverlayAlpha);
    readFloat ("graphGridAlpha", graphGridAlpha, ThemeDefaults::graphGridAlpha);
    readBool ("disabledOverlayDither", disabledOverlayDither);
    readBool ("visualizerOutline", visualizerOutline);
}
} // namespace zu::gui
