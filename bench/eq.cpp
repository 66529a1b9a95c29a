/*
 * Times the two equalisers' block processing, with their parameters read from a store that a
 * modulation engine can drive, and the graphic EQ's band rebuild and seed reading on their own. A
 * block benchmark sets its values, attaches and prepares the equaliser, and only then publishes
 * the engine through start(). Inside the timed callback the engine ticks first and the equaliser
 * processes second, so the block uses fresh modulation. The tick is also timed alone, to be
 * subtracted from the combined figure.
 */
#include "BlockBench.h"

#include "dsp/GraphicEQ.h"
#include "dsp/ParametricEQ.h"
#include "modulation/ModulationEngine.h"
#include "tests/support/TestParameters.h"

#include <random>
#include <vector>

namespace
{
using namespace zu::bench;

// A parameter store whose modulation engine runs an LFO on every listed parameter.
struct ModulatedStore
{
    zu::test::TestParameters params;
    // Declared after params and so destroyed before it; params.engine must therefore be null again
    // by then, or params would hold a dangling pointer.
    zu::modulation::ModulationEngine engine;

    // Each ID must name a parameter of the tree, as the lookup is used without a null check. The
    // fixed seed makes runs repeatable, and the closing tick gives the engine one pass before
    // timing starts.
    explicit ModulatedStore (const juce::StringArray& modulatedIDs)
    {
        engine.setRandomSeed (1);
        engine.prepare (sampleRate, blockSize);
        zu::modulation::ModulationSettings lfo;
        lfo.lfoEnabled = true;
        lfo.lfoDepth = 0.2f;
        lfo.rate = 2.0f;
        for (const auto& id : modulatedIDs)
        {
            auto* parameter = params.tree.getParameter (id);
            engine.addModulator (id, parameter->getNormalisableRange(), parameter->getParameterIndex());
            engine.setModulatorSettings (id, lfo);
        }
        engine.tick();
    }

    // Kept apart from the constructor so that a benchmark can finish its setup first, or never
    // publish the engine, as the unmodulated graphic EQ runs do.
    void start() { params.engine.store (&engine); }
};

// The callback is empty, so this is the cost of runBlocks itself, the floor under the other block
// figures.
void BM_BufferCopy (benchmark::State& state)
{
    runBlocks (state, [] (float*, float*) {});
}
BENCHMARK (BM_BufferCopy);

// Every band sounds and its frequency is modulated, so every band is remade in every block.
void BM_ParametricEQ32ModulatedBands (benchmark::State& state)
{
    juce::StringArray modulated;
    for (int i = 0; i < 32; ++i)
        modulated.add ("peq1Freq" + juce::String (i));
    ModulatedStore store (modulated);
    for (int i = 0; i < 32; ++i)
    {
        // Types cycle through 1 to 11: band 0 gets 1, band 10 gets 11, band 11 gets 1 again, and 0
        // is not used.
        store.params.set ("peq1Type" + juce::String (i), (float) (1 + i % 11));
        // Each band lies a factor of 1.2 above the last, from 40 Hz to about 11.4 kHz at band 31.
        store.params.set ("peq1Freq" + juce::String (i), 40.0f * std::pow (1.2f, (float) i));
        store.params.set ("peq1Gain" + juce::String (i), i % 2 == 0 ? 0.3f : -0.3f);
    }
    store.params.set ("peq1NumBands", 32.0f);
    store.params.set ("eq1Enabled", 1.0f);
    store.params.set ("eq1FFTMode", (float) state.range (0));

    zu::dsp::ParametricEQ eq;
    eq.attach (&store.params.tree, "peq1", "eq1");
    eq.prepare (sampleRate, blockSize, 2);
    store.start();
    runBlocks (state, [&] (float* l, float* r)
               {
        store.engine.tick();
        eq.processStereo (l, r, blockSize); });
    store.params.engine.store (nullptr);
}
BENCHMARK (BM_ParametricEQ32ModulatedBands)->Arg (0)->Arg (3)->ArgName ("fftMode");

// The engine's own tick in the figure above, measured alone.
void BM_ModulationTickFor32Bands (benchmark::State& state)
{
    juce::StringArray modulated;
    for (int i = 0; i < 32; ++i)
        modulated.add ("peq1Freq" + juce::String (i));
    ModulatedStore store (modulated);
    // start() is not needed, as nothing here reads a parameter through the store.
    runBlocks (state, [&] (float*, float*)
               { store.engine.tick(); });
}
BENCHMARK (BM_ModulationTickFor32Bands);

// 121 bands with random values; the strength is modulated, so all sections are remade per block.
void BM_GraphicEQ121Bands (benchmark::State& state)
{
    ModulatedStore store ({ "geq1Strength" });
    store.params.set ("eq1Enabled", 1.0f);
    store.params.set ("eq1FFTMode", (float) state.range (0));
    const bool modulated = state.range (1) != 0;

    zu::dsp::GraphicEQ eq;
    eq.setNumBands (121);
    // Seeded before the bands are drawn, so that each run filters with the same curve.
    eq.setRandomSeed (3);
    eq.randomizeBands();
    eq.attach (&store.params.tree, "geq1", "eq1");
    eq.prepare (sampleRate, blockSize, 2);
    if (modulated)
        store.start();
    runBlocks (state, [&] (float* l, float* r)
               {
        if (modulated)
            store.engine.tick();
        eq.processStereo (l, r, blockSize); });
    store.params.engine.store (nullptr);
}
BENCHMARK (BM_GraphicEQ121Bands)->Args ({ 0, 0 })->Args ({ 3, 0 })->Args ({ 3, 1 })->ArgNames ({ "fftMode", "modulated" });

// A band-set rebuild on the message thread: a new count, resampled values, published.
void BM_GraphicEQBandSetRebuild (benchmark::State& state)
{
    zu::dsp::GraphicEQ eq;
    eq.randomizeBands();
    // The count alternates 61, 121, 61 and so on, so no call asks for the count it already has.
    int i = 0;
    for (auto _ : state)
        eq.setNumBands (++i % 2 == 0 ? 121 : 61);
}
BENCHMARK (BM_GraphicEQBandSetRebuild);

void BM_GraphicEQSeedsRoundTrip (benchmark::State& state)
{
    zu::dsp::GraphicEQ eq;
    eq.setNumBands (121);
    eq.randomizeBands();
    // Made once outside the loop: only reading the string back is timed, not writing it.
    const auto text = eq.getSeedsString();
    for (auto _ : state)
        eq.setSeedsFromString (text);
}
BENCHMARK (BM_GraphicEQSeedsRoundTrip);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
