/*
 * Keeps tempo, note and waveform choices in atomics and, while tempo sync is on, turns the tempo
 * and the note indices into the base values of both rates.
 */
#include "dsp/SweepControls.h"
#include "modulation/NoteValues.h"

#include <cmath>

namespace zu::dsp
{
void SweepControls::setBpm (double newBpm) noexcept
{
    if (! (std::isfinite (newBpm) && newBpm > 0.0))
        return;

    bpm = juce::jlimit (tempoLimits.lowestBpm, tempoLimits.highestBpm, newBpm);
    if (tempoSync)
        updateSyncedRates();
}

void SweepControls::updateSyncedRates() noexcept
{
    // One read of the tempo serves both sides, so a change meanwhile cannot split them.
    const auto tempo = bpm.load();
    auto syncedRate = [this, tempo] (int noteIndex)
    { return (float) juce::jlimit (tempoLimits.lowestRate, tempoLimits.highestRate, syncedRateHz (noteIndex, tempo)); };

    leftRate.baseValue = syncedRate (leftNoteIndex);
    rightRate.baseValue = syncedRate (rightNoteIndex);
}

void SweepControls::storeWaveform (float value, ValueSource source) noexcept
{
    waveform = (int) value;
    // The index is stored first, so whoever takes the flag finds the new waveform.
    if (source == ValueSource::change)
        waveformChanged = true;
}

void SweepControls::storeTempoSync (float value, ValueSource source) noexcept
{
    tempoSync = value > 0.5f;
    // Switching sync off leaves the last synced rates in place.
    if (source == ValueSource::change && tempoSync)
        updateSyncedRates();
}

void SweepControls::storeNote (std::atomic<int>& noteIndex, float value, ValueSource source) noexcept
{
    noteIndex = (int) value;
    if (source == ValueSource::change && tempoSync)
        updateSyncedRates();
}
} // namespace zu::dsp
