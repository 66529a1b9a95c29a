// The whole processor as a host runs it: every built effect on at its defaults, stereo, fed a
// plucked-string-like signal. Each block is timed in the audio thread's own CPU time and reported as
// a share of the block's duration (mean, p50, p99.9 and the worst block), per configuration, rate
// and block size. A block near 100 % is a dropout, however low the mean.
//
// The modulated rows add the measured mix of modulation to that many parameters, floats first: the
// LFO shapes cycling through all nine, one in four with an envelope follower as well,
// smoothing 0.5.
//
// VELMORIC2_CHAIN_SECONDS sets the seconds of audio per row (60 by default).
#include "core/ZuEffectAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace
{
enum class Configuration
{
    signalsmith,
    octaver,
    allOff,
    fiveVoices
};

constexpr const char* configurationNames[] { "Signalsmith", "Octaver", "AllOff", "FiveVoicesPlus7" };

double secondsPerRow()
{
    if (const char* text = std::getenv ("VELMORIC2_CHAIN_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 60.0;
}

double threadSeconds() noexcept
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
        if ((position + (uint64_t) channel * period / 3) % period == 0)
            pluck (s, channel);
        if (s.line.empty())
            return 0.0f;

        const size_t following = (s.index + 1) % s.line.size();
        const float out = s.line[s.index];
        s.line[s.index] = 0.498f * (out + s.line[following]);
        s.index = following;
        return out;
    }

    void pluck (String& s, int channel)
    {
        static constexpr double notes[] { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
        const double frequency = notes[(size_t) (s.note++ + 2 * channel) % std::size (notes)];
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

void setParameter (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

bool isSource (const juce::String& id)
{
    // The test player and the test generator replace the input: they are sources, not effects.
    return id.startsWith ("testPlayer") || id.startsWith ("testGen");
}

void configure (ZuEffectAudioProcessor& processor, Configuration configuration)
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

        if (configuration != Configuration::fiveVoices)
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && id.endsWith ("Semitones"))
            setParameter (*parameter, ranged->convertTo0to1 (7.0f));
        for (const auto* voice : { "OctMinus2", "OctMinus1", "OctBase", "OctPlus1", "OctPlus2" })
            if (id.endsWith (voice))
                setParameter (*parameter, 0.5f);
    }
}

bool isSwitch (const juce::String& id)
{
    return id.endsWith ("Enabled") || id.endsWith ("Algorithm") || isSource (id);
}

// The float parameters first, in layout order, then (the layout has fewer than 600 of those) the
// other ranged parameters that switch nothing on or off.
void modulate (ZuEffectAudioProcessor& processor, int count)
{
    std::vector<juce::String> ids;
    for (const bool floats : { true, false })
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if ((dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr) == floats && (floats || ! isSwitch (ranged->paramID)))
                    ids.push_back (ranged->paramID);

    for (int index = 0; index < count && index < (int) ids.size(); ++index)
    {
        zu::modulation::ModulationSettings settings;
        settings.lfoEnabled = true;
        settings.rate = 0.3f + 0.001f * (float) index;
        settings.waveform = index % 9;
        settings.envEnabled = index % 4 == 0;
        settings.smoothing = 0.5f;
        processor.modulationManager.setSettings (ids[(size_t) index], settings);
    }
    if ((int) ids.size() < count)
        std::fprintf (stderr, "only %d parameters to modulate\n", (int) ids.size());
}

void ChainBlocks (benchmark::State& state)
{
    const auto configuration = (Configuration) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    const int modulated = (int) state.range (3);

    ZuEffectAudioProcessor processor;
    configure (processor, configuration);
    modulate (processor, modulated);
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    PluckedStrings signal (rate);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // One second first, so that every effect and every interval has run once.
    const auto warmUpBlocks = (int) (rate / block);
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        signal.fill (buffer);
        processor.processBlock (buffer, midi);
    }

    const auto blocks = (size_t) (secondsPerRow() * rate / block);
    std::vector<double> times;
    times.reserve (blocks);
    for (auto _ : state)
    {
        for (size_t i = 0; i < blocks; ++i)
        {
            signal.fill (buffer);
            const double start = threadSeconds();
            processor.processBlock (buffer, midi);
            times.push_back (threadSeconds() - start);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    const double blockSeconds = block / rate;
    const auto share = [blockSeconds] (double seconds)
    { return 100.0 * seconds / blockSeconds; };
    double sum = 0.0;
    for (auto t : times)
        sum += t;
    std::sort (times.begin(), times.end());
    state.counters["mean%"] = share (sum / (double) times.size());
    state.counters["p50%"] = share (times[times.size() / 2]);
    state.counters["p99.9%"] = share (times[std::min (times.size() - 1, times.size() * 999 / 1000)]);
    state.counters["worst%"] = share (times.back());
    state.counters["latency"] = processor.getLatencySamples();
    state.counters["modulated"] = modulated;
    state.SetLabel (configurationNames[(size_t) configuration]);
}

void chainRows (benchmark::internal::Benchmark* b)
{
    constexpr int64_t rates[] { 44100, 48000, 88200, 96000, 192000 };
    constexpr int64_t blocks[] { 16, 32, 64, 128, 256, 512, 1024, 2048 };
    for (int64_t configuration = 0; configuration < 4; ++configuration)
        for (auto rate : rates)
            for (auto block : blocks)
                b->Args ({ configuration, rate, block, 0 });
    // Modulation at 48 kHz / 64: everything off, and every effect on.
    // 393 is every float parameter of the layout, the most that a float-only selection reaches.
    for (int64_t modulated : { 10, 100, 393, 600 })
        b->Args ({ (int64_t) Configuration::allOff, 48000, 64, modulated });
    for (int64_t modulated : { 100, 600 })
        b->Args ({ (int64_t) Configuration::signalsmith, 48000, 64, modulated });
    b->ArgNames ({ "config", "rate", "block", "modulated" });
}
} // namespace

BENCHMARK (ChainBlocks)->Apply (chainRows)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
