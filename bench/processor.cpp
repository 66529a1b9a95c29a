#include <benchmark/benchmark.h>

#include "core/ZuEffectAudioProcessor.h"

#include <chrono>
#include <cmath>

// The processor's core path (every effect off) against a plain buffer copy of the same block.
// The "core%" counter is the share of one core the block takes at 48 kHz.
namespace
{
constexpr double sampleRate = 48000.0;

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (i + ch)));
}

// Measures the loop with its own clock so the counter is a plain percentage.
class CoreShare
{
public:
    void report (benchmark::State& state, int block) const
    {
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto audio = (double) state.iterations() * block / sampleRate;
        state.counters["core%"] = audio > 0.0 ? elapsed / audio * 100.0 : 0.0;
    }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void BM_PlainCopy (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::AudioBuffer<float> source (2, block), destination (2, block);
    fill (source);
    CoreShare share;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, block);
        benchmark::DoNotOptimize (destination.getWritePointer (0));
        benchmark::ClobberMemory();
    }
    share.report (state, block);
}

void BM_ProcessBlockAllEffectsOff (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = (int) state.range (0);
    ZuEffectAudioProcessor processor;
    if (auto* limiter = processor.parameters.getParameter ("limiterEnabled"))
        limiter->setValueNotifyingHost (0.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    CoreShare share;
    for (auto _ : state)
    {
        fill (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
    }
    share.report (state, block);
}
} // namespace

BENCHMARK (BM_PlainCopy)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK (BM_ProcessBlockAllEffectsOff)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK_MAIN();
