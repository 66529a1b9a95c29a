/*
 * Turns a modulator's settings and the global values into an LFO rate in Hz, by free or
 * tempo-synced rules.
 */
#include "modulation/ModulationRate.h"
#include "modulation/NoteValues.h"

namespace zu::modulation
{
float computeRate (const ModulationSettings& settings, const GlobalModulationValues& globals) noexcept
{
    // A tempo of 0, below or NaN falls back to the free rules.
    const bool hasTempo = globals.bpm > 0.0;
    const double beatsPerSecond = globals.bpm / 60.0;
    const auto globalCycles = (double) cyclesPerBeat (globals.noteValueIndex);

    const float globalRate = globals.tempoSync && hasTempo ? (float) (beatsPerSecond * globalCycles) : globals.rate;
    // The negated test also stops a NaN rate, for free and synced modulators alike.
    if (! (globalRate >= 0.001f))
        return 0.0f;

    if (settings.tempoSync && hasTempo)
    {
        const auto noteCycles = (double) cyclesPerBeat (settings.noteValueIndex);
        if (globals.tempoSync)
            return (float) (noteCycles * globalCycles * beatsPerSecond);
        // At 120 bpm, one cycle per beat and a global rate of 15.66 Hz, this gives 2 * 1 * 2 = 4
        // Hz.
        return (float) (beatsPerSecond * noteCycles * (globalRate / (double) GlobalModulationValues::defaultRate));
    }

    return globalRate * settings.rate;
}
} // namespace zu::modulation
