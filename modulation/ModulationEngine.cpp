#include "modulation/ModulationEngine.h"

namespace zu::modulation
{
void ModulationEngine::prepare (double, int) {}
void ModulationEngine::setTempo (double) noexcept {}
void ModulationEngine::pushInputSamples (const float*, int) noexcept {}
void ModulationEngine::pushPlayerSamples (const float*, int) noexcept {}
float ModulationEngine::getModulationOffset (const juce::String&) const noexcept { return 0.0f; }
float ModulationEngine::getModulationOffset (int) const noexcept { return 0.0f; }
} // namespace zu::modulation
