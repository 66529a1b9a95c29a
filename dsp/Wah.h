#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"

#include <array>
#include <atomic>
#include <limits>

namespace zu::dsp
{
// Swept band-pass with a dry/wet mix: the pedal position moves the centre between a minimum and
// a maximum frequency; the centre glides a tenth of the way to its target every 8 samples.
class Wah : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int updateInterval = 8;

    Wah();
    ~Wah() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // The smoothed band-pass centre in Hz.
    float getCentreFrequency() const noexcept { return centreFrequency; }

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    ModulatedParameter position { 0.5f };
    ModulatedParameter q { 5.0f };
    ModulatedParameter minFreq { 400.0f };
    ModulatedParameter maxFreq { 2500.0f };
    ModulatedParameter mix { 1.0f };

private:
    // The sweep's settings as one block reads them: modulation ticks between blocks.
    struct Sweep
    {
        float lowest, highest, position, q;
    };

    // A second-order section in transposed direct form II, with the arithmetic of JUCE's
    // IIR::Filter::processSample (b0, b1, b2, a1, a2, normalised by a0).
    struct BandPass
    {
        std::array<float, 5> c { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    };
    struct BandPassState
    {
        float s1 = 0.0f, s2 = 0.0f;

        float process (const BandPass& band, float x) noexcept
        {
            const auto& c = band.c;
            const auto y = (c[0] * x) + s1;
            s1 = (c[1] * x) - (c[3] * y) + s2;
            s2 = (c[2] * x) - (c[4] * y);
            return y;
        }
    };

    Sweep readSweep() const noexcept;
    void updateFilter() noexcept { updateFilter (readSweep()); }
    // Returns whether the centre moved: once it stands, later updates with the same settings
    // would change nothing.
    bool updateFilter (const Sweep& sweep) noexcept;
    // Runs fn (begin, end) over stretches of the block that share one set of coefficients,
    // updating them every updateInterval samples counted across blocks.
    template <typename Fn>
    void forEachStretch (int numSamples, Fn&& fn) noexcept;
    static const std::array<ParameterEntry<Wah>, 6> parameterTable;

    ParameterBinding binding { *this };
    double sampleRate = 44100.0;
    float centreFrequency = 1000.0f;
    // What the coefficients were last designed for (NaN: not yet).
    float designedCentre = std::numeric_limits<float>::quiet_NaN(), designedQ = std::numeric_limits<float>::quiet_NaN();
    double designedRate = 0.0;
    // Both channels share one band-pass; each has its own state.
    BandPass bandPass;
    BandPassState stateLeft, stateRight;
    int updateCounter = 0;
};
} // namespace zu::dsp
