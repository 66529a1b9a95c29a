/*
 * Scales the input by a gain that one LFO per side moves between 1 and 1 minus the depth.
 * Parameter changes arrive through the binding table; the process calls pick up a waveform switch
 * first, then read rates and depth once per block. Each sample's LFO output becomes a gain target,
 * and a smoother per side glides towards it. Audio is left untouched until prepare has run.
 */
#include "dsp/Tremolo.h"
#include "core/ParameterIds.h"
#include "dsp/SweepShapes.h"

#include <array>

namespace zu::dsp
{
namespace
{
    constexpr double gainSmoothingSeconds = 0.005;
} // namespace

// Tempo sync and the note values are the panel's: it writes the rates.
const std::array<ParameterEntry<Tremolo>, 6> Tremolo::parameterTable { {
    modulatedEntry<Tremolo, &Tremolo::leftRate> (ids::tremolo::leftRate),
    modulatedEntry<Tremolo, &Tremolo::rightRate> (ids::tremolo::rightRate),
    modulatedEntry<Tremolo, &Tremolo::depth> (ids::tremolo::depth),
    storedEntry<Tremolo> (ids::tremolo::waveform, [] (Tremolo& t, float v, ValueSource)
                          {
                              // The clamp keeps the index within the tremolo's three shapes.
                              // Unlike storeWaveform of the sweep effects, this raises the flag
                              // whatever the source of the value.
                              t.waveform = juce::jlimit (0, 2, (int) v);
                              t.waveformChanged = true; }),
    enableEntry<Tremolo> (ids::tremolo::enabled),
    storedEntry<Tremolo> (ids::tremolo::rateLinked, [] (Tremolo& t, float v, ValueSource)
                          { t.rateLinked = v > 0.5f; }),
} };

// No scrub: the gains only scale the input, which no state keeps.
constexpr EffectContract::BlockSteps tremoloSteps { true, false, false, false };

Tremolo::Tremolo() = default;

Tremolo::~Tremolo()
{
    detach();
}

void Tremolo::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void Tremolo::bindParameters()
{
    binding.bind<Tremolo> (*this, parameterTable);

    // Comes after bind, so the LFOs take the rates of the newly bound parameters.
    applyRates();
    waveformChanged = true;
}

void Tremolo::detach()
{
    binding.detach();
}

void Tremolo::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Tremolo> (*this, parameterTable, parameterID, newValue);
}

void Tremolo::prepare (double newSampleRate, int maximumBlockSize)
{
    enableCrossfade.prepare (maximumBlockSize);
    sampleRate = newSampleRate;
    // Must follow the sample rate assignment, because restartLfos hands that rate to both phases.
    restartLfos();
    prepared = true;

    for (auto* gain : { &leftGain, &rightGain })
    {
        gain->reset (sampleRate, gainSmoothingSeconds);
        gain->setCurrentAndTargetValue (1.0f);
    }
}

void Tremolo::restartLfos() noexcept
{
    leftLfo.phase.prepare (sampleRate);
    rightLfo.phase.prepare (sampleRate);
    applyRates();
}

void Tremolo::applyRates() noexcept
{
    leftLfo.phase.setFrequency (leftRate.getModulatedValue());
    rightLfo.phase.setFrequency (rightRate.getModulatedValue());
}

void Tremolo::updateWaveform() noexcept
{
    // An index without a shape yields null and leaves both LFOs as they are.
    if (auto shape = SweepShapes::tremoloShape (waveform))
    {
        leftLfo.shape = shape;
        rightLfo.shape = shape;
    }
    // Both phases are prepared again together, so the two sides start the new shape alike. Before
    // prepare this is skipped, as prepare restarts them itself.
    if (prepared)
        restartLfos();
}

float Tremolo::gainFor (float lfoOutput, float depthAmount) noexcept
{
    // With depth 0.5, an output of 1 gives gain 1, an output of 0 gives 1 - 0.5 * 0.5 = 0.75, and
    // an output of -1 gives 0.5.
    return 1.0f - (1.0f - SweepShapes::position (lfoOutput)) * depthAmount;
}

void Tremolo::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Stands ahead of the prepared check, so a switch made before prepare still sets the shapes.
    if (waveformChanged.exchange (false))
        updateWaveform();
    if (! prepared)
        return;

    runBlock (left, right, numSamples, tremoloSteps, [&]
              {
        applyRates();
        const auto d = depth.getModulatedValue();
        const bool linked = rateLinked.load();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto gL = gainFor (leftLfo.processSample(), d);
            // Linked, the right LFO keeps its course but its shape is not needed.
            const auto gR = linked ? (rightLfo.advance(), gL) : gainFor (rightLfo.processSample(), d);
            // The target is set before the gain is read, so each sample already moves towards its
            // own LFO value; the smoothing turns the square's jumps into short glides.
            leftGain.setTargetValue (gL);
            rightGain.setTargetValue (gR);
            left[i] *= leftGain.getNextValue();
            right[i] *= rightGain.getNextValue();
        } });
}

void Tremolo::processMono (float* samples, int numSamples) noexcept
{
    if (waveformChanged.exchange (false))
        updateWaveform();
    if (! prepared)
        return;

    runBlock (samples, nullptr, numSamples, tremoloSteps, [&]
              {
        // Mono runs the left side only; the right LFO and gain stay where they were.
        leftLfo.phase.setFrequency (leftRate.getModulatedValue());
        const auto d = depth.getModulatedValue();

        for (int i = 0; i < numSamples; ++i)
        {
            leftGain.setTargetValue (gainFor (leftLfo.processSample(), d));
            samples[i] *= leftGain.getNextValue();
        } });
}
} // namespace zu::dsp
