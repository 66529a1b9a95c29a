#include "dsp/HpLpFilter.h"
#include "core/ParameterIds.h"

#include <array>

namespace zu::dsp
{
namespace
{
constexpr double constructedRampSeconds = 0.05;
constexpr double rampSeconds = 0.02;
// Cutoffs at or above Nyquist turn the stages unstable; at rates under 40.8 kHz this limit lies
// inside the parameters' 20..20000 Hz.
constexpr double highestCutoffOfRate = 0.49;
constexpr float neutralQ = juce::MathConstants<float>::sqrt2 / 2.0f;

void startAt (SmoothedParameter& value, double sampleRate, double seconds, float start) noexcept
{
    value.smoother.reset (sampleRate, seconds);
    value.smoother.setCurrentAndTargetValue (start);
    value.target = start;
    value.currentValue = start;
}
} // namespace

const std::array<ParameterEntry<HpLpFilter>, 4> HpLpFilter::parameterTable { {
    modulatedEntry<HpLpFilter, &HpLpFilter::hpFrequency> (ids::hpLp::hpfFreq),
    modulatedEntry<HpLpFilter, &HpLpFilter::lpFrequency> (ids::hpLp::lpfFreq),
    modulatedEntry<HpLpFilter, &HpLpFilter::resonance> (ids::hpLp::filterQ),
    enableEntry<HpLpFilter> (ids::hpLp::enabled),
} };

// Metered unless a panel says otherwise; the input peak is the scrubbed input's.
constexpr EffectContract::BlockSteps filterSteps { true, true, false, true };

HpLpFilter::HpLpFilter()
    : EffectContract (true)
{
    startAt (hpSmoothed, sampleRate, constructedRampSeconds, 20.0f);
    startAt (lpSmoothed, sampleRate, constructedRampSeconds, 20000.0f);
    startAt (resonanceSmoothed, sampleRate, constructedRampSeconds, neutralQ);

    for (auto* stage : { &highPass1, &highPass2 })
        stage->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    for (auto* stage : { &lowPass1, &lowPass2 })
        stage->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
}

HpLpFilter::~HpLpFilter()
{
    detach();
}

void HpLpFilter::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void HpLpFilter::bindParameters()
{
    binding.bind<HpLpFilter> (*this, parameterTable);
}

void HpLpFilter::detach()
{
    binding.detach();
}

void HpLpFilter::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<HpLpFilter> (*this, parameterTable, parameterID, newValue);
}

void HpLpFilter::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);

    const Settings start { hpFrequency.getModulatedValue(), lpFrequency.getModulatedValue(), resonance.getModulatedValue() };
    startAt (hpSmoothed, sampleRate, rampSeconds, start.highPass);
    startAt (lpSmoothed, sampleRate, rampSeconds, start.lowPass);
    startAt (resonanceSmoothed, sampleRate, rampSeconds, start.q);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), (juce::uint32) juce::jmax (1, numChannels) };
    for (auto* stage : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
        stage->prepare (spec);

    applied = { -1.0f, -1.0f, -1.0f };
    applySettings (start);
}

float HpLpFilter::limitedCutoff (float cutoff) const noexcept
{
    return juce::jmin (cutoff, (float) (sampleRate * highestCutoffOfRate));
}

void HpLpFilter::applySettings (const Settings& settings) noexcept
{
    if (settings.highPass != applied.highPass)
    {
        highPass1.setCutoffFrequency (limitedCutoff (settings.highPass));
        highPass2.setCutoffFrequency (limitedCutoff (settings.highPass));
    }
    if (settings.lowPass != applied.lowPass)
    {
        lowPass1.setCutoffFrequency (limitedCutoff (settings.lowPass));
        lowPass2.setCutoffFrequency (limitedCutoff (settings.lowPass));
    }
    if (settings.q != applied.q)
        for (auto* stage : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
            stage->setResonance (settings.q);
    applied = settings;
}

void HpLpFilter::setTargets() noexcept
{
    hpSmoothed.target = hpFrequency.getModulatedValue();
    lpSmoothed.target = lpFrequency.getModulatedValue();
    resonanceSmoothed.target = resonance.getModulatedValue();
}

HpLpFilter::Settings HpLpFilter::skipSmoothers (int numSamples) noexcept
{
    setTargets();
    hpSmoothed.skip (numSamples);
    lpSmoothed.skip (numSamples);
    resonanceSmoothed.skip (numSamples);
    return { hpSmoothed.currentValue, lpSmoothed.currentValue, resonanceSmoothed.currentValue };
}

HpLpFilter::Settings HpLpFilter::nextSmoothedValues() noexcept
{
    setTargets();
    return { hpSmoothed.getNextValue(), lpSmoothed.getNextValue(), resonanceSmoothed.getNextValue() };
}

template <int numChannels>
void HpLpFilter::processBlock (float* const* channels, int numSamples) noexcept
{
    const auto settings = skipSmoothers (numSamples);
    applySettings (settings);
    const bool runHighPass = settings.highPass > highPassSkipBelow;
    const bool runLowPass = settings.lowPass < lowPassSkipAbove;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channels[channel];
        for (int i = 0; runHighPass && i < numSamples; ++i)
            samples[i] = highPass2.processSample (channel, highPass1.processSample (channel, samples[i]));
        for (int i = 0; runLowPass && i < numSamples; ++i)
            samples[i] = lowPass2.processSample (channel, lowPass1.processSample (channel, samples[i]));
    }
}

void HpLpFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, filterSteps, [&]
              {
        float* channels[] = { left, right };
        processBlock<2> (channels, numSamples); });
}

void HpLpFilter::processMono (float* samples, int numSamples) noexcept
{
    runBlock (samples, nullptr, numSamples, filterSteps, [&]
              {
        float* channels[] = { samples };
        processBlock<1> (channels, numSamples); });
}

float HpLpFilter::processSample (float x) noexcept
{
    if (! enableCrossfade.enabled.load (std::memory_order_relaxed))
        return x;
    if (SignalGuards::isNonFinite (x))
        return 0.0f;

    const auto settings = nextSmoothedValues();
    applySettings (settings);
    if (settings.highPass > highPassSkipBelow)
        x = highPass2.processSample (0, highPass1.processSample (0, x));
    if (settings.lowPass < lowPassSkipAbove)
        x = lowPass2.processSample (0, lowPass1.processSample (0, x));
    return x;
}

void HpLpFilter::clearStates() noexcept
{
    for (auto* stage : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
        stage->reset();
}

void HpLpFilter::reset() noexcept
{
    clearStates();
    for (auto* value : { &hpSmoothed, &lpSmoothed, &resonanceSmoothed })
    {
        const auto heading = value->smoother.getTargetValue();
        value->smoother.setCurrentAndTargetValue (heading);
        value->target = heading;
        value->currentValue = heading;
    }
}

void HpLpFilter::resetToNeutral() noexcept
{
    clearStates();
    hpFrequency.baseValue = 20.0f;
    lpFrequency.baseValue = 20000.0f;
    resonance.baseValue = neutralQ;
    enableCrossfade.enabled = false;
}
} // namespace zu::dsp
