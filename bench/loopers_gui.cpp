#include <benchmark/benchmark.h>

#include "dsp/loopers/LoopPlayback.h"
#include "gui/loopers/LooperWaveformComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <juce_events/juce_events.h>

// The loop views' waveform columns: a full scan of a 48 M-sample loop at the looper panel's width
// (550) beside one plain min/max pass over the same samples, and the per-tick cost while a
// 10-minute file loads (a 30 Hz tick sees about 96 000 new samples when the load takes 10 s),
// incremental against the full rescan every tick. Also the view's paint at that width.
namespace
{
constexpr int width = 550;
constexpr double sampleRate = 48000.0;

const juce::AudioBuffer<float>& noise (int length)
{
    static juce::AudioBuffer<float> buffer;
    if (buffer.getNumSamples() != length)
    {
        buffer.setSize (1, length);
        juce::Random random (1);
        auto* data = buffer.getWritePointer (0);
        for (int i = 0; i < length; ++i)
            data[i] = random.nextFloat() * 2.0f - 1.0f;
    }
    return buffer;
}

struct Columns
{
    juce::CriticalSection lock;
    std::vector<float> mins, maxs;
    int columns = 0;
    std::atomic<bool> dirty { true };
    zu::dsp::loop::WaveformScan scan;

    void compute (const juce::AudioBuffer<float>& buffer, int length, int loaded, juce::uint64 content)
    {
        const std::atomic<int> loadedCount { loaded };
        zu::dsp::loop::computeWaveform (buffer, lock, length, loadedCount, width, mins, maxs, columns, dirty, scan, content);
    }
};

void BM_PlainMinMaxPass (benchmark::State& state)
{
    const auto& buffer = noise ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (0), buffer.getNumSamples()));
}
BENCHMARK (BM_PlainMinMaxPass)->Arg (48'000'000)->Unit (benchmark::kMillisecond);

void BM_WaveformFullColumns (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const auto& buffer = noise (length);
    Columns columns;
    for (auto _ : state)
    {
        columns.scan = {};
        columns.compute (buffer, length, length, 1);
        benchmark::DoNotOptimize (columns.maxs.data());
    }
}
BENCHMARK (BM_WaveformFullColumns)->Arg (48'000'000)->Unit (benchmark::kMillisecond);

// One 30 Hz tick of a load in progress; range(1) 1 rescans from the start as the view did before.
void BM_WaveformTickWhileLoading (benchmark::State& state)
{
    const int length = (int) (600.0 * sampleRate);
    const int perTick = 96'000;
    const bool rescan = state.range (0) != 0;
    const auto& buffer = noise (length);
    Columns columns;
    int loaded = 0;
    juce::uint64 content = 1;
    for (auto _ : state)
    {
        loaded += perTick;
        if (loaded > length)
        {
            loaded = perTick;
            ++content;
        }
        if (rescan)
            columns.scan = {};
        columns.compute (buffer, length, loaded, content);
        benchmark::DoNotOptimize (columns.maxs.data());
    }
    state.counters["ticksPerLoad"] = (double) length / perTick;
}
BENCHMARK (BM_WaveformTickWhileLoading)->Arg (0)->Arg (1)->Iterations (300)->Unit (benchmark::kMicrosecond);

void BM_WaveformViewPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    zuCustomLookAndFeel lf;
    zu::gui::LooperWaveformComponent view (&lf);
    view.setSize (width, 18);
    std::vector<float> mins (width, -0.5f), maxs (width, 0.5f);
    zu::gui::LooperWaveformComponent::DisplayState display;
    display.waveformMin = &mins;
    display.waveformMax = &maxs;
    display.waveformColumns = width;
    display.hasContent = true;
    display.isPlaying = true;
    display.playCursor = 0.3f;
    display.loadProgress = 0.5f;
    view.setDisplayState (display);
    juce::Image image (juce::Image::ARGB, width, 18, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_WaveformViewPaint)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
