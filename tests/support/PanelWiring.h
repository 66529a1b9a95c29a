#pragma once

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/RandomizableEffectComponent.h"

namespace zu::test
{
// What a panel's owner does after the panel's own setup: hands it the processor's state store,
// lets it configure its controls, then gives it the randomization context (unless the test wants
// to do that later).
inline void wireAsItsOwnerDoes (gui::RandomizableEffectComponent& panel, ZuEffectAudioProcessor& processor, bool withRandomizationContext = true)
{
    panel.parameterRandomizableStates = &processor.parameterRandomizableStates;
    panel.configureControls();
    if (withRandomizationContext)
        panel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
}
} // namespace zu::test
