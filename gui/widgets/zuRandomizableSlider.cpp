/*
 * Adds modulation display and extra press gestures to a JUCE slider. While visible and given a
 * value callback it is registered with the shared display, and refreshModulationDisplay copies the
 * current value into the component's properties. Each press is classified once in mouseDown, and
 * pressConsumed carries the verdict to the drag and the release. Default and random single values
 * go through setValueAsUserEdit, so they look like a user's drag to listeners.
 */
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
// The modulation manager's own change tolerance, so both write on the same changes.
constexpr double displayTolerance = 0.001;
} // namespace

zuRandomizableSlider::zuRandomizableSlider()
{
    setMouseCursor (zu::gui::getPinchCursor());
}

zuRandomizableSlider::~zuRandomizableSlider()
{
    // The display was handed a reference to this slider, so it has to be dropped before the slider
    // goes.
    display->remove (*this);
}

void zuRandomizableSlider::refreshRandomizableProperty()
{
    zu::gui::mirrorRandomizableProperty (*this, lockMap, parameterID);
}

void zuRandomizableSlider::setModulationCallbacks (std::function<float()> modulationValue, std::function<bool()> modulated)
{
    getModulationValue = std::move (modulationValue);
    isModulated = std::move (modulated);
    // Done here as well as on visibility changes, because an empty value callback takes the slider
    // off the display.
    updateModulationDisplayRegistration();
}

std::optional<zuRandomizableSlider::ModulationArc> zuRandomizableSlider::getModulationArc()
{
    // Only the editor's look-and-feel draws the modulation on a knob's ring.
    auto* customLook = dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
    if (customLook == nullptr || ! isRotary())
        return std::nullopt;
    const auto knob = customLook->getKnobArc (*this);
    return ModulationArc { knob.centre, knob.radius, knob.thickness, zuCustomLookAndFeel::knobArcStart, zuCustomLookAndFeel::knobArcEnd };
}

void zuRandomizableSlider::updateModulationDisplayRegistration()
{
    // A hidden slider is taken off, so it is not kept up to date while nobody can see it.
    if (isVisible() && getModulationValue)
        display->add (*this);
    else
        display->remove (*this);
}

void zuRandomizableSlider::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    updateModulationDisplayRegistration();
}

void zuRandomizableSlider::refreshModulationDisplay()
{
    using Control = zu::modulation::ModulatableControl;
    auto& props = getProperties();
    const bool active = props.getWithDefault (Control::hasModulationProperty, false);
    if (! active)
    {
        // The first call after modulation ends removes the value and repaints; later ones find
        // nothing to remove and do no work.
        if (props.contains (Control::modulationValueProperty))
        {
            props.remove (Control::modulationValueProperty);
            repaint();
        }
        return;
    }

    const auto value = getModulationValue ? (double) getModulationValue() : 0.0;
    const auto* shown = props.getVarPointer (Control::modulationValueProperty);
    // Compared with the value last written, so slow drift still gets through: after 0.5, a reading
    // of 0.5005 is skipped and 0.502 is stored. A missing value is written whatever it is.
    if (shown != nullptr && std::abs ((double) *shown - value) <= displayTolerance)
        return;
    props.set (Control::modulationValueProperty, value);
    // The value itself is not drawn; the manager's timer repaints when the drawn arc moves, so a
    // second repaint here would only paint the same knob again.
    if (currentModulation() != paintedModulation)
        repaint();
}

zuRandomizableSlider::ShownModulation zuRandomizableSlider::currentModulation() const
{
    using Control = zu::modulation::ModulatableControl;
    const auto& props = getProperties();
    const bool active = props.getWithDefault (Control::hasModulationProperty, false);
    // Reports zero when inactive, so a leftover position does not count as a change.
    return { active, active ? (double) props.getWithDefault (Control::modulatedNormProperty, 0.0) : 0.0 };
}

void zuRandomizableSlider::paint (juce::Graphics& g)
{
    // Records what this paint shows, which refreshModulationDisplay later compares against to
    // decide on a repaint.
    paintedModulation = currentModulation();
    juce::Slider::paint (g);
}

void zuRandomizableSlider::mouseDown (const juce::MouseEvent& e)
{
    using zu::gui::PressGesture;
    const auto gesture = zu::gui::classifyPress (e.mods);
    // Set before any callback runs. A gesture with no callback or parameter ID is still consumed
    // and never turns into a drag.
    pressConsumed = gesture != PressGesture::normal;

    switch (gesture)
    {
        case PressGesture::hostMenu:
            if (hostMenuCallback && parameterID.isNotEmpty())
                hostMenuCallback (parameterID, e.getScreenPosition());
            break;
        case PressGesture::openModulationEditor:
            if (onOpenModulationEditor && parameterID.isNotEmpty())
                onOpenModulationEditor (parameterID, getName(), getScreenBounds());
            break;
        case PressGesture::normal:
            juce::Slider::mouseDown (e);
            break;
        case PressGesture::toggleModulation:
            if (onToggleModulation && parameterID.isNotEmpty())
                onToggleModulation (parameterID);
            break;
        case PressGesture::randomValue:
            setRandomValue();
            break;
        case PressGesture::toggleLock:
            if (lockMap != nullptr && parameterID.isNotEmpty())
            {
                zu::toggleRandomizable (*lockMap, parameterID);
                refreshRandomizableProperty();
                repaint();
            }
            break;
    }
}

void zuRandomizableSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The base class did not see a consumed press, so a drag from it must not move the value.
    if (! pressConsumed)
        juce::Slider::mouseDrag (e);
}

void zuRandomizableSlider::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (pressConsumed, false))
        return;
    juce::Slider::mouseUp (e);
}

void zuRandomizableSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
        setValueAsUserEdit (defaultValue);
}

void zuRandomizableSlider::setValueAsUserEdit (double newValue)
{
    // The attachment sees the drag notification as the gesture; the value must reach it inside.
    const ScopedDragNotification gesture (*this);
    // Synchronous, because an asynchronous change would arrive after the drag had already ended.
    setValue (newValue, juce::sendNotificationSync);
}

void zuRandomizableSlider::setRandomValue()
{
    auto& random = juce::Random::getSystemRandom();
    const auto low = getMinimum(), span = getMaximum() - getMinimum();
    if (isTwoValue())
    {
        // The two draws come in either order, so they are sorted before being set as minimum and
        // maximum.
        const auto a = low + random.nextDouble() * span, b = low + random.nextDouble() * span;
        setMinAndMaxValues (juce::jmin (a, b), juce::jmax (a, b), juce::sendNotificationAsync);
        return;
    }
    // Uniform over the range, ignoring any skew: from -12 to 12, a draw of 0.75 gives 6.
    setValueAsUserEdit (low + random.nextDouble() * span);
}

void zuRandomizableSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    repaintTextBox();
}

void zuRandomizableSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaintTextBox();
}

void zuRandomizableSlider::repaintTextBox()
{
    // Limits the hover repaint to the text box; a slider whose layout has none is repainted whole.
    const auto textBox = getLookAndFeel().getSliderLayout (*this).textBoxBounds;
    if (textBox.isEmpty())
        repaint();
    else
        repaint (textBox);
}
