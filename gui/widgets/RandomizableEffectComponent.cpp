/*
 * Keeps the randomization pointers and the host-menu callback handed to an effect panel, and
 * spreads the callback through the controls below it. The spreading is a single pass over the
 * component tree as it stands, so a control added later has no callback until the pass runs again.
 * The pointers are only stored here, not passed on to the children.
 */
#include "gui/widgets/RandomizableEffectComponent.h"

#include "gui/widgets/RandomizableToggleButton.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"

namespace zu::gui
{
RandomizableEffectComponent::~RandomizableEffectComponent()
{
    hostMenuCallback = nullptr;
}

void RandomizableEffectComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    stateMap = map;
    randomizationManager = registry;
}

void RandomizableEffectComponent::setHostParameterMenuCallback (HostParameterMenuCallback callback)
{
    hostMenuCallback = std::move (callback);
    // An empty callback is stored but not spread, so the controls keep the copies they already
    // have.
    if (hostMenuCallback)
        installHostParameterMenuCallback (*this, hostMenuCallback);
}

namespace
{
    // The first kind that matches takes the callback, so a two-value slider is never taken for another.
    void giveCallback (juce::Component& child, const HostParameterMenuCallback& callback)
    {
        if (auto* range = dynamic_cast<TwoValueRotarySlider*> (&child))
            range->hostParameterMenuCallback = callback;
        else if (auto* slider = dynamic_cast<zuRandomizableSlider*> (&child))
            slider->setHostParameterMenuCallback (callback);
        else if (auto* combo = dynamic_cast<zuRandomizableComboBox*> (&child))
            combo->setHostParameterMenuCallback (callback);
        else if (auto* button = dynamic_cast<zuRandomizableButton*> (&child))
            button->setHostParameterMenuCallback (callback);
        else if (auto* toggle = dynamic_cast<RandomizableToggleButton*> (&child))
            toggle->setHostParameterMenuCallback (callback);
    }
} // namespace

void RandomizableEffectComponent::installHostParameterMenuCallback (juce::Component& root, const HostParameterMenuCallback& callback)
{
    for (auto* child : root.getChildren())
    {
        giveCallback (*child, callback);
        // Descends into every child, matched or not, since controls may sit inside plain
        // containers. The root itself is not given the callback.
        installHostParameterMenuCallback (*child, callback);
    }
}
} // namespace zu::gui
