/*
 * Edits one EQ band at a time through a type box and three knobs attached directly to that band's
 * parameters. The owner calls setBand to bind or rebind the controls, fills in the public
 * callbacks and calls connectHandlers so that control changes reach it. Randomize and reset are
 * passed to the owner as well, since the strip here does not change the band itself. Sizes are
 * computed from scale-1 constants in updateSizeForScale, and resized places the controls from the
 * same constants.
 */
#include "gui/panels/tone/ParametricEQBandEditorPanel.h"

#include "core/ParameterIds.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
// The position is the type number: "Low Shelf" is 3, "Peak" 8 and "High Shelf" 9, the numbers
// ParametricEQComponent writes to the type parameter. Its random draw also counts on there being
// twelve entries.
const juce::StringArray ParametricEQBandEditorPanel::typeNames { "Off", "HP", "HP 6dB", "Low Shelf", "BP", "AP", "AP 6dB", "Notch", "Peak", "High Shelf", "LP 6dB", "LP" };

namespace
{
    void makeKnob (zuRandomizableSlider& knob, const juce::String& name, int decimals, const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setName (name);
        knob.setNumDecimalPlacesToDisplay (decimals);
        knob.setTooltip (tooltip);
    }

    constexpr int bandTextBoxWidth = 40, bandTextBoxHeight = 12;
    constexpr int comboWidth = 75, comboHeight = 18, knobWidth = 52, bandGap = 4, stripInset = 6, border = 3;
} // namespace

ParametricEQBandEditorPanel::ParametricEQBandEditorPanel (zuCustomLookAndFeel* lf)
    : zuAdvancedPanel (lf, "band editor")
{
    randomizationStrip.setLookAndFeelPointer (lf);
    randomizationStrip.setRandomizationGroups ({ "curveeq-band" });
    randomizationStrip.setAmountButtonWidth (30);
    // The strip's own group matches no control; the band is changed through the owning panel.
    randomizationStrip.setOnRandomize ([this] (float)
                                       {
                                           if (onRandomizeBand)
                                               onRandomizeBand(); });
    randomizationStrip.setOnReset ([this]
                                   {
                                       if (onResetBand)
                                           onResetBand(); });
    addAndMakeVisible (randomizationStrip);

    // Item IDs start at 1, because a ComboBox uses 0 for no selection. An ID is therefore the type
    // number plus one.
    typeCombo.addItemList (typeNames, 1);
    typeCombo.setTooltip ("Filter type for selected band");
    addAndMakeVisible (typeCombo);

    makeKnob (freqKnob, "Freq", 0, "Frequency for selected band");
    freqKnob.setTextValueSuffix (" Hz");
    // This range holds while the knob is unbound; a SliderAttachment replaces it with the
    // parameter's own range.
    freqKnob.setRange (20.0, 20000.0, 1.0);
    // Puts 1000 Hz at the middle of the knob's travel, so the low frequencies are not squeezed
    // into its first few degrees.
    freqKnob.setSkewFactorFromMidPoint (1000.0);
    makeKnob (qxKnob, "Qx", 2, "Q multiplier for this band (x Global Q)");
    qxKnob.setRange (0.1, 1.0, 0.01);
    makeKnob (gxKnob, "Gx", 2, "Gain multiplier for this band (x Global Gain)");
    gxKnob.setRange (-1.0, 1.0, 0.01);
    for (auto* knob : { &freqKnob, &qxKnob, &gxKnob })
    {
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, bandTextBoxWidth, bandTextBoxHeight);
        addAndMakeVisible (*knob);
    }

    updateSizeForScale();
}

// Drops the attachments while the knobs and the box they listen to still exist.
ParametricEQBandEditorPanel::~ParametricEQBandEditorPanel()
{
    detachBand();
    randomizationStrip.setLookAndFeelPointer (nullptr);
}

// Cuts the link without touching parameter values. The band index, title and parameter IDs keep
// their last values.
void ParametricEQBandEditorPanel::detachBand()
{
    typeAttachment.reset();
    freqAttachment.reset();
    qAttachment.reset();
    gainAttachment.reset();
}

// Old attachments must go first: a new attachment pushes its parameter's value into the knob, and
// an old one still listening would write that value into the previous band.
void ParametricEQBandEditorPanel::setBand (int index, juce::AudioProcessorValueTreeState* store, const juce::String& prefix)
{
    detachBand();
    if (index < 0)
        return;

    parameterStore = store;
    peqPrefix = prefix;
    bandIndex = index;
    title = "band " + juce::String (index + 1);
    repaint();

    // The ID carries the zero-based index while the title counts from one: index 3 ends its IDs in
    // "3" and shows "band 4".
    const auto idOf = [&] (const char* field)
    { return peqPrefix + field + juce::String (index); };
    const auto has = [&] (const juce::String& id)
    { return parameterStore != nullptr && parameterStore->getParameter (id) != nullptr; };

    // Runs parallel to fields below, so both must keep the order frequency, Q, gain.
    const std::pair<zuRandomizableSlider*, std::unique_ptr<SliderAttachment>*> knobs[] { { &freqKnob, &freqAttachment }, { &qxKnob, &qAttachment }, { &gxKnob, &gainAttachment } };
    const char* fields[] { zu::ids::parametricEq::bandFreq, zu::ids::parametricEq::bandQ, zu::ids::parametricEq::bandGain };
    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        auto& [knob, attachment] = knobs[i];
        const auto id = idOf (fields[i]);
        if (has (id))
            *attachment = std::make_unique<SliderAttachment> (*parameterStore, id, *knob);
        // The ID is set even when no parameter was found, so the knob no longer carries the
        // previous band's ID.
        knob->parameterID = id;
        knob->refreshRandomizableProperty();
    }

    const auto typeId = idOf (zu::ids::parametricEq::bandType);
    if (has (typeId))
        typeAttachment = std::make_unique<ComboBoxAttachment> (*parameterStore, typeId, typeCombo);
    typeCombo.parameterID = typeId;
    typeCombo.updateRandomizableProperty();
}

// The inner lambda holds a reference to the member callback, so an owner can replace a callback
// later without connecting again. An empty callback is skipped.
void ParametricEQBandEditorPanel::connectHandlers()
{
    const auto forward = [] (std::function<void()>& callback)
    {
        return [&callback]
        {
            if (callback)
                callback();
        };
    };
    freqKnob.onValueChange = forward (onFrequencyChanged);
    qxKnob.onValueChange = forward (onQChanged);
    gxKnob.onValueChange = forward (onGainChanged);
    typeCombo.onChange = forward (onTypeChanged);
}

void ParametricEQBandEditorPanel::updateSizeForScale()
{
    const auto scaled = [this] (float k)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (k) : static_cast<int> (k); };
    for (auto* knob : { &freqKnob, &qxKnob, &gxKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, scaled (bandTextBoxWidth), scaled (bandTextBoxHeight));
    // Without a look and feel the sum is 75 + 156 + 28 + 80 = 339, above the minimum of 330. The
    // height sum is 66, so there the minimum of 70 applies.
    const int width = juce::jmax (scaled (comboWidth) + 3 * scaled (knobWidth) + 7 * scaled (bandGap) + scaled (80), scaled (330));
    const int height = juce::jmax (scaled (knobWidth) + 2 * scaled (bandGap) + scaled (6), scaled (70));
    setSize (width, height);
    // setSize calls resized only when the size changes, so the layout is run explicitly as well.
    resized();
}

void ParametricEQBandEditorPanel::resized()
{
    const auto scaled = [this] (float k)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (k) : static_cast<int> (k); };
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY();
    const int innerHeight = juce::jmax (bounds.getHeight() - 2 * scaled (border), 0);

    const int stripHeight = lookAndFeel != nullptr ? static_cast<int> (lookAndFeel->smallButtonSize * lookAndFeel->uiScale) : 24;
    randomizationStrip.setBounds (x + scaled (stripInset), scaled (bandGap), randomizationStrip.getRequiredWidth(), stripHeight);
    // At scale 1 and height 70 the inner height is 64, which gives 2 * (3 + 32 - 4) - 18 = 44,
    // below the strip.
    typeCombo.setBounds (x + scaled (stripInset), 2 * (y + scaled (border) + innerHeight / 2 - scaled (bandGap)) - scaled (comboHeight), scaled (comboWidth), scaled (comboHeight));

    // At scale 1 the knobs start at 101, 157 and 213.
    int knobX = x + scaled (stripInset) + 5 * scaled (bandGap) + scaled (comboWidth);
    for (auto* knob : { &freqKnob, &qxKnob, &gxKnob })
    {
        knob->setBounds (knobX, y + scaled (border), scaled (knobWidth), innerHeight);
        knobX += scaled (knobWidth) + scaled (bandGap);
    }
}
} // namespace zu::gui
