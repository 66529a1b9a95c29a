/*
 * Builds the settings controls, turns their changes into callbacks and stacks them in rows that
 * follow the UI scale. A change runs from the control through its lambda to a std::function
 * member, which the owner may set at any time after construction because it is looked up when the
 * change happens. Combo boxes use ids from 1, as JUCE reserves 0 for no selection, and the
 * callbacks get an index from 0 or, for the scale, a factor. Values shown by showUiScale are set
 * without notification, so they don't come back as changes.
 */
#include "gui/shell/SettingsPanel.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
// Value is deduced from both arguments, so the value must have exactly the callback's parameter
// type, such as int for int.
template <typename Value>
void callIfSet (const std::function<void (Value)>& callback, Value value)
{
    if (callback)
        callback (value);
}

struct ScaleItem
{
    const char* text;
    float factor;
};

// The position gives the combo box id, so "50%" is id 1 and "200%" is id 6. The 6 in
// factorForUiScaleId and showUiScale is the length of this table and must change with it.
constexpr ScaleItem scaleItems[] { { "50%", 0.5f }, { "75%", 0.75f }, { "100%", 1.0f }, { "125%", 1.25f }, { "150%", 1.5f }, { "200%", 2.0f } };
} // namespace

zuHeader::SettingsPanel::SettingsPanel (zuCustomLookAndFeel* lookAndFeelToUse)
    : lf (lookAndFeelToUse)
{
    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setFont (lf->getScaledFont (18.0f));
    titleLabel.setColour (juce::Label::textColourId, lf->textColour);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    // Pointers to members rather than the functions themselves, because the callbacks are still
    // empty while the constructor runs.
    const struct
    {
        juce::ToggleButton& toggle;
        const char* tooltip;
        std::function<void (bool)> SettingsPanel::*callback;
    } toggles[] {
        { parameterArtToggle, "Show animated parameter art visualization", &SettingsPanel::onParameterArtChanged },
        { largeIconsToggle, "Show large looper state icons overlaid on the plugin", &SettingsPanel::onLooperLargeIconsChanged },
        { signalLevelsToggle, "Show input/output level meters on effect components", &SettingsPanel::onDisplaySignalLevelsChanged },
        { adaaToggle, "Anti-Derivative Anti-Aliasing - reduces aliasing in saturation", &SettingsPanel::onAdaaChanged },
    };
    for (const auto& row : toggles)
    {
        row.toggle.setTooltip (row.tooltip);
        // The reference binds to the toggle member itself, not to the row, which is gone once the
        // constructor returns.
        row.toggle.onClick = [this, &toggle = row.toggle, callback = row.callback]
        { callIfSet (this->*callback, toggle.getToggleState()); };
        addAndMakeVisible (row.toggle);
    }

    setUpRowLabel (looperModeLabel, "Looper Mode:");
    looperModeBox.addItem ("Simple", 1);
    looperModeBox.addItem ("Advanced", 2);
    looperModeBox.setTooltip ("Simple: basic looper controls\nAdvanced: extended looper with additional features");
    looperModeBox.onChange = [this]
    {
        // Without a selection the id is 0 and would be reported as -1. "Simple" is passed on as 0
        // and "Advanced" as 1.
        if (looperModeBox.getSelectedId() > 0)
            callIfSet (onLooperModeChanged, looperModeBox.getSelectedId() - 1);
    };
    addAndMakeVisible (looperModeBox);

    setUpRowLabel (oversamplingLabel, "Oversampling:");
    int id = 1;
    // Ids run from 1 to 5 and the callback gets the id less one: "Off" gives 0, "2x" gives 1 and
    // "16x" gives 4, which is the exponent of two and not the factor.
    for (const auto* text : { "Off", "2x", "4x", "8x", "16x" })
        oversamplingBox.addItem (text, id++);
    oversamplingBox.setTooltip ("Internal oversampling - improves audio quality at high frequencies.\nHigher = better quality but more CPU");
    oversamplingBox.onChange = [this]
    { callIfSet (onOversamplingChanged, oversamplingBox.getSelectedId() - 1); };
    addAndMakeVisible (oversamplingBox);

    setUpRowLabel (uiScaleLabel, "UI Scale:");
    id = 1;
    for (const auto& item : scaleItems)
        uiScaleBox.addItem (item.text, id++);
    uiScaleBox.setTooltip ("Scale the entire plugin UI.\nUse mouse wheel to fine-tune scale outside the plugin window");
    uiScaleBox.onChange = [this]
    {
        // Id 0 stands for a scale outside the list, as showUiScale sets it, and must not be turned
        // into a factor.
        if (uiScaleBox.getSelectedId() >= 1)
            callIfSet (onUiScaleChanged, factorForUiScaleId (uiScaleBox.getSelectedId()));
    };
    addAndMakeVisible (uiScaleBox);
}

void zuHeader::SettingsPanel::setUpRowLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (lf->getScaledFont (14.0f));
    label.setColour (juce::Label::textColourId, lf->textColour);
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
}

// Ids outside 1 to 6 give 1.0, which also keeps the table access in range: id 4 reads index 3 and
// returns 1.25.
float zuHeader::SettingsPanel::factorForUiScaleId (int id) noexcept
{
    return id >= 1 && id <= 6 ? scaleItems[id - 1].factor : 1.0f;
}

// Compares whole percentages and accepts a difference of one point, so that a scale slightly off
// through rounding still selects its item: 1.24 gives 124 and selects "125%", while 1.22 gives 122
// and is shown as text.
void zuHeader::SettingsPanel::showUiScale (float scale, float chosenBeyondScreen)
{
    const auto percent = juce::roundToInt (scale * 100.0f);
    for (int i = 0; i < 6; ++i)
        if (std::abs (percent - juce::roundToInt (scaleItems[i].factor * 100.0f)) <= 1)
        {
            uiScaleBox.setSelectedId (i + 1, juce::dontSendNotification);
            return;
        }
    const auto chosen = juce::roundToInt (chosenBeyondScreen * 100.0f);
    auto text = juce::String (percent) + "%";
    // With the default of 0 for the chosen scale this never applies to a positive scale, and the
    // plain percentage stays.
    if (chosen > percent)
        text = juce::String (chosen) + "% (" + text + " fits)";
    // The id has to be cleared first, because selecting 0 blanks the box and would wipe out a text
    // set before it.
    uiScaleBox.setSelectedId (0, juce::dontSendNotification);
    uiScaleBox.setText (text, juce::dontSendNotification);
}

void zuHeader::SettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (lf->backgroundColour);
    g.setColour (lf->outlineColour);
    // At least one pixel, so the border doesn't vanish at small scales: 0.5 times a thickness of 1
    // gives 0.5, which is raised to 1.
    g.drawRect (getLocalBounds(), static_cast<int> (juce::jmax (lf->uiScale * lf->outlineThickness, 1.0f)));
}

// Cuts rows off the top of the remaining area, so the order of the calls is the order on screen.
// At scale 1 the margins, title, rows and gaps add up to 285, which leaves room within baseHeight.
void zuHeader::SettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (lf->scaled (10.0f));
    // Limits each row to the height that is left: with 20 remaining, a row of 25 gets 20 and later
    // ones get none.
    const auto take = [&area] (int height)
    { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); };
    const auto row = lf->scaled (25.0f);
    const auto smallGap = lf->scaled (5.0f);
    const auto gap = lf->scaled (10.0f);
    const auto labelledRow = [&] (juce::Label& label, juce::ComboBox& box)
    {
        auto r = take (row);
        // Fonts are set again here because the constructor's sizes leave out uiScale, which can
        // change while the panel exists.
        label.setFont (lf->getScaledFont (14.0f * lf->uiScale));
        label.setBounds (r.removeFromLeft (juce::jmin (r.getWidth(), lf->scaled (100.0f))));
        box.setBounds (r);
    };

    titleLabel.setFont (lf->getScaledFont (18.0f * lf->uiScale));
    titleLabel.setBounds (take (lf->scaled (30.0f)));
    take (gap);
    parameterArtToggle.setBounds (take (row));
    take (smallGap);
    largeIconsToggle.setBounds (take (row));
    take (smallGap);
    signalLevelsToggle.setBounds (take (row));
    take (gap);
    labelledRow (looperModeLabel, looperModeBox);
    take (gap);
    adaaToggle.setBounds (take (row));
    take (gap);
    labelledRow (oversamplingLabel, oversamplingBox);
    take (gap);
    labelledRow (uiScaleLabel, uiScaleBox);
}
