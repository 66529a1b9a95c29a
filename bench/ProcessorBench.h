/*
 * Generates a repeatable stereo test signal, reads a CPU clock and puts a processor into one of
 * five named setups. A benchmark configures a fresh processor, then alternates filling a buffer
 * with processing it, taking a clock reading on either side of the processing. The signal
 * generator keeps its position and string state between fills, so consecutive blocks join into one
 * continuous signal whatever their size.
 */
#pragma once

// What the whole-processor benchmarks share: a plucked-string signal, the audio thread's CPU clock
// and the configurations of the effects.
#include "core/ZuEffectAudioProcessor.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

namespace zu::bench
{
enum class Configuration
{
    signalsmith,
    octaver,
    allOff,
    fiveVoices,
    signalsmithSplit
};

// Indexed by the enum's value, so the order here must follow Configuration.
inline constexpr const char* configurationNames[] { "Signalsmith", "Octaver", "AllOff", "FiveVoicesPlus7", "SignalsmithSplit" };

// Counts only the calling thread's CPU time, so both readings of a difference must come from the
// same thread.
inline double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Karplus-Strong plucks, a new note every 0.4 s in each channel, offset between the channels.
class PluckedStrings
{
public:
    explicit PluckedStrings (double rate)
        : sampleRate (rate) {}

    // Needs a buffer with at least two channels; position advances once per sample, after both
    // channels.
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, next (strings[(size_t) c], c));
    }

private:
    struct String
    {
        std::vector<float> line;
        size_t index = 0;
        int note = 0;
    };

    float next (String& s, int channel)
    {
        const auto period = (uint64_t) (0.4 * sampleRate);
        // At 48 kHz the period is 19200 samples: channel 0 plucks at 0, 19200 and so on, channel 1
        // first at 12800, since 12800 + 6400 = 19200.
        if ((position + (uint64_t) channel * period / 3) % period == 0)
            pluck (s, channel);
        // Channel 1 stays silent until its first pluck; the return also keeps the modulo below
        // from dividing by zero.
        if (s.line.empty())
            return 0.0f;

        const size_t following = (s.index + 1) % s.line.size();
        const float out = s.line[s.index];
        // Averaging neighbours damps high frequencies fastest, and 2 * 0.498 = 0.996 makes the
        // rest decay too.
        s.line[s.index] = 0.498f * (out + s.line[following]);
        s.index = following;
        return out;
    }

    void pluck (String& s, int channel)
    {
        static constexpr double notes[] { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
        const double frequency = notes[(size_t) (s.note++ + 2 * channel) % std::size (notes)];
        // The line's length sets the pitch: 110 Hz at 48 kHz gives 436 samples.
        s.line.assign ((size_t) std::max (2.0, sampleRate / frequency), 0.0f);
        for (auto& v : s.line)
            v = 0.4f * noise (rng);
        s.index = 0;
    }

    double sampleRate;
    uint64_t position = 0;
    std::array<String, 2> strings;
    std::mt19937 rng { 7 };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
};

inline void setParameter (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

inline bool isSource (const juce::String& id)
{
    // The test player and the test generator replace the input: they are sources, not effects.
    return id.startsWith ("testPlayer") || id.startsWith ("testGen");
}

// Semitones and voice levels are written only for fiveVoices, so a processor reused afterwards
// would keep them.
inline void configure (ZuEffectAudioProcessor& processor, Configuration configuration)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;
        const auto& id = withId->paramID;

        if (id.endsWith ("Enabled") && ! isSource (id))
            setParameter (*parameter, configuration == Configuration::allOff ? 0.0f : 1.0f);

        if (id.endsWith ("Algorithm") && parameter->getAllValueStrings().contains ("Signalsmith"))
        {
            const auto algorithm = configuration == Configuration::octaver ? "Octaver" : "Signalsmith";
            setParameter (*parameter, parameter->getValueForText (algorithm));
        }

        // The spectral engine's steps spread over its interval, at one interval more latency.
        if (id.endsWith ("SplitComputation"))
            setParameter (*parameter, configuration == Configuration::signalsmithSplit ? 1.0f : 0.0f);

        if (configuration != Configuration::fiveVoices)
            continue;
        // The host-facing setter takes normalised values, so seven semitones are converted through
        // the parameter's own range.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && id.endsWith ("Semitones"))
            setParameter (*parameter, ranged->convertTo0to1 (7.0f));
        for (const auto* voice : { "OctMinus2", "OctMinus1", "OctBase", "OctPlus1", "OctPlus2" })
            if (id.endsWith (voice))
                setParameter (*parameter, 0.5f);
    }
}

} // namespace zu::bench
