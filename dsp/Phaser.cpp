/*
 * Turns sweep positions into all-pass coefficients and runs the audio through chains of such
 * stages, with feedback around each chain. processStereo and processMono hand the block to
 * processSwept with a callback into chunkWet, which computes a coefficient per sample and chain
 * and then picks runChains or runLanes by channel count and sweep mode. The memory in `chains`
 * carries over from chunk to chunk and is cleared in prepare, which has to run before processing
 * so that the corner limit fits the sample rate. One parameter table serves both binding and later
 * changes.
 */
#include "dsp/Phaser.h"
#include "dsp/FilterDesignLimits.h"
#include "dsp/SweepShapes.h"

#include <cmath>
#include <utility>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define VELMORIC2_PHASER_LANES 1
#endif

namespace zu::dsp
{
const std::array<ParameterEntry<Phaser>, 14> Phaser::parameterTable = joinTables (
    std::array<ParameterEntry<Phaser>, 6> { {
        modulatedEntry<Phaser, &Phaser::minFrequency> (ids::phaser::minFrequency),
        modulatedEntry<Phaser, &Phaser::maxFrequency> (ids::phaser::maxFrequency),
        modulatedEntry<Phaser, &Phaser::feedback> (ids::phaser::feedback),
        modulatedEntry<Phaser, &Phaser::mix> (ids::phaser::mix),
        storedEntry<Phaser> (ids::phaser::stages, [] (Phaser& p, float v, ValueSource)
                             { p.stageCount = (int) v; }),
        enableEntry<Phaser> (ids::phaser::enabled),
    } },
    sweepEntries<Phaser>());

// The base is constructed before the members, so the four parameters handed to it do not exist yet
// as objects; its constructor must not read their values.
Phaser::Phaser()
    : SweptEffect (unlimited, minFrequency, maxFrequency, feedback, mix)
{
    updateWaveform();
}

Phaser::~Phaser()
{
    detach();
}

void Phaser::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void Phaser::bindParameters()
{
    binding.bind<Phaser> (*this, parameterTable);
}

void Phaser::detach()
{
    binding.detach();
}

void Phaser::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Phaser> (*this, parameterTable, parameterID, newValue);
}

void Phaser::prepare (double newSampleRate, int maximumBlockSize)
{
    // Comes first because the next line reads the sampleRate member and not the argument.
    prepareSweep (newSampleRate, maximumBlockSize);
    highestCorner = highestCornerAt (sampleRate);

    chains.reset();

    prepared = true;
}

float Phaser::cornerFrequency (float position, float minimum, float maximum, double rate) noexcept
{
    return limitedCorner (position, minimum, maximum, highestCornerAt (rate));
}

// The limits in float give what they give in double: 20 is a float, and a float corner lies above
// the highest corner in double exactly when it lies above that corner rounded to float (or equals it).
float Phaser::highestCornerAt (double rate) noexcept
{
    return (float) (rate * highestDesignShare);
}

float Phaser::limitedCorner (float position, float minimum, float maximum, float highest) noexcept
{
    // Position 0.5 between 195 and 2000 Hz gives 0.5 x 1805 + 195 = 1097.5 Hz. A minimum above the
    // maximum only turns the sweep round, as the limits below do not depend on their order.
    const auto corner = (position * (maximum - minimum)) + minimum;
    return juce::jlimit (20.0f, highest, corner);
}

// The TPT all-pass coefficient G = g / (1 + g) with g = tan (pi fc / fs).
float Phaser::coefficientFor (float position, const SweepValues& values) const noexcept
{
    const auto corner = limitedCorner (position, values.minimum, values.maximum, highestCorner);
    // The corner stays at or below 0.49 of the rate, so the angle stays short of pi / 2, where the
    // tangent has its pole. At that limit g is about 31.8 and G about 0.97; at a quarter of the
    // rate g is 1 and G is 0.5.
    const auto g = std::tan (juce::MathConstants<float>::pi * corner / sampleRateFloat);
    return g / (1.0f + g);
}

void Phaser::Chains::reset() noexcept
{
    for (auto& stage : states)
        stage.fill (0.0f);
    feedbackStates.fill (0.0f);
}

// The TPT all-pass step (v = G (x - s), lp = v + s, s' = lp + v, y = 2 lp - x) rearranged so that
// each stage puts only one multiply and one add on the chain's critical path:
// y = (2G - 1) x + 2 (1 - G) s and s' = 2G x + (1 - 2G) s.
template <size_t numChains>
std::array<float, numChains> Phaser::runChains (Chains& bank,
                                                const std::array<size_t, numChains>& lanes,
                                                const std::array<float, numChains>& inputs,
                                                const std::array<float, numChains>& coefficients,
                                                float feedbackAmount,
                                                int numStages) noexcept
{
    struct Step
    {
        float outputFromInput, outputFromState, stateFromInput, stateFromState;
    };
    std::array<Step, numChains> steps;
    std::array<float, numChains> v;
    for (size_t c = 0; c < numChains; ++c)
    {
        const auto g = coefficients[c];
        // With G = 0.5 the four factors are 0, 1, 1 and 0, so the stage is a plain one-sample
        // delay: the output is the old state and the new state is the input.
        steps[c] = { 2.0f * g - 1.0f, 2.0f - 2.0f * g, 2.0f * g, 1.0f - 2.0f * g };
        // The feedback is subtracted and comes from the previous sample's chain output, so the
        // loop holds one sample of delay and no equation has to be solved for it.
        v[c] = inputs[c] - bank.feedbackStates[lanes[c]];
    }

    auto stage = [&] (size_t c, float& s)
    {
        // x keeps the stage's input, because v[c] is overwritten before the state update needs it;
        // the state changes last, since the output uses its old value.
        const auto x = v[c];
        v[c] = steps[c].outputFromInput * x + steps[c].outputFromState * s;
        s = steps[c].stateFromInput * x + steps[c].stateFromState * s;
    };

    // The chains are expanded at compile time within each stage, which keeps them in registers.
    for (size_t i = 0; i < (size_t) numStages; ++i)
        [&]<size_t... c> (std::index_sequence<c...>) { (stage (c, bank.states[i][lanes[c]]), ...); }
    (std::make_index_sequence<numChains>());

    for (size_t c = 0; c < numChains; ++c)
        bank.feedbackStates[lanes[c]] = feedbackAmount * v[c];
    return v;
}

template <size_t numLanes>
std::array<float, 4> Phaser::runLanes (Chains& bank,
                                       const std::array<float, 4>& inputs,
                                       const std::array<float, 4>& coefficients,
                                       float feedbackAmount,
                                       int numStages) noexcept
{
    static_assert (numLanes == 2 || numLanes == 4);
#if VELMORIC2_PHASER_LANES
    // The same operations as runChains, lane by lane; lanes past numLanes are neither read nor written.
    auto load = [] (const float* p)
    { return numLanes == 4 ? _mm_load_ps (p) : _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)); };
    // The aligned load and store rely on Chains being aligned to 16 bytes and on each row holding
    // four floats, which puts every row on such a boundary.
    auto store = [] (float* p, __m128 x)
    {
        if constexpr (numLanes == 4)
            _mm_store_ps (p, x);
        else
            _mm_storel_pi (reinterpret_cast<__m64*> (p), x);
    };

    const auto one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
    // Loaded unaligned, as a std::array of floats promises only the alignment of a float.
    const auto twoG = _mm_mul_ps (two, _mm_loadu_ps (coefficients.data()));
    const auto outputFromInput = _mm_sub_ps (twoG, one), outputFromState = _mm_sub_ps (two, twoG);
    const auto stateFromInput = twoG, stateFromState = _mm_sub_ps (one, twoG);

    auto v = _mm_sub_ps (_mm_loadu_ps (inputs.data()), load (bank.feedbackStates.data()));
    for (size_t i = 0; i < (size_t) numStages; ++i)
    {
        auto* state = bank.states[i].data();
        const auto s = load (state);
        const auto x = v;
        v = _mm_add_ps (_mm_mul_ps (outputFromInput, x), _mm_mul_ps (outputFromState, s));
        store (state, _mm_add_ps (_mm_mul_ps (stateFromInput, x), _mm_mul_ps (stateFromState, s)));
    }
    store (bank.feedbackStates.data(), _mm_mul_ps (_mm_set1_ps (feedbackAmount), v));

    std::array<float, 4> outputs;
    _mm_storeu_ps (outputs.data(), v);
    return outputs;
#else
    std::array<float, 4> outputs {};
    if constexpr (numLanes == 4)
        outputs = runChains<4> (bank, { 0, 1, 2, 3 }, inputs, coefficients, feedbackAmount, numStages);
    else
    {
        const auto y = runChains<2> (bank, { 0, 1 }, { inputs[0], inputs[1] }, { coefficients[0], coefficients[1] }, feedbackAmount, numStages);
        outputs = { y[0], y[1], 0.0f, 0.0f };
    }
    return outputs;
#endif
}

// The coefficients of a whole chunk come first, so that the chain loop makes no library call.
// Linked sides share their positions, and so their coefficients: the tangents are not repeated.
void Phaser::chunkWet (const SweepChunk& chunk, const float* left, const float* right, float* wetLeft, float* wetRight, int sweepMode, int numStages) noexcept
{
    const bool barberpole = sweepMode != SweepOscillator::normal;
    // Zeroed because normal stereo mode fills only elements 0 and 1, while the vector code in
    // runLanes loads all four.
    std::array<std::array<float, 4>, chunkLength> coefficients {};
    for (int i = 0; i < chunk.length; ++i)
    {
        const auto& p = chunk.positions[(size_t) i];
        const auto& values = chunk.values[(size_t) i];
        auto& g = coefficients[(size_t) i];
        for (size_t tap = 0; tap < (barberpole ? 2u : 1u); ++tap)
        {
            // The index is the lane number, 2 x tap + side: the right side of tap 1 lands in lane
            // 3.
            g[2 * tap] = coefficientFor (p.left[tap], values);
            if (right != nullptr)
                g[2 * tap + 1] = p.right[tap] == p.left[tap] ? g[2 * tap] : coefficientFor (p.right[tap], values);
        }
    }

    for (int i = 0; i < chunk.length; ++i)
    {
        const auto& p = chunk.positions[(size_t) i];
        const auto& g = coefficients[(size_t) i];
        const auto feedbackAmount = chunk.values[(size_t) i].feedback;
        const auto xL = left[i];
        if (right == nullptr)
        {
            if (! barberpole)
            {
                wetLeft[i] = runChains<1> (chains, { 0 }, { xL }, { g[0] }, feedbackAmount, numStages)[0];
                continue;
            }
            // Mono uses the left lanes of both taps, the ones stereo uses for its left side, so
            // these chains carry on if the channel count changes. Both taps get the same input and
            // differ in their corner.
            const auto y = runChains<2> (chains, { 0, 2 }, { xL, xL }, { g[0], g[2] }, feedbackAmount, numStages);
            wetLeft[i] = SweepShapes::tapMix (p.left[0], y[0], p.left[1], y[1]);
            continue;
        }

        const auto xR = right[i];
        if (! barberpole)
        {
            const auto y = runLanes<2> (chains, { xL, xR, 0.0f, 0.0f }, g, feedbackAmount, numStages);
            wetLeft[i] = y[0];
            wetRight[i] = y[1];
            continue;
        }
        const auto y = runLanes<4> (chains, { xL, xR, xL, xR }, g, feedbackAmount, numStages);
        wetLeft[i] = SweepShapes::tapMix (p.left[0], y[0], p.left[1], y[2]);
        wetRight[i] = SweepShapes::tapMix (p.right[0], y[1], p.right[1], y[3]);
    }
}

void Phaser::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Read once, so the whole call runs the same number of stages; the limit keeps the index
    // inside the 12 rows of states. Stages switched off keep their memory, so going from 12 to 4
    // and back resumes the last eight where they stopped.
    const auto numStages = juce::jlimit (0, maximumStages, stageCount.load());
    processSwept (left, right, numSamples, [this, numStages] (auto&&... args)
                  { chunkWet (args..., numStages); });
}

void Phaser::processMono (float* samples, int numSamples) noexcept
{
    const auto numStages = juce::jlimit (0, maximumStages, stageCount.load());
    // The null right pointer is what makes chunkWet take its mono paths, which leave wetRight
    // alone.
    processSwept (samples, nullptr, numSamples, [this, numStages] (auto&&... args)
                  { chunkWet (args..., numStages); });
}
} // namespace zu::dsp
