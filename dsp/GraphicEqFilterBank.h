#pragma once

#include "dsp/EqSection.h"
#include "dsp/GraphicEQBands.h"

#include <array>

namespace zu::dsp
{
// The graphic EQ's peaking sections as plain DSP: up to 256 direct-form-I biquads per channel, in
// series, remade only when the band set, the strength, the Q or the rate changes. Bands at 0 dB (and
// those left out) are exact pass-throughs and are not run at all.
class GraphicEqFilterBank
{
public:
    static constexpr int maxBands = GraphicEqBands::maxBands;

    // One peaking biquad in direct form I (a pass-through until designed).
    using Section = EqSection;

    // Gains beyond this (only from stored values far outside -1..1) would overflow the design.
    static constexpr float gainLimitDb = 96.0f;

    // The peaking section of one band (a pass-through when the band is left out).
    static EqCoefficients designBand (float frequency, float gainDb, float q, double sampleRate) noexcept;
    static bool isUsable (float frequency, double sampleRate) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Audio thread, at the start of a block.
    void update (const GraphicEqBands::BandSet& bands, bool bandsChanged, float strengthDb, float q) noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    // A band that starts to run takes the state a pass-through would have had at its place in the
    // chain: the last two samples of the running band before it, or of the bank's input.
    void takeUpSkippedBands (const std::array<bool, maxBands>& nowActive) noexcept;
    void rememberInput (int channel, const float* samples, int numSamples) noexcept;

    std::array<std::array<Section, maxBands>, 2> sections {};
    std::array<bool, maxBands> isActive {};
    std::array<int, maxBands> activeBands {};
    std::array<std::array<float, 2>, 2> lastInputs {};
    int numActive = 0;
    int numBands = 0;
    double sampleRate = 44100.0;
    float lastStrength = 0.0f, lastQ = 0.0f;
    unsigned lastResetGeneration = 0;
    bool needsDesign = true;
};
} // namespace zu::dsp
