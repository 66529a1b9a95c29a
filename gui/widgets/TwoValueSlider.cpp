/*
 * Keeps two ordered values in one range and runs the gestures that change them. A mouse press
 * either triggers a service, opens a text field or picks the nearer end for a drag; the drag then
 * asks the subclass for a raw value, which is snapped here. Drags, typed numbers, random pairs and
 * defaults all end in applyValues, which stores, repaints and notifies. The range has to be set
 * before the values, because the setters clamp to whatever range is current. The lock state lives
 * in an external map and is mirrored into a component property for painting.
 */
#include "gui/widgets/TwoValueSlider.h"

#include "gui/widgets/LockToggle.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>

namespace zu::gui
{
namespace
{
    const juce::Identifier randomizableProperty ("randomizable");

    // Written so that a NaN lands on the minimum instead of passing the clamp.
    double clampTo (double value, double minimum, double maximum)
    {
        if (! (value >= minimum))
            return minimum;
        return value <= maximum ? value : maximum;
    }

    // A skew of 1 or one that is not positive counts as linear, which also keeps valueOfProportion
    // from dividing by zero.
    bool hasSkew (double skew) { return skew != 1.0 && skew > 0.0; }
} // namespace

TwoValueSlider::TwoValueSlider()
{
    setupLabel (minValueLabel);
    setupLabel (maxValueLabel);
    // Does nothing if the program's look-and-feel is not in effect yet; openLabel repeats it
    // before an edit.
    refreshLabelLook();
    setMouseCursor (getPinchCursor());
}

TwoValueSlider::~TwoValueSlider()
{
    minValueLabel.removeListener (this);
    maxValueLabel.removeListener (this);
}

void TwoValueSlider::setupLabel (juce::Label& label)
{
    // The last argument keeps typed text when the field loses focus, so clicking elsewhere commits
    // it.
    label.setEditable (true, true, false);
    label.setJustificationType (juce::Justification::centred);
    label.addListener (this);
    // Added without being shown: until openLabel makes a label visible, clicks on the value row
    // reach the slider itself.
    addChildComponent (label);
}

// The value is not clamped, so callers pass one inside the range; with a skew, a negative
// proportion could turn into NaN in the power. For 0 to 10 and skew 2, value 5 gives 0.25.
double TwoValueSlider::proportionOfValue (double value) const
{
    if (rangeMaximum <= rangeMinimum)
        return 0.0;
    auto p = (value - rangeMinimum) / (rangeMaximum - rangeMinimum);
    if (hasSkew (skewFactor))
        p = std::pow (p, skewFactor);
    return p;
}

// Clamping before the inverse power lets callers pass a position beyond either end. For 0 to 10
// and skew 2, proportion 0.25 gives 5 again.
double TwoValueSlider::valueOfProportion (double proportion) const
{
    auto p = clampTo (proportion, 0.0, 1.0);
    if (hasSkew (skewFactor))
        p = std::pow (p, 1.0 / skewFactor);
    return rangeMinimum + (rangeMaximum - rangeMinimum) * p;
}

double TwoValueSlider::snapValue (double value) const
{
    auto v = clampTo (value, rangeMinimum, rangeMaximum);
    // Steps count from the range minimum, not from zero, and rounding up can overshoot, hence the
    // second clamp. With 1 to 11 in steps of 4, value 6 becomes 5, while 11 is 2.5 steps, rounds
    // to 3 steps or 13, and is brought back to 11.
    if (interval > 0.0)
        v = clampTo (rangeMinimum + std::round ((v - rangeMinimum) / interval) * interval, rangeMinimum, rangeMaximum);
    return v;
}

// The held values are clamped but not snapped, and onValueChange is not called. The attachment
// relies on setting the range first and loading the parameter values afterwards.
void TwoValueSlider::setRange (double minimum, double maximum, double newInterval, double newSkew)
{
    rangeMinimum = minimum;
    rangeMaximum = maximum;
    interval = newInterval;
    skewFactor = newSkew;
    const auto low = clampTo (minValue, rangeMinimum, rangeMaximum);
    const auto high = clampTo (maxValue, rangeMinimum, rangeMaximum);
    minValue = std::min (low, high);
    maxValue = std::max (low, high);
    repaint();
}

// Every setter reports a change of either end: when a new low value passes the high end the low
// end may keep its number while the high one moves, and the bound high parameter must follow.
void TwoValueSlider::applyValues (double low, double high, bool notify)
{
    // Compared before the new values are stored, while the callback runs after, because the bound
    // write-back reads both ends through the getters.
    const auto changed = low != minValue || high != maxValue;
    minValue = low;
    maxValue = high;
    repaint();
    if (notify && changed && onValueChange)
        onValueChange();
}

// A low value above the high end does not stop there: the old high value becomes the low one and
// the new value the high one. From 20 to 60, setting the low end to 70 gives 60 to 70.
void TwoValueSlider::setMinValue (double value, bool notify)
{
    const auto v = snapValue (value);
    if (v > maxValue)
        applyValues (maxValue, v, notify);
    else
        applyValues (v, maxValue, notify);
}

// The mirror case: from 20 to 60, setting the high end to 10 gives 10 to 20.
void TwoValueSlider::setMaxValue (double value, bool notify)
{
    const auto v = snapValue (value);
    if (v < minValue)
        applyValues (v, minValue, notify);
    else
        applyValues (minValue, v, notify);
}

// Accepts the pair in either order and reports both ends with a single notification.
void TwoValueSlider::setValues (double low, double high, bool notify)
{
    const auto a = snapValue (low);
    const auto b = snapValue (high);
    applyValues (std::min (a, b), std::max (a, b), notify);
}

void TwoValueSlider::showModulation (bool& shownActive, float& shownValue, bool active, float normalisedValue)
{
    if (active == shownActive && normalisedValue == shownValue)
        return;
    shownActive = active;
    shownValue = normalisedValue;
    repaint();
}

void TwoValueSlider::setLowModulationDisplay (bool active, float normalisedValue)
{
    showModulation (lowModulationActive, lowModulationValue, active, normalisedValue);
}

void TwoValueSlider::setHighModulationDisplay (bool active, float normalisedValue)
{
    showModulation (highModulationActive, highModulationValue, active, normalisedValue);
}

// The property does not follow the map by itself, so call this once the map and key are set and
// after the map changes elsewhere. Without a map or key the property is left as it was.
void TwoValueSlider::refreshRandomizableProperty()
{
    if (stateMap == nullptr || randomizationKey.isEmpty())
        return;
    getProperties().set (randomizableProperty, isRandomizable (*stateMap, randomizationKey));
    repaint();
}

// A control without a map counts as free to randomize, although isRandomizableShown gives false
// for it until the property is set, so no mark is painted.
bool TwoValueSlider::isRandomizableByLock() const
{
    return stateMap == nullptr || isRandomizable (*stateMap, randomizationKey);
}

// The draws are positions along the control, so with a skew they are spread evenly over the track
// or arc and not over the values.
void TwoValueSlider::setRandomValues (juce::Random& random)
{
    const auto a = valueOfProportion (random.nextDouble());
    const auto b = valueOfProportion (random.nextDouble());
    setValues (std::min (a, b), std::max (a, b), true);
}

void TwoValueSlider::resetToDefaults()
{
    // Defaults pass through the same snapping, so one outside the range ends up at its limit.
    setValues (defaultMinValue, defaultMaxValue, true);
}

bool TwoValueSlider::isRandomizableShown() const
{
    return getProperties().getWithDefault (randomizableProperty, false);
}

void TwoValueSlider::setName (const juce::String& newName)
{
    displayName = newName;
    repaint();
}

zuCustomLookAndFeel* TwoValueSlider::getCustomLookAndFeel() const
{
    return dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
}

float TwoValueSlider::getScale() const
{
    auto* lf = getCustomLookAndFeel();
    return lf != nullptr ? lf->uiScale : 1.0f;
}

int TwoValueSlider::scaled (float k) const
{
    // The cast drops the fraction: 3.2 at scale 1.5 is 4.8 and becomes 4 pixels.
    return static_cast<int> (k * getScale());
}

juce::Rectangle<int> TwoValueSlider::getValueRowBounds() const
{
    auto bounds = getLocalBounds();
    return bounds.removeFromBottom (std::min (getHeight(), scaled (20.0f)));
}

juce::String TwoValueSlider::fixedText (double value, int decimals)
{
    // JUCE writes a double with no decimals in its shortest form ("1.5"), not rounded.
    if (decimals <= 0)
        return juce::String (static_cast<juce::int64> (std::llround (value)));
    return juce::String (value, decimals);
}

juce::String TwoValueSlider::formatValue (double value) const
{
    return fixedText (value, numDecimalPlaces);
}

juce::String TwoValueSlider::getValueRowText() const
{
    if (! showsValues())
        return displayName;
    // The suffix is written once, after the second value, as in "2.0 - 5.0 ms" for a suffix of "
    // ms".
    return formatValue (minValue) + " - " + formatValue (maxValue) + textValueSuffix;
}

TwoValueSlider::End TwoValueSlider::endNearestTo (juce::Point<float> position) const
{
    const auto toLow = position.getDistanceFrom (getEndPoint (minValue));
    const auto toHigh = position.getDistanceFrom (getEndPoint (maxValue));
    // When both ends share one spot the high end is picked; dragging it down still opens the
    // range, since setMaxValue pushes the low end along.
    return toLow < toHigh ? lowEnd : highEnd;
}

juce::String TwoValueSlider::parameterIDForCallback (juce::Point<float> position, End& end) const
{
    end = endNearestTo (position);
    if (end == lowEnd && lowParameterID.isNotEmpty())
        return lowParameterID;
    // Reached for the high end and for a low end without a parameter. There is no fallback the
    // other way: near an unbound high end the ID is empty, and mouseDown then skips the callback.
    end = highEnd;
    if (highParameterID.isNotEmpty())
        return highParameterID;
    end = none;
    return {};
}

void TwoValueSlider::paint (juce::Graphics& g)
{
    auto* lf = getCustomLookAndFeel();
    if (lf == nullptr)
        return;

    paintControl (g, *lf);

    // An open label covers only its half of the row, so the row text would show beside it.
    if (minValueLabel.isVisible() || maxValueLabel.isVisible())
        return;
    g.setFont (lf->getDefaultFont());
    g.setColour (lf->textColour);
    g.drawText (getValueRowText(), getValueRowBounds(), juce::Justification::centred, true);
}

void TwoValueSlider::resized()
{
    auto row = getValueRowBounds();
    // Each label gets the half that mouseDown assigns to its end; with an odd width the right one
    // is a pixel wider.
    minValueLabel.setBounds (row.removeFromLeft (row.getWidth() / 2));
    maxValueLabel.setBounds (row);
}

void TwoValueSlider::mouseMove (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void TwoValueSlider::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void TwoValueSlider::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void TwoValueSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;
    const auto left = mods.isLeftButtonDown();
    const auto right = mods.isRightButtonDown();
    End end = none;

    // The order of these checks decides combined keys: Alt wins over Ctrl, and the plain right
    // click comes last because it would catch the other right-button gestures. Each branch returns
    // even when its callback is unset, so a modified click never turns into a drag.
    if (left && mods.isAltDown())
    {
        const auto id = parameterIDForCallback (e.position, end);
        if (hostParameterMenuCallback && id.isNotEmpty())
            hostParameterMenuCallback (id, e.getScreenPosition());
        return;
    }
    if (left && mods.isCtrlDown())
    {
        const auto id = parameterIDForCallback (e.position, end);
        if (onOpenModulationEditor && id.isNotEmpty())
            onOpenModulationEditor (id, displayName + (end == lowEnd ? " Low" : " High"), getScreenBounds());
        return;
    }
    if (right && mods.isCtrlDown())
    {
        const auto id = parameterIDForCallback (e.position, end);
        if (onToggleModulation && id.isNotEmpty())
            onToggleModulation (id);
        return;
    }
    if (right && mods.isShiftDown())
    {
        juce::Random random;
        setRandomValues (random);
        return;
    }
    if (right)
    {
        if (stateMap != nullptr && randomizationKey.isNotEmpty())
        {
            // Flips the entry in the map and keeps the returned state in the property that
            // painting reads.
            getProperties().set (randomizableProperty, toggleRandomizable (*stateMap, randomizationKey));
            repaint();
        }
        return;
    }
    if (getValueRowBounds().toFloat().contains (e.position))
    {
        if (e.position.x < (float) getWidth() / 2.0f)
            openLabel (minValueLabel, minValue);
        else
            openLabel (maxValueLabel, maxValue);
        return;
    }

    // The target has to be set before onDragStart runs, because the attachment reads it there to
    // choose the parameter whose gesture begins.
    dragTarget = endNearestTo (e.position);
    lastDragPosition = e.position;
    if (onDragStart)
        onDragStart();
    repaint();
}

void TwoValueSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Presses that opened a menu, an editor or a text field set no target, so their drags end
    // here.
    if (dragTarget == none)
        return;

    const auto current = dragTarget == lowEnd ? minValue : maxValue;
    // Each step starts from the stored, already snapped value and the movement since the last
    // event. With an interval of 1, a 3 pixel move from 5 to 5.2 would snap back to 5 each time,
    // so the rule below takes it to 6.
    const auto step = dragStep (current, e.position - lastDragPosition, e.mods);
    auto value = snapValue (step.value);
    // Slow drags on a stepped control still step once the pointer moves more than a pixel.
    if (interval > 0.0 && std::abs (value - current) < interval / 2.0 && std::abs (step.movement) > 1.0)
        value = clampTo (current + (step.movement > 0.0 ? interval : -interval), rangeMinimum, rangeMaximum);

    if (dragTarget == lowEnd)
        setMinValue (value, true);
    else
        setMaxValue (value, true);
    lastDragPosition = e.position;
}

void TwoValueSlider::mouseUp (const juce::MouseEvent&)
{
    // The end callback fires only if a drag had begun, and the target is already cleared when it
    // runs.
    if (std::exchange (dragTarget, none) != none && onDragEnd)
        onDragEnd();
    repaint();
}

void TwoValueSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        resetToDefaults();
}

void TwoValueSlider::refreshLabelLook()
{
    auto* lf = getCustomLookAndFeel();
    if (lf == nullptr)
        return;
    // At rest the labels are fully transparent; only the colours used while editing are opaque.
    for (auto* label : { &minValueLabel, &maxValueLabel })
    {
        label->setFont (lf->getDefaultFont());
        label->setColour (juce::Label::textColourId, lf->textColour.withAlpha (0.0f));
        label->setColour (juce::Label::backgroundColourId, lf->backgroundColour.withAlpha (0.0f));
        label->setColour (juce::Label::outlineColourId, lf->outlineColour.withAlpha (0.0f));
        label->setColour (juce::Label::textWhenEditingColourId, lf->textColour.withAlpha (1.0f));
        label->setColour (juce::Label::backgroundWhenEditingColourId, lf->backgroundColour.withAlpha (1.0f));
        label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    }
}

void TwoValueSlider::openLabel (juce::Label& label, double value)
{
    refreshLabelLook();
    // Set silently, so that opening the field does not write the rounded number back as a new
    // value. The plain number is used, without the suffix or a subclass's formatting.
    label.setText (fixedText (value, numDecimalPlaces), juce::dontSendNotification);
    label.setVisible (true);
    label.showEditor();
}

void TwoValueSlider::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    const auto value = label == &minValueLabel ? minValue : maxValue;
    editor.setJustification (juce::Justification::centred);
    editor.setText (fixedText (value, numDecimalPlaces), false);
    // With everything selected, the first key typed replaces the old number.
    editor.selectAll();
    if (auto* lf = getCustomLookAndFeel())
    {
        editor.setColour (juce::TextEditor::textColourId, lf->textColour);
        editor.setColour (juce::TextEditor::backgroundColourId, lf->backgroundColour);
        editor.setColour (juce::TextEditor::highlightColourId, lf->fillColour);
        editor.setColour (juce::TextEditor::outlineColourId, lf->outlineColour.withAlpha (0.0f));
        // The text is already in the editor by now, and a new text colour alone would apply only
        // to text inserted later.
        editor.applyColourToAllText (lf->textColour);
    }
}

// A label hides whenever its editor closes, changed or not, so the value row comes back.
void TwoValueSlider::editorHidden (juce::Label* label, juce::TextEditor&)
{
    label->setVisible (false);
    repaint();
}

void TwoValueSlider::labelTextChanged (juce::Label* label)
{
    // Text after the number is ignored, and text without a number reads as 0, which the setter
    // then clamps into the range. A typed low value above the high end pushes that end, as in a
    // drag.
    const auto number = label->getText().getDoubleValue();
    if (label == &minValueLabel)
        setMinValue (number, true);
    else
        setMaxValue (number, true);
    label->setVisible (false);
    repaint();
}
} // namespace zu::gui
