#include "BlockBench.h"

#include "dsp/CabSimulator2.h"
#include "dsp/MultibandSaturator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace zu::bench;

void BM_BufferCopy (benchmark::State& state)
{
    runBlocks (state, [] (float*, float*) {});
}

// Every band driven and anti-aliased at oversampling exponent range(0); range(1) selects the
// default mix (clipper only) or both nonlinear paths (clipper and curve).
void BM_Amplifier (benchmark::State& state)
{
    zu::dsp::MultibandSaturator amp;
    amp.enableCrossfade.enabled = true;
    for (auto& band : amp.bandValues)
        band.saturation.baseValue = 24.0f;
    amp.waveshaperMix.baseValue = state.range (1) != 0 ? 0.5f : 0.0f;
    amp.setOversamplingFactor ((int) state.range (0));
    amp.prepare (sampleRate, blockSize, 2);
    runBlocks (state, [&] (float* l, float* r)
               { amp.processStereo (l, r, blockSize); });
}

// The default voicing with its default cascades (argument 0) or both at eight sections, all nine
// peaks active either way.
void BM_Cabinet (benchmark::State& state)
{
    zu::dsp::CabSimulator2 cab;
    cab.enableCrossfade.enabled = true;
    if (state.range (0) > 0)
    {
        cab.highPassSections = (int) state.range (0);
        cab.lowPassSections = (int) state.range (0);
    }
    cab.prepare (sampleRate, blockSize, 2);
    runBlocks (state, [&] (float* l, float* r)
               { cab.processStereo (l, r, blockSize); });
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_Amplifier)->ArgsProduct ({ { 0, 2, 4 }, { 0, 1 } });
BENCHMARK (BM_Cabinet)->Arg (0)->Arg (8);

BENCHMARK_MAIN();
