#pragma once

#include "modulation/ModulationSettings.h"

namespace zu::modulation
{
// The engine-wide values every modulator's rate depends on, read once per tick.
struct GlobalModulationValues
{
    static constexpr float defaultRate = 7.83f;

    double bpm = 120.0;
    float rate = defaultRate;
    float smoothingMs = 42.0f;
    bool tempoSync = false;
    int noteValueIndex = 7;

    bool operator== (const GlobalModulationValues&) const = default;
};

// A modulator's LFO rate in Hz: free modulators run at a fraction of the global rate, synced ones
// at their note value scaled by the global rate (or by the global note value under global sync).
float computeRate (const ModulationSettings& settings, const GlobalModulationValues& globals) noexcept;
} // namespace zu::modulation
