#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/tone/Biquad.h"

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
    tone::BiquadCoefficients bandPass;
    tone::BiquadState stateLeft, stateRight;
    int updateCounter = 0;
};
} // namespace zu::dsp
