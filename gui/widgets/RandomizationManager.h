#pragma once

#include "core/RandomizableStates.h"

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu
{
// Placeholder registry of randomizable controls; the panels fill the real one.
class RandomizationManager
{
public:
    explicit RandomizationManager (RandomizableStateMap& states) : randomizableStates (states) {}

    void setModulationManager (modulation::zuModulationManager* manager) noexcept { modulationManager = manager; }

private:
    RandomizableStateMap& randomizableStates;
    modulation::zuModulationManager* modulationManager = nullptr;
};
} // namespace zu
