/*
 * Sorts each press by its modifiers into a host menu request, a plain toggle click or a right
 * click on the key's flag. The lock map takes precedence over the parameter-state store, and with
 * neither set a right click changes nothing. Right presses and releases are kept from
 * juce::ToggleButton, so they do not toggle the button.
 */
#include "gui/widgets/RandomizableToggleButton.h"
#include "core/ZuEffectAudioProcessor.h"

namespace zu::gui
{
RandomizableToggleButton::RandomizableToggleButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void RandomizableToggleButton::updateRandomizableProperty()
{
    mirrorRandomizableProperty (*this, lockMap, key);
}

void RandomizableToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // This branch returns even when no callback or key is set, so the gesture neither toggles the
    // button nor flips the flag.
    if (classifyPress (e.mods) == PressGesture::hostMenu)
    {
        if (hostMenuCallback && key.isNotEmpty())
            hostMenuCallback (key, e.getScreenPosition());
        return;
    }
    if (! e.mods.isRightButtonDown())
    {
        juce::ToggleButton::mouseDown (e);
        return;
    }

    rightClickPending = true;
    if (key.isEmpty())
        return;
    if (lockMap != nullptr)
    {
        zu::toggleRandomizable (*lockMap, key);
        updateRandomizableProperty();
        repaint();
    }
    else if (parameterStates != nullptr)
    {
        flipStoredFlag();
        repaint();
    }
}

void RandomizableToggleButton::flipStoredFlag()
{
    if (processor == nullptr)
    {
        zu::toggleRandomizable (*parameterStates, key);
        return;
    }
    {
        // The inner block releases the store lock before the host is told, so the host is not
        // called while it is held.
        const juce::ScopedLock sl (processor->slotManager.getStoreLock());
        zu::toggleRandomizable (*parameterStates, key);
    }
    processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void RandomizableToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        rightClickPending = false;
        return;
    }
    juce::ToggleButton::mouseUp (e);
}

void RandomizableToggleButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
        setToggleState (defaultState, juce::sendNotification);
}
} // namespace zu::gui
