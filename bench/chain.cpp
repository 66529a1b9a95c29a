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
#include "bench/ProcessorBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <vector>

namespace
{
using namespace zu::bench;

double secondsPerRow()
{
    if (const char* text = std::getenv ("VELMORIC2_CHAIN_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 60.0;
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

// Configures and prepares the processor, then runs one second, so that every effect and every
// interval has run once.
void prepareAndWarmUp (ZuEffectAudioProcessor& processor, Configuration configuration, int modulated, PluckedStrings& signal, juce::AudioBuffer<float>& buffer, double rate)
{
    const int block = buffer.getNumSamples();
    configure (processor, configuration);
    modulate (processor, modulated);
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::MidiBuffer midi;
    for (int i = 0; i < (int) (rate / block); ++i)
    {
        signal.fill (buffer);
        processor.processBlock (buffer, midi);
    }
}

void ChainBlocks (benchmark::State& state)
{
    const auto configuration = (Configuration) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    const int modulated = (int) state.range (3);

    ZuEffectAudioProcessor processor;
    PluckedStrings signal (rate);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    prepareAndWarmUp (processor, configuration, modulated, signal, buffer, rate);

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
    // The same with the pitch shifter's other engine, and with the spectral engine split.
    for (auto configuration : { Configuration::octaver, Configuration::signalsmithSplit })
        b->Args ({ (int64_t) configuration, 48000, 64, 100 });
    b->ArgNames ({ "config", "rate", "block", "modulated" });
}
} // namespace

// Where the rare heavy blocks come from: every effect on, 48 kHz / 64, the chain's effects run one by
// one (each EQ slot's both kinds) after the modulation tick, each timed on its own. Prints, per
// step, its mean and p99.9 and the blocks far above its median, with the most frequent distance
// between those blocks: work that repeats every N blocks shows as one distance counted many times,
// preemption and cache noise as scattered ones.
class StepTimes
{
public:
    void add (size_t step, double seconds) { times[step].push_back (seconds); }
    void name (size_t step, juce::String text) { names[step] = std::move (text); }

    void print (double blockSeconds) const
    {
        std::printf ("%-24s %8s %8s %8s %7s %9s %6s\n", "step", "mean%", "p99.9%", "worst%", "spikes", "distance", "times");
        for (size_t step = 0; step < times.size(); ++step)
            if (! times[step].empty())
                printStep (step, blockSeconds);
    }

    static constexpr size_t maximumSteps = 32;

private:
    void printStep (size_t step, double blockSeconds) const
    {
        const auto& t = times[step];
        auto sorted = t;
        std::sort (sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        double sum = 0.0;
        for (auto v : t)
            sum += v;

        // Far above the usual: at least 2 % of the block more than the median, and four times it.
        const double threshold = median + std::max (0.02 * blockSeconds, 3.0 * median);
        std::vector<size_t> spikes;
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i] > threshold)
                spikes.push_back (i);

        std::map<size_t, int> distances;
        for (size_t i = 1; i < spikes.size(); ++i)
            ++distances[spikes[i] - spikes[i - 1]];
        std::pair<size_t, int> common { 0, 0 };
        for (const auto& d : distances)
            if (d.second > common.second)
                common = d;

        const auto share = [blockSeconds] (double seconds)
        { return 100.0 * seconds / blockSeconds; };
        std::printf ("%-24s %8.3f %8.3f %8.3f %7d %9d %6d\n", names[step].toRawUTF8(), share (sum / (double) t.size()), share (sorted[std::min (sorted.size() - 1, sorted.size() * 999 / 1000)]), share (sorted.back()), (int) spikes.size(), (int) common.first, common.second);
    }

    std::array<std::vector<double>, maximumSteps> times;
    std::array<juce::String, maximumSteps> names;
};

template <typename Effect>
void processTimed (Effect& effect, juce::AudioBuffer<float>& buffer, StepTimes& steps, size_t step)
{
    const double start = threadSeconds();
    effect.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    steps.add (step, threadSeconds() - start);
}

void EffectSpikes (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;

    ZuEffectAudioProcessor processor;
    PluckedStrings signal (rate);
    juce::AudioBuffer<float> buffer (2, block);
    const auto configuration = (Configuration) state.range (0);
    prepareAndWarmUp (processor, configuration, (int) state.range (1), signal, buffer, rate);

    auto& chain = processor.effectChain;
    auto& engine = processor.modulationManager.getEngine();
    StepTimes steps;
    steps.name (0, "modulation");
    size_t named = 1;
    chain.forEachEffect ([&] (auto& effect)
                         {
        const auto& binding = effect.getParameterBinding();
        steps.name (named++, binding.getPrefix().isNotEmpty() ? binding.getPrefix() : binding.getIDs().front()); });

    const auto blocks = (size_t) (secondsPerRow() * rate / block);
    for (auto _ : state)
    {
        for (size_t i = 0; i < blocks; ++i)
        {
            signal.fill (buffer);
            juce::ScopedNoDenormals noDenormals;
            const double start = threadSeconds();
            engine.advance (block);
            steps.add (0, threadSeconds() - start);
            size_t step = 1;
            chain.forEachEffect ([&] (auto& effect)
                                 { processTimed (effect, buffer, steps, step++); });
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    steps.print (block / rate);
    state.SetLabel (configurationNames[(size_t) configuration]);
}

BENCHMARK (ChainBlocks)->Apply (chainRows)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (EffectSpikes)->ArgsProduct ({ { (int64_t) Configuration::signalsmith, (int64_t) Configuration::signalsmithSplit }, { 0, 100 } })->ArgNames ({ "config", "modulated" })->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
