#include "BlockBench.h"

#include "dsp/Compressor.h"
#include "dsp/Limiter.h"
#include "dsp/NoiseGate.h"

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

void BM_Limiter (benchmark::State& state)
{
    zu::dsp::Limiter limiter;
    runEffect (state, limiter, makeSignal());
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_NoiseGateQuiet);
BENCHMARK (BM_NoiseGateLoud);
BENCHMARK (BM_Compressor);
BENCHMARK (BM_CompressorAtDefaults);
BENCHMARK (BM_Limiter);

BENCHMARK_MAIN();
