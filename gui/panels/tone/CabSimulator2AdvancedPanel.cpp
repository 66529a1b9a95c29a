/*
 * Lays out and binds the 33 voicing knobs of the cabinet EQ. A single index, column * 3 + row,
 * ties a knob to its parameter ID, name, tooltip and place in the grid, so the loops here depend
 * on getKnob() and getParameterIds() walking the same order. setup() attaches the knobs to the
 * store and has to come before setRandomizationContext(), which reads the knobs' default values
 * from that store. Sizes are truncated to whole pixels from the look and feel's scale, in the same
 * way for the panel size, the grid and the painted labels.
 */
#include "gui/panels/tone/CabSimulator2AdvancedPanel.h"

#include "core/ParameterIds.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    constexpr int lastColumn = CabSimulator2AdvancedPanel::numColumns - 1;
    constexpr std::array<const char*, 3> rowWords { "Freq", "Gain", "Q" };
    constexpr std::array<const char*, 3> rowSuffixes { " Hz", " dB", "" };

    // Layout numbers at scale 1; the label band above the grid does not scale.
    constexpr float gap = 5.0f, advancedKnob = 60.0f, title = 30.0f, labelOffset = 15.0f, columnLabelHeight = 14.0f;
    constexpr int labelBand = 25;

    // Column 3, row 1 gives "P3 Gain"; column 10, row 0 gives "HS Freq".
    juce::String knobName (int column, int row)
    {
        return CabSimulator2AdvancedPanel::getColumnLabel (column) + " " + rowWords[static_cast<size_t> (row)];
    }

    // The peak texts start with a space because the peak number is put in front: column 4, row 2
    // gives "Peak 4 Q - bandwidth".
    juce::String knobTooltip (int column, int row)
    {
        static const std::array<const char*, 3> lowShelf { "Low shelf frequency - bass shaping", "Low shelf gain - bass boost/cut", "Low shelf Q - slope steepness" };
        static const std::array<const char*, 3> highShelf { "High shelf frequency - brightness control", "High shelf gain - brightness boost/cut", "High shelf Q - slope steepness" };
        static const std::array<const char*, 3> peak { " frequency", " gain - boost/cut", " Q - bandwidth" };
        const auto r = static_cast<size_t> (row);
        if (column == 0)
            return lowShelf[r];
        if (column == lastColumn)
            return highShelf[r];
        return "Peak " + juce::String (column) + peak[r];
    }
} // namespace

// The column doubles as the peak number, so columns 1 to 9 need no offset when the ID is put
// together from prefix, number and row part. The row indexes a three-element array and must be 0
// to 2.
juce::String CabSimulator2AdvancedPanel::getParameterId (int column, int row)
{
    namespace cab = zu::ids::cab;
    const auto r = static_cast<size_t> (row);
    if (column == 0)
        return std::array { cab::lowShelfFreq, cab::lowShelfGain, cab::lowShelfQ }[r];
    if (column == lastColumn)
        return std::array { cab::highShelfFreq, cab::highShelfGain, cab::highShelfQ }[r];
    return cab::peakPrefix + juce::String (column) + std::array { cab::peakFreq, cab::peakGain, cab::peakQ }[r];
}

const juce::StringArray& CabSimulator2AdvancedPanel::getParameterIds()
{
    // Built once, on the first call, and shared by reference afterwards. Index 32 splits into
    // column 10, row 2, the high shelf's Q.
    static const juce::StringArray ids = []
    {
        juce::StringArray all;
        for (int i = 0; i < numKnobs; ++i)
            all.add (getParameterId (i / 3, i % 3));
        return all;
    }();
    return ids;
}

juce::String CabSimulator2AdvancedPanel::getColumnLabel (int column)
{
    if (column == 0)
        return "LS";
    if (column == lastColumn)
        return "HS";
    return "P" + juce::String (column);
}

CabSimulator2AdvancedPanel::CabSimulator2AdvancedPanel (zuCustomLookAndFeel* lf)
    : lookAndFeel (lf)
{
    randomizationStrip.setLookAndFeelPointer (lookAndFeel);
    randomizationStrip.setRandomizationGroups ({ "cabsim2-advanced" });
    randomizationStrip.setOnReset ([this]
                                   { resetKnobsToDefaults(); });
    addAndMakeVisible (randomizationStrip);

    for (int i = 0; i < numKnobs; ++i)
    {
        const int column = i / 3, row = i % 3;
        auto& k = getKnob (i);
        k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.setTextValueSuffix (rowSuffixes[static_cast<size_t> (row)]);
        k.setName (knobName (column, row));
        k.setTooltip (knobTooltip (column, row));
        addAndMakeVisible (k);
    }

    // Comes last, as it lays out the strip and knobs prepared above.
    updateSizeForScale();
}

CabSimulator2AdvancedPanel::~CabSimulator2AdvancedPanel()
{
    // The attachments refer to the knobs, so they are released while the knobs still exist.
    attachments.clear();
}

zuRandomizableSlider& CabSimulator2AdvancedPanel::getKnob (int column, int row) noexcept
{
    const auto r = static_cast<size_t> (row);
    if (column == 0)
        return lowShelfKnobs[r];
    if (column == lastColumn)
        return highShelfKnobs[r];
    // The peak arrays are held by row and start at 0, while peak columns start at 1. Index 16 is
    // column 5, row 1, and so lands on peakGainKnobs[4].
    auto& peaks = row == 0 ? peakFreqKnobs : (row == 1 ? peakGainKnobs : peakQKnobs);
    return peaks[static_cast<size_t> (column - 1)];
}

void CabSimulator2AdvancedPanel::setup (dsp::CabSimulator2* cabinetToEdit, juce::AudioProcessorValueTreeState* store)
{
    cabinet = cabinetToEdit;
    parameterStore = store;
    // Old attachments go first, so a repeated setup never leaves a knob tied to two parameters;
    // with a null store the knobs stay unbound.
    attachments.clear();
    if (store == nullptr)
        return;
    // A knob whose parameter the store does not have is skipped and gets no attachment, while the
    // others are still bound.
    for (int i = 0; i < numKnobs; ++i)
        if (store->getParameter (getParameterIds()[i]) != nullptr)
            attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*store, getParameterIds()[i], getKnob (i)));
}

void CabSimulator2AdvancedPanel::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    stateMap = map;
    randomizationManager = registry;
    // The strip needs just the registry, so it is connected even when the map is null and the
    // knobs are left out below.
    if (registry != nullptr)
    {
        randomizationStrip.setRandomizationManager (registry);
        randomizationStrip.setModulationManager (registry->getModulationManager());
    }
    if (map == nullptr || registry == nullptr)
        return;

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& k = getKnob (i);
        const auto& id = getParameterIds()[i];
        k.lockMap = map;
        k.refreshRandomizableProperty();
        k.parameterID = id;
        k.refreshRandomizableProperty();
        k.groupTags = { "global", "cabsim2-advanced", "cabsim2", "tone" };
        // The parameter reports its default as 0 to 1, while the knob works in real units such as
        // Hz or dB, hence the conversion. Without a store or a matching parameter the knob keeps
        // the default it had.
        if (auto* parameter = parameterStore != nullptr ? parameterStore->getParameter (id) : nullptr)
            k.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        registry->addSlider (&k);
    }
}

void CabSimulator2AdvancedPanel::setHostParameterMenuCallback (const HostParameterMenuCallback& callback)
{
    for (int i = 0; i < numKnobs; ++i)
        getKnob (i).setHostParameterMenuCallback (callback);
}

void CabSimulator2AdvancedPanel::resetKnobsToDefaults()
{
    if (parameterStore == nullptr)
        return;
    // Goes through the knobs, not the parameters: the synchronous notification makes the
    // attachment pass the value on to the parameter, and the knob shows it at once.
    for (int i = 0; i < numKnobs; ++i)
        if (auto* parameter = parameterStore->getParameter (getParameterIds()[i]))
            getKnob (i).setValue (parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::sendNotificationSync);
}

void CabSimulator2AdvancedPanel::setShowDisabledOverlay (bool show)
{
    showDisabledOverlay = show;
    repaint();
}

float CabSimulator2AdvancedPanel::scale() const noexcept
{
    return lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
}

int CabSimulator2AdvancedPanel::stripHeight() const noexcept
{
    return lookAndFeel != nullptr ? static_cast<int> (lookAndFeel->smallButtonSize * scale()) : 24;
}

void CabSimulator2AdvancedPanel::updateSizeForScale()
{
    const float s = scale();
    const int g = static_cast<int> (gap * s), k = static_cast<int> (advancedKnob * s);
    // At scale 1 the width is 12 * 5 + 11 * 60 = 720 and the height 4 * 5 + 22 + 3 * 60 + 25 =
    // 247.
    setSize ((numColumns + 1) * g + numColumns * k, 4 * g + static_cast<int> (22.0f * s) + 3 * k + labelBand);
    // setSize() calls resized() just when the size really changes, so this call makes sure the
    // children are placed even when it stays the same.
    resized();
}

void CabSimulator2AdvancedPanel::resized()
{
    const float s = scale();
    const int g = static_cast<int> (gap * s), k = static_cast<int> (advancedKnob * s);
    randomizationStrip.setBounds (g, 5, randomizationStrip.getRequiredWidth(), stripHeight());

    // The grid starts below the strip and the label band. The gap and knob side are truncated
    // exactly as in updateSizeForScale(), so the last column ends one gap before the right edge:
    // at scale 1, 10 * 65 + 5 + 60 = 715 of 720.
    const int y0 = g + stripHeight() + labelBand;
    for (int i = 0; i < numKnobs; ++i)
    {
        const int column = i / 3, row = i % 3;
        getKnob (i).setBounds (column * (k + g) + g, y0 + row * (g + k), k, k);
    }
}

void CabSimulator2AdvancedPanel::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;

    const float s = scale();
    const int w = getWidth(), h = getHeight();
    const int inset = static_cast<int> (gap * s), k = static_cast<int> (advancedKnob * s);

    g.fillAll (lookAndFeel->backgroundColour);

    // The left edge stays open below the join, towards the cabinet panel.
    g.setColour (lookAndFeel->outlineColour);
    g.fillRect (0, 0, w, 1);
    g.fillRect (w - 1, 0, 1, h);
    g.fillRect (0, h - 1, w, 1);
    if (joinHeight > 0)
        g.fillRect (0, 0, 1, joinHeight);

    const int band = static_cast<int> (title * s);
    // The clamps keep the title inside a very low panel. At scale 1 the text box is 30 high from y
    // = 5; with a height of 20 it becomes 20 high from y = 0.
    const int th = juce::jmin (h, 5 + band);
    g.setColour (lookAndFeel->groupTitleBarTextColour);
    g.setFont (lookAndFeel->getScaledFont (16.0f * s));
    g.drawText ("cab sim/advanced", inset, th - juce::jmin (th, band), juce::jmax (0, w - 2 * inset), juce::jmin (th, band), juce::Justification::centredRight, true);

    g.setColour (lookAndFeel->textColour.withAlpha (0.7f));
    g.setFont (lookAndFeel->getScaledFont (12.0f * s));
    // This is the grid's top edge, y0 in resized(), less the label offset. At scale 1 the labels
    // start 15 above the knobs and are 14 high, which leaves one pixel free; a change to either
    // formula has to be made in both.
    const int labelY = inset + stripHeight() - static_cast<int> (labelOffset * s) + labelBand;
    for (int column = 0; column < numColumns; ++column)
        g.drawText (getColumnLabel (column), inset + column * (k + inset), labelY, k, static_cast<int> (columnLabelHeight * s), juce::Justification::centred, true);
}

void CabSimulator2AdvancedPanel::paintOverChildren (juce::Graphics& g)
{
    // A plain fill, never the dither pattern of the effect panels, inside the frame so that the
    // outline keeps its full colour.
    if (showDisabledOverlay && lookAndFeel != nullptr)
    {
        g.setColour (lookAndFeel->disabledOverlayColour.withAlpha (lookAndFeel->disabledOverlayAlpha));
        g.fillRect (getLocalBounds().reduced (1));
    }
}
} // namespace zu::gui
