#include "BlockBench.h"
#include "ProcessorBench.h"

#include "dsp/Compressor.h"
#include "dsp/DenoiserBandBank.h"
#include "dsp/Limiter.h"
#include "dsp/NoiseGate.h"
#include "dsp/SpectralDenoiser.h"

#include <array>
#include <cmath>

namespace
{
using namespace zu::bench;

// Switches the effect on, prepares it and runs it on the signal.
template <typename Effect>
void runEffect (benchmark::State& state, Effect& effect, const Signal& signal)
{
    effect.enableCrossfade.enabled = true;
    effect.prepare (sampleRate, blockSize);
    runBlocks (state, signal, [&] (float* l, float* r)
               { effect.processStereo (l, r, blockSize); });
}

void BM_BufferCopy (benchmark::State& state)
{
    runBlocks (state, makeSignal(), [] (float*, float*) {});
}

// Quiet noise keeps every band under its floor, so every band takes the attenuation path.
void BM_NoiseGateQuiet (benchmark::State& state)
{
    zu::dsp::NoiseGate gate;
    runEffect (state, gate, makeSignal (0.0f, 0.0001f));
}

void BM_NoiseGateLoud (benchmark::State& state)
{
    zu::dsp::NoiseGate gate;
    runEffect (state, gate, makeSignal());
}

// The denoiser's band work alone, both channels, at the gate parameters' defaults (threshold 24 dB
// over the default floors, attack 1 ms, release 10 ms) and the ratio in tenths: the default 3 takes
// the whole-power law, 2.5 the general one.
void BM_DenoiserBands (benchmark::State& state)
{
    zu::dsp::SpectralDenoiser layout;
    layout.prepare (sampleRate);
    const auto octaves = std::log2 (20000.0 / 20.0);
    const auto q = 1.0 / (std::pow (2.0, octaves / 64.0) - std::pow (2.0, -octaves / 64.0));
    std::array<zu::dsp::DenoiserBandBank, 2> banks;
    for (auto& bank : banks)
    {
        for (int band = 0; band < zu::dsp::DenoiserBandBank::numBands; ++band)
            bank.setBandCoefficients (band, juce::IIRCoefficients::makeBandPass (sampleRate, layout.getBandCentre (band), q));
        bank.clear();
    }
    const auto factor = std::pow (10.0f, 24.0f / 20.0f);
    const auto ratio = (float) state.range (0) / 10.0f;
    const auto attack = (float) std::exp (-1.0 / (0.001 * sampleRate)), release = (float) std::exp (-1.0 / (0.01 * sampleRate));
    runBlocks (state, [&] (float* l, float* r)
               {
        banks[0].denoiseBlock (l, blockSize, factor, ratio, attack, release);
        banks[1].denoiseBlock (r, blockSize, factor, ratio, attack, release); });
}

void BM_Compressor (benchmark::State& state)
{
    zu::dsp::Compressor compressor;
    compressor.programRelease = true;
    compressor.autoAttack = true;
    runEffect (state, compressor, makeSignal());
}

// The parameter layout's defaults: a -12 dB threshold, detection half from the output (so every
// sample's gain waits on the one before), half parallel mix.
void BM_CompressorAtDefaults (benchmark::State& state)
{
    zu::dsp::Compressor compressor;
    compressor.threshold.baseValue = -12.0f;
    compressor.feedforwardBackward.baseValue = 0.5f;
    compressor.parallelMix.baseValue = 0.5f;
    runEffect (state, compressor, makeSignal());
}

// The same on the peer comparison's plucked strings, which rise over the knee after each pluck and
// fall under it as they decay: the mix of compressing and idle samples that comparison times.
void BM_CompressorOnPlucks (benchmark::State& state)
{
    juce::AudioBuffer<float> plucks (2, (int) (2.0 * sampleRate));
    PluckedStrings (sampleRate).fill (plucks);
    Signal signal { { plucks.getReadPointer (0), plucks.getReadPointer (0) + plucks.getNumSamples() },
                    { plucks.getReadPointer (1), plucks.getReadPointer (1) + plucks.getNumSamples() } };
    zu::dsp::Compressor compressor;
    compressor.threshold.baseValue = -12.0f;
    compressor.feedforwardBackward.baseValue = 0.5f;
    compressor.parallelMix.baseValue = 0.5f;
    runEffect (state, compressor, signal);
}

void BM_Limiter (benchmark::State& state)
{
    zu::dsp::Limiter limiter;
    runEffect (state, limiter, makeSignal());
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_NoiseGateQuiet);
BENCHMARK (BM_NoiseGateLoud);
BENCHMARK (BM_DenoiserBands)->Arg (30)->Arg (25);
BENCHMARK (BM_Compressor);
BENCHMARK (BM_CompressorAtDefaults);
BENCHMARK (BM_CompressorOnPlucks);
BENCHMARK (BM_Limiter);

BENCHMARK_MAIN();
