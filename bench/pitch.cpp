// Pitch engines beside two reference libraries, on the same signal at 48 kHz in 64-sample blocks,
// with denormals flushed as in the processor. "x_realtime" is how many times faster than real time
// a block is processed: 100 / x_realtime is the share of one core in per cent; items are samples
// per channel, so mono and stereo rows compare per channel.
//
// SoundTouch runs with the work our resampling engine does: no anti-alias filter, the quick seek
// (as our splice search is a short local one) and sequence, seek and overlap lengths equal to our
// splice window, search span and crossfade. Rubber Band runs with the same transposition and its
// latency is shown beside its cost.
#include <benchmark/benchmark.h>

#include <SoundTouch.h>
#include <rubberband/RubberBandStretcher.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/Octaver.h"
#include "dsp/ResamplingPitchShifter.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr float semitones = 7.0f;

// One second of a plucked-string-like tone with a little noise, different in each channel.
struct Signal
{
    Signal()
    {
        std::mt19937 rng (42);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            const double decay = std::exp (-3.0 * std::fmod (t, 0.5));
            float l = 0.0f, r = 0.0f;
            for (int h = 1; h <= 8; ++h)
            {
                l += (float) (decay / h * std::sin (2.0 * M_PI * 110.0 * h * t));
                r += (float) (decay / h * std::sin (2.0 * M_PI * 146.8 * h * t));
            }
            left[i] = 0.3f * l + noise (rng);
            right[i] = 0.3f * r + noise (rng);
        }
    }

    std::vector<float> left = std::vector<float> ((size_t) sampleRate);
    std::vector<float> right = std::vector<float> ((size_t) sampleRate);
};

const Signal& signal()
{
    static const Signal s;
    return s;
}

// Copies the next block of the signal into the work buffers.
struct BlockSource
{
    void next()
    {
        const auto& s = signal();
        std::copy_n (s.left.begin() + (long) position, blockSize, left.begin());
        std::copy_n (s.right.begin() + (long) position, blockSize, right.begin());
        position = (position + blockSize) % (s.left.size() - blockSize);
    }

    size_t position = 0;
    std::array<float, blockSize> left {}, right {};
};

void setCounters (benchmark::State& state, int channels)
{
    state.SetItemsProcessed (state.iterations() * blockSize * channels);
    state.counters["x_realtime"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BufferCopy (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as in the processor\'s block callback
    BlockSource source;
    for (auto _ : state)
    {
        source.next();
        benchmark::DoNotOptimize (source.left.data());
        benchmark::DoNotOptimize (source.right.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, 2);
}

void BM_ResamplingEngine (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as in the processor\'s block callback
    auto engine = std::make_unique<zu::dsp::ResamplingPitchShifter>();
    engine->setSemitones (semitones);
    engine->prepare (sampleRate, blockSize);
    BlockSource source;
    for (auto _ : state)
    {
        source.next();
        engine->process (source.left.data(), source.right.data(), blockSize);
        benchmark::DoNotOptimize (source.left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, 2);
    state.counters["latency_ms"] = 1000.0 * engine->window.load() / sampleRate;
}

// Our engine's lengths at this rate and transposition: a 5 ms crossfade, a splice window of five
// crossfades (the ratio is about 1.5) and a search of 128 samples either side.
constexpr int matchedSequenceMs = 25, matchedSeekMs = 5, matchedOverlapMs = 5;

void configureMatched (soundtouch::SoundTouch& stretcher, int channels)
{
    stretcher.setSampleRate ((unsigned) sampleRate);
    stretcher.setChannels ((unsigned) channels);
    stretcher.setPitchSemiTones (semitones);
    stretcher.setSetting (SETTING_USE_AA_FILTER, 0);
    stretcher.setSetting (SETTING_USE_QUICKSEEK, 1);
    stretcher.setSetting (SETTING_SEQUENCE_MS, matchedSequenceMs);
    stretcher.setSetting (SETTING_SEEKWINDOW_MS, matchedSeekMs);
    stretcher.setSetting (SETTING_OVERLAP_MS, matchedOverlapMs);
}

// Argument: channels (1 or 2). Our engine is stereo only, so the mono row compares per channel.
void BM_SoundTouch (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as in the processor\'s block callback
    const auto channels = (int) state.range (0);
    soundtouch::SoundTouch stretcher;
    configureMatched (stretcher, channels);
    std::vector<float> interleaved ((size_t) (blockSize * channels)), received (interleaved.size());
    BlockSource source;
    for (auto _ : state)
    {
        source.next();
        for (int i = 0; i < blockSize; ++i)
        {
            interleaved[(size_t) (i * channels)] = source.left[(size_t) i];
            if (channels == 2)
                interleaved[(size_t) (i * 2 + 1)] = source.right[(size_t) i];
        }
        stretcher.putSamples (interleaved.data(), blockSize);
        benchmark::DoNotOptimize (stretcher.receiveSamples (received.data(), blockSize));
        benchmark::ClobberMemory();
    }
    setCounters (state, channels);
    state.counters["latency_ms"] = 1000.0 * stretcher.getSetting (SETTING_INITIAL_LATENCY) / sampleRate;
}

// Argument: channels (1 or 2).
void BM_RubberBandFaster (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as in the processor\'s block callback
    using RubberBand::RubberBandStretcher;
    const auto channels = (size_t) state.range (0);
    RubberBandStretcher stretcher ((size_t) sampleRate, channels, RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster);
    stretcher.setPitchScale (std::pow (2.0, semitones / 12.0));
    stretcher.setMaxProcessSize (blockSize);
    std::array<float, blockSize> outLeft {}, outRight {};
    float* outputs[] { outLeft.data(), outRight.data() };
    BlockSource source;
    for (auto _ : state)
    {
        source.next();
        const float* inputs[] { source.left.data(), source.right.data() };
        stretcher.process (inputs, blockSize, false);
        while (stretcher.available() > 0)
            stretcher.retrieve (outputs, std::min ((size_t) stretcher.available(), (size_t) blockSize));
        benchmark::ClobberMemory();
    }
    setCounters (state, (int) channels);
    state.counters["latency_ms"] = 1000.0 * (double) stretcher.getLatency() / sampleRate;
}

void BM_Octaver (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as in the processor\'s block callback
    // All five voices sounding: the octaver's most expensive setting.
    auto octaver = std::make_unique<zu::dsp::Octaver>();
    for (auto& gain : octaver->voiceGains)
        gain = 0.5f;
    octaver->prepare (sampleRate, blockSize);
    BlockSource source;
    for (auto _ : state)
    {
        source.next();
        octaver->process (source.left.data(), source.right.data(), blockSize);
        benchmark::DoNotOptimize (source.left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, 2);
}

void BM_ResamplingEngineAndOctaver (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as in the processor\'s block callback
    // The pitch shifter's "Octaver" algorithm: transposition, then the five voices.
    auto engine = std::make_unique<zu::dsp::ResamplingPitchShifter>();
    auto octaver = std::make_unique<zu::dsp::Octaver>();
    engine->setSemitones (semitones);
    engine->prepare (sampleRate, blockSize);
    for (auto& gain : octaver->voiceGains)
        gain = 0.5f;
    octaver->prepare (sampleRate, blockSize);
    BlockSource source;
    for (auto _ : state)
    {
        source.next();
        engine->process (source.left.data(), source.right.data(), blockSize);
        octaver->process (source.left.data(), source.right.data(), blockSize);
        benchmark::DoNotOptimize (source.left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, 2);
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_ResamplingEngine);
BENCHMARK (BM_SoundTouch)->Arg (1)->Arg (2);
BENCHMARK (BM_RubberBandFaster)->Arg (1)->Arg (2);
BENCHMARK (BM_Octaver);
BENCHMARK (BM_ResamplingEngineAndOctaver);

BENCHMARK_MAIN();
