#pragma once

#include "core/ParameterIds.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"

#include <array>
#include <atomic>
#include <limits>

namespace zu::dsp
{
// The sweep bookkeeping the flanger and the phaser share: rates, tempo sync with note values,
// waveform and sweep mode. They differ only in how they limit the tempo and the synced rates.
class SweepControls
{
public:
    struct TempoLimits
    {
        double lowestBpm, highestBpm, lowestRate, highestRate;
    };

    static constexpr double noLimit = std::numeric_limits<double>::infinity();
    static constexpr TempoLimits unlimited { 0.0, noLimit, 0.0, noLimit };

    explicit SweepControls (TempoLimits limits) noexcept
        : tempoLimits (limits) {}

    // Host tempo, limited as the effect says; a tempo that is not a positive finite number is ignored.
    void setBpm (double newBpm) noexcept;
    void updateSyncedRates() noexcept;

    ModulatedParameter leftRate { 1.0f }, rightRate { 1.0f };
    std::atomic<bool> rateLinked { true }, tempoSync { false };
    std::atomic<int> leftNoteIndex { 7 }, rightNoteIndex { 7 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> waveform { 0 };
    std::atomic<bool> waveformChanged { false };
    std::atomic<int> mode { 0 };

protected:
    // The rows both effects bind with these suffixes. Values met while binding trigger neither a
    // sync nor a shape switch.
    template <typename Effect>
    static constexpr std::array<ParameterEntry<Effect>, 8> sweepEntries()
    {
        return { {
            storedEntry<Effect> (ids::sweep::waveform, [] (Effect& e, float v, ValueSource s)
                                 { e.storeWaveform (v, s); }),
            modulatedEntry<Effect, &Effect::leftRate> (ids::sweep::leftRate),
            modulatedEntry<Effect, &Effect::rightRate> (ids::sweep::rightRate),
            storedEntry<Effect> (ids::sweep::mode, [] (Effect& e, float v, ValueSource)
                                 { e.mode = (int) v; }),
            storedEntry<Effect> (ids::sweep::tempoSync, [] (Effect& e, float v, ValueSource s)
                                 { e.storeTempoSync (v, s); }),
            storedEntry<Effect> (ids::sweep::leftNoteValue, [] (Effect& e, float v, ValueSource s)
                                 { e.storeNote (e.leftNoteIndex, v, s); }),
            storedEntry<Effect> (ids::sweep::rightNoteValue, [] (Effect& e, float v, ValueSource s)
                                 { e.storeNote (e.rightNoteIndex, v, s); }),
            storedEntry<Effect> (ids::sweep::rateLinked, [] (Effect& e, float v, ValueSource)
                                 { e.rateLinked = v > 0.5f; }),
        } };
    }

    void storeWaveform (float value, ValueSource source) noexcept;
    void storeTempoSync (float value, ValueSource source) noexcept;
    void storeNote (std::atomic<int>& noteIndex, float value, ValueSource source) noexcept;

private:
    const TempoLimits tempoLimits;
};
} // namespace zu::dsp
