/*
 * Measures the loopers in 64-sample stereo blocks and the memory held by a prepared processor. The
 * playback benchmarks record a take through the same processStereo call that is timed later,
 * switching modes by sending button changes straight to parameterChanged, with no parameter store
 * between. Block timings also appear as core%, the share of real time one core spends on them.
 * Plain copies, into one block or along a ten-second buffer, give the figures to compare with.
 */
#include <benchmark/benchmark.h>

#include "ResidentMemory.h"
#include "core/ZuEffectAudioProcessor.h"
#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/Looper.h"

#include <chrono>
#include <cmath>

// The loopers' block cost against a plain copy of the same block, and the resident memory of a
// whole processor after prepareToPlay: the 999-second recording buffers must stay uncommitted.
namespace
{
constexpr double sampleRate = 48000.0;
// At 48 kHz a block lasts about 1.33 ms, which is the time budget that core% is measured against.
constexpr int block = 64;

using zu::bench::residentMegabytes;

// Call it right after the timed loop, with a start taken just before it. For example, 750 blocks
// are 1 s of audio; if they took 10 ms, the result is 1 %. With no iterations the result is 0
// instead of a division by zero.
void reportCoreShare (benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto audio = (double) state.iterations() * block / sampleRate;
    state.counters["core%"] = audio > 0.0 ? elapsed / audio * 100.0 : 0.0;
}

// A sine of peak 0.25, with each channel one sample ahead of the one before, so the channels
// differ.
void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (i + ch)));
}

void BM_ProcessorResidentAfterPrepare (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const double before = residentMegabytes();
        auto processor = std::make_unique<ZuEffectAudioProcessor>();
        processor->prepareToPlay (sampleRate, 512);
        const double after = residentMegabytes();
        state.counters["residentMB"] = after;
        state.counters["addedMB"] = after - before;
        // The limit applies to the whole process, including what it held before the processor was
        // made; addedMB shows the processor's own part.
        if (after >= 150.0)
            state.SkipWithError ("resident memory after prepareToPlay is 150 MB or more");
        processor.reset();
    }
}
// A single pass, because a later one would start with whatever memory the allocator had kept from
// the first.
BENCHMARK (BM_ProcessorResidentAfterPrepare)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_PlainCopy (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, block), destination (2, block);
    fill (source);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, block);
        // Makes the result count as used, so the compiler cannot drop the copy.
        benchmark::DoNotOptimize (destination.getReadPointer (0));
    }
    reportCoreShare (state, start);
}
BENCHMARK (BM_PlainCopy);

// Presses a button parameter the way the store would deliver it.
template <typename Target>
void press (Target& target, const char* id)
{
    // Down and then up, so that the next press starts from a released button.
    target.parameterChanged (id, 1.0f);
    target.parameterChanged (id, 0.0f);
}

template <typename Target>
void recordTake (Target& target, juce::AudioBuffer<float>& buffer, const char* recordID, const char* playID, double seconds)
{
    // Whole blocks only: ten seconds are 480000 / 64 = 7500 calls, and a remainder would be
    // dropped. The play press at the end closes the take and starts playback.
    press (target, recordID);
    for (int i = 0; i < (int) (sampleRate * seconds) / block; ++i)
        target.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
    press (target, playID);
}

template <typename Target>
void timeBlocks (benchmark::State& state, Target& target, juce::AudioBuffer<float>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        target.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // The block is processed in place, so one pass's output is the next one's input. Halving
        // it stops added playback from piling up: if 0.25 were added each time, the level would
        // settle at 0.25. This small cost is part of the figure.
        buffer.applyGain (0.5f);
    }
    reportCoreShare (state, start);
}

// A ten-second take playing back at double speed, the costliest read pattern.
void BM_LooperPlaying (benchmark::State& state)
{
    zu::dsp::Looper looper;
    looper.prepare (sampleRate, 999.0);
    juce::AudioBuffer<float> buffer (2, block);
    fill (buffer);
    recordTake (looper, buffer, "looperRecord", "looperPlay", 10.0);
    // Pressed after the take, so that recording runs at normal speed and only the playback is
    // doubled.
    press (looper, "looperDoubleSpeed");
    timeBlocks (state, looper, buffer);
}
BENCHMARK (BM_LooperPlaying);

// Recording through the reserved loop buffer that is committed ahead of the record head, against
// a copy into a plain heap buffer, as the loop buffer was held before. Each take is restarted
// after ten seconds of audio, inside the lead an idle buffer has committed.
void BM_LooperRecording (benchmark::State& state)
{
    zu::dsp::Looper looper;
    looper.prepare (sampleRate, 999.0);
    juce::AudioBuffer<float> buffer (2, block);
    fill (buffer);
    press (looper, "looperRecord");
    const int takeBlocks = (int) (sampleRate * 10.0) / block;
    int blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        looper.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // The state is checked as well as the count, so that a looper which has left recording by
        // itself is started again at once.
        if (++blocks == takeBlocks || looper.state.load() != zu::dsp::Looper::recording)
        {
            // While still recording, one press ends the take and the next begins a new one; if
            // recording has already ended, the single press below is enough.
            if (looper.state.load() == zu::dsp::Looper::recording)
                press (looper, "looperRecord");
            press (looper, "looperRecord");
            blocks = 0;
        }
    }
    reportCoreShare (state, start);
}
BENCHMARK (BM_LooperRecording);

void BM_HeapBufferRecording (benchmark::State& state)
{
    // Rounded down to a multiple of the block, so the last copy ends exactly at the buffer's end.
    const int takeLength = (int) (sampleRate * 10.0) / block * block;
    juce::AudioBuffer<float> take (2, takeLength), buffer (2, block);
    // Writes to the whole buffer beforehand, so that first-touch page faults do not fall into the
    // timed loop.
    take.clear();
    fill (buffer);
    int position = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            take.copyFrom (ch, position, buffer, ch, 0, block);
        benchmark::DoNotOptimize (take.getReadPointer (0, position));
        // The last block starts at 479936; adding 64 reaches the length of 480000, so the position
        // returns to 0.
        position = position + block < takeLength ? position + block : 0;
    }
    reportCoreShare (state, start);
}
BENCHMARK (BM_HeapBufferRecording);

// Six slots of five seconds each, all playing.
void BM_AdvancedLooperSixSlotsPlaying (benchmark::State& state)
{
    zu::dsp::AdvancedLooper looper;
    looper.prepare (sampleRate, 999.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    fill (buffer);
    for (int slot = 0; slot < zu::dsp::AdvancedLooper::numSlots; ++slot)
    {
        // Selected before recordTake, whose button presses carry no slot number.
        looper.selectSlot (slot);
        recordTake (looper, buffer, "advLoopRecord", "advLoopPlay", 5.0);
        // The take leaves the buffer changed, since it is processed in place; refilling starts the
        // next slot from the same sine.
        fill (buffer);
    }
    // Without this check, slots that failed to start would show up as a very fast looper. On an
    // error the timed loop is skipped.
    if (looper.getCombinedState() != zu::dsp::Looper::playing)
        state.SkipWithError ("the six slots are not playing");
    timeBlocks (state, looper, buffer);
}
BENCHMARK (BM_AdvancedLooperSixSlotsPlaying);
} // namespace

BENCHMARK_MAIN();
