#pragma once

#include "modulation/ModulationEngine.h"

namespace zu::modulation
{
// Placeholder manager: owns the processor's engine and forwards the host tempo until the
// per-parameter modulation records are built.
class zuModulationManager
{
public:
    void attach (juce::AudioProcessorValueTreeState* tree) { parameters = tree; }
    void setTempo (double bpm) noexcept { engine.setTempo (bpm); }
    ModulationEngine& getEngine() noexcept { return engine; }

private:
    ModulationEngine engine;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
};
} // namespace zu::modulation
