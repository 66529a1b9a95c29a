#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/RandomizableStates.h"
#include "gui/widgets/RandomizableControl.h"

class zuRandomizableSlider;
class zuRandomizableButton;

namespace zu
{
class RandomizationManager;
}

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu::gui
{
// The common base of every effect panel: the editor and the tab contents hand any panel its
// randomization context, modulation manager and host-menu callback, and ask it to randomize or
// reset itself, without knowing its type. The pointers refer to processor-owned objects.
class RandomizableEffectComponent : public juce::Component
{
public:
    RandomizableEffectComponent() = default;
    ~RandomizableEffectComponent() override;

    // amount: 1 draws anew, less moves each value only that part of the way (as a strip click).
    virtual void randomizeParameters (float amount = 1.0f) = 0;
    virtual void resetParametersToDefaults() = 0;
    virtual juce::StringArray getRandomizationGroups() const { return {}; }
    virtual void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry);
    virtual void configureControls() {}
    virtual void setHostParameterMenuCallback (HostParameterMenuCallback callback);
    virtual void setModulationManager (modulation::zuModulationManager* manager) { modulationManager = manager; }

    // Per-control hooks the panels call from configureControls; nothing to do here yet.
    void sliderParameterHook (zuRandomizableSlider&, const juce::String&) {}
    void buttonParameterHook (juce::Button&, const juce::String&) {}

    // Gives every randomizable control below `root` its own copy of the callback.
    static void installHostParameterMenuCallback (juce::Component& root, const HostParameterMenuCallback& callback);

    RandomizableStateMap* stateMap = nullptr;
    RandomizationManager* randomizationManager = nullptr;
    ParameterRandomizableStates* parameterRandomizableStates = nullptr;
    modulation::zuModulationManager* modulationManager = nullptr;

    const HostParameterMenuCallback& getHostParameterMenuCallback() const noexcept { return hostMenuCallback; }

private:
    HostParameterMenuCallback hostMenuCallback;

    JUCE_DECLARE_NON_COPYABLE (RandomizableEffectComponent)
};
} // namespace zu::gui
