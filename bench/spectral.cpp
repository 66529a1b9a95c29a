// The spectral pitch engine's costs beside reference libraries measured in the same run: the
// half-bin FFT beside FFTW's real transform at the same lengths (6144 is the engine's frame at 44.1
// and 48 kHz), and the engine beside Rubber Band's faster (R2) real-time engine at equal settings
// (one voice against one instance, five voices against five), in 64-sample blocks at 48 kHz, with
// each one's latency beside its cost.
#include "dsp/SpectralPitchEngine.h"
#include "dsp/spectral/HalfBinRealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// Seconds of audio run before timing starts, so that every block type has been seen.
constexpr double warmUpSeconds = 1.0;

std::vector<float> testFrame (size_t n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// A chord with a little noise: something for every voice to transpose, never silent.
class TestSignal
{
public:
    void fill (float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i, ++position)
        {
            const double t = (double) position / sampleRate;
            const float tone = (float) (0.3 * std::sin (2.0 * M_PI * 220.0 * t) + 0.2 * std::sin (2.0 * M_PI * 330.0 * t)
                                        + 0.1 * std::sin (2.0 * M_PI * 1234.0 * t));
            left[i] = tone + noise (rng);
            right[i] = 0.8f * tone + noise (rng);
        }
    }

private:
    uint64_t position = 0;
    std::mt19937 rng { 2 };
    std::uniform_real_distribution<float> noise { -0.01f, 0.01f };
};

// The calling thread's processor time: unlike the wall clock it does not count the time the thread
// waits while other programs run, so the slowest block measures the work, not the machine's load.
double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Times each block by hand. Beside the mean it reports the slowest block, the 99.9th percentile and
// the worst phase: blocks are grouped by their position within two hops (90 of them span two of
// the default 1440-sample intervals), and the slowest group median shows any spike that recurs
// at hop boundaries, apart from the odd block that the machine itself slowed down.
template <typename ProcessBlock>
void runBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    constexpr size_t phases = 45;
    TestSignal signal;
    std::vector<float> left (blockSize), right (blockSize);
    for (int i = 0; i < (int) (warmUpSeconds * sampleRate) / blockSize; ++i)
    {
        signal.fill (left.data(), right.data(), blockSize);
        processBlock (left.data(), right.data());
    }

    std::vector<double> times;
    for (auto _ : state)
    {
        signal.fill (left.data(), right.data(), blockSize);
        const auto start = threadSeconds();
        processBlock (left.data(), right.data());
        const double seconds = threadSeconds() - start;
        state.SetIterationTime (seconds);
        times.push_back (seconds);
        benchmark::DoNotOptimize (left.data());
    }
    if (times.empty())
        return;

    double worstPhase = 0.0;
    for (size_t phase = 0; phase < std::min (phases, times.size()); ++phase)
    {
        std::vector<double> group;
        for (size_t i = phase; i < times.size(); i += phases)
            group.push_back (times[i]);
        std::nth_element (group.begin(), group.begin() + (long) group.size() / 2, group.end());
        worstPhase = std::max (worstPhase, group[group.size() / 2]);
    }

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double blockSeconds = blockSize / sampleRate;
    state.counters["max_block_share"] = sorted.back() / blockSeconds;
    state.counters["p999_block_share"] = sorted[sorted.size() * 999 / 1000] / blockSeconds;
    state.counters["worst_phase_share"] = worstPhase / blockSeconds;
}
} // namespace

static void HalfBinFft (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    zu::dsp::HalfBinRealFft fft;
    fft.setSize (n);
    const auto x = testFrame (n);
    std::vector<std::complex<float>> spectrum (n / 2);
    for (auto _ : state)
    {
        fft.forward (x.data(), spectrum.data());
        benchmark::DoNotOptimize (spectrum.data());
    }
}
BENCHMARK (HalfBinFft)->Arg (512)->Arg (2048)->Arg (6144)->Arg (12288);

static void HalfBinFftInverse (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    zu::dsp::HalfBinRealFft fft;
    fft.setSize (n);
    const auto x = testFrame (n);
    std::vector<std::complex<float>> spectrum (n / 2);
    fft.forward (x.data(), spectrum.data());
    std::vector<float> y (n);
    for (auto _ : state)
    {
        fft.inverse (spectrum.data(), y.data());
        benchmark::DoNotOptimize (y.data());
    }
}
BENCHMARK (HalfBinFftInverse)->Arg (512)->Arg (2048)->Arg (6144)->Arg (12288);

// FFTW's real-to-complex transform of the same length, planned with measurement.
static void FftwReal (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    float* in = fftwf_alloc_real ((size_t) n);
    fftwf_complex* out = fftwf_alloc_complex ((size_t) n / 2 + 1);
    auto* plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_MEASURE);
    const auto x = testFrame ((size_t) n);
    std::copy (x.begin(), x.end(), in);
    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
    }
    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}
BENCHMARK (FftwReal)->Arg (512)->Arg (2048)->Arg (6144)->Arg (12288);

// FFTW's complex-to-real inverse of the same length.
static void FftwRealInverse (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    fftwf_complex* in = fftwf_alloc_complex ((size_t) n / 2 + 1);
    float* out = fftwf_alloc_real ((size_t) n);
    auto* plan = fftwf_plan_dft_c2r_1d (n, in, out, FFTW_MEASURE);
    const auto x = testFrame ((size_t) n + 2);
    std::copy (x.begin(), x.end(), reinterpret_cast<float*> (in));
    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
    }
    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}
BENCHMARK (FftwRealInverse)->Arg (512)->Arg (2048)->Arg (6144)->Arg (12288);

constexpr float semitones = 7.0f;

void setLatency (benchmark::State& state, double samples)
{
    state.counters["latency_ms"] = 1000.0 * samples / sampleRate;
}

// Arguments: voices (1: the set transposition alone; 5: all five around it), split (0 or 1).
static void SpectralEngine (benchmark::State& state)
{
    const bool allVoices = state.range (0) == 5;
    zu::dsp::SpectralPitchEngine engine (1);
    engine.setSemitones (semitones);
    engine.setSplitComputation (state.range (1) != 0);
    for (size_t v = 0; v < engine.voiceGains.size(); ++v)
        engine.voiceGains[v] = allVoices || v == 2 ? 0.5f : 0.0f;
    engine.prepare (sampleRate, blockSize);

    runBlocks (state, [&engine] (float* left, float* right)
               { engine.process (left, right, blockSize); });
    setLatency (state, engine.getLatencySamples());
}
BENCHMARK (SpectralEngine)->Args ({ 1, 0 })->Args ({ 5, 0 })->Args ({ 1, 1 })->Args ({ 5, 1 })->ArgNames ({ "voices", "split" })->UseManualTime()->MinTime (3.0);

// One analysis frame and its resynthesis alone: blocks of one default interval (1440 samples at
// 48 kHz), so that every block holds exactly one frame. The fastest and the median block are less
// moved by other programs on the machine than the mean.
static void SpectralFrame (benchmark::State& state)
{
    constexpr int interval = 1440;
    const bool allVoices = state.range (0) == 5;
    zu::dsp::SpectralPitchEngine engine (1);
    engine.setSemitones (semitones);
    for (size_t v = 0; v < engine.voiceGains.size(); ++v)
        engine.voiceGains[v] = allVoices || v == 2 ? 0.5f : 0.0f;
    engine.prepare (sampleRate, interval);

    TestSignal signal;
    std::vector<float> left (interval), right (interval);
    for (int i = 0; i < (int) (warmUpSeconds * sampleRate) / interval; ++i)
    {
        signal.fill (left.data(), right.data(), interval);
        engine.process (left.data(), right.data(), interval);
    }

    std::vector<double> times;
    for (auto _ : state)
    {
        signal.fill (left.data(), right.data(), interval);
        const auto start = threadSeconds();
        engine.process (left.data(), right.data(), interval);
        const double seconds = threadSeconds() - start;
        state.SetIterationTime (seconds);
        times.push_back (seconds);
        benchmark::DoNotOptimize (left.data());
    }
    std::sort (times.begin(), times.end());
    state.counters["min_us"] = 1.0e6 * times.front();
    state.counters["median_us"] = 1.0e6 * times[times.size() / 2];
}
BENCHMARK (SpectralFrame)->Arg (1)->Arg (5)->ArgNames ({ "voices" })->UseManualTime()->MinTime (2.0);

// Rubber Band's R2 real-time engine at equal settings: stereo, the same transpositions, one
// instance per voice (it has no shared analysis), its output mixed as ours is.
static void RubberBandVoices (benchmark::State& state)
{
    using RubberBand::RubberBandStretcher;
    const bool allVoices = state.range (0) == 5;
    std::vector<std::unique_ptr<RubberBandStretcher>> stretchers;
    for (int octave = allVoices ? -2 : 0; octave <= (allVoices ? 2 : 0); ++octave)
    {
        stretchers.push_back (std::make_unique<RubberBandStretcher> (
            (size_t) sampleRate, 2, RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster));
        stretchers.back()->setPitchScale (std::pow (2.0, (semitones + 12.0 * octave) / 12.0));
        stretchers.back()->setMaxProcessSize (blockSize);
    }
    std::vector<float> outLeft (4096), outRight (4096), mixLeft (blockSize), mixRight (blockSize);
    float* outputs[] = { outLeft.data(), outRight.data() };

    runBlocks (state, [&] (float* left, float* right)
               {
        const float* inputs[] = { left, right };
        std::fill (mixLeft.begin(), mixLeft.end(), 0.0f);
        std::fill (mixRight.begin(), mixRight.end(), 0.0f);
        for (auto& stretcher : stretchers)
        {
            stretcher->process (inputs, blockSize, false);
            for (auto available = stretcher->available(); available > 0; available = stretcher->available())
            {
                const auto n = std::min ((size_t) available, outLeft.size());
                stretcher->retrieve (outputs, n);
                for (size_t i = 0; i < std::min (n, (size_t) blockSize); ++i)
                {
                    mixLeft[i] += 0.5f * outLeft[i];
                    mixRight[i] += 0.5f * outRight[i];
                }
            }
        }
        std::copy (mixLeft.begin(), mixLeft.end(), left);
        std::copy (mixRight.begin(), mixRight.end(), right); });
    setLatency (state, (double) stretchers.front()->getLatency());
}
BENCHMARK (RubberBandVoices)->Arg (1)->Arg (5)->ArgNames ({ "voices" })->UseManualTime()->MinTime (3.0);

BENCHMARK_MAIN();
