#include "dsp/HpLpFilter.h"
#include "dsp/SignalGuards.h"

#include <array>

namespace zu::dsp
{
namespace
{
enum class Suffix
{
    hpfFreq,
    lpfFreq,
    filterQ,
    enabled
};

constexpr std::array<const char*, 4> suffixes { "HPFFreq", "LPFFreq", "FilterQ", "Enabled" };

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

HpLpFilter::HpLpFilter()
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
    binding.setSuffixes (suffixes);
    binding.addListeners();
    binding.bindModulated (modulatedValues());

    if (auto* raw = binding.getRawValue ((size_t) Suffix::enabled))
        enableCrossfade.enabled = raw->load() > 0.5f;
}

void HpLpFilter::detach()
{
    binding.detach();
}

void HpLpFilter::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = binding.indexOf (parameterID);
    if (index < 0)
        return;

    if ((Suffix) index == Suffix::enabled)
        enableCrossfade.enabled = newValue > 0.5f;
    else
        modulatedValues()[(size_t) index]->baseValue = newValue;
}

// In the order of their suffixes.
std::array<ModulatedParameter*, 3> HpLpFilter::modulatedValues() noexcept
{
    return { &hpFrequency, &lpFrequency, &resonance };
}

void HpLpFilter::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);

    const Settings start { hpFrequency.getModulatedValue(), lpFrequency.getModulatedValue(),
                           resonance.getModulatedValue() };
    startAt (hpSmoothed, sampleRate, rampSeconds, start.highPass);
    startAt (lpSmoothed, sampleRate, rampSeconds, start.lowPass);
    startAt (resonanceSmoothed, sampleRate, rampSeconds, start.q);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize),
                                        (juce::uint32) juce::jmax (1, numChannels) };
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
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    SignalGuards::scrubNonFinite (left, numSamples);
    SignalGuards::scrubNonFinite (right, numSamples);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);

    float* channels[] = { left, right };
    processBlock<2> (channels, numSamples);

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}

void HpLpFilter::processMono (float* samples, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (samples, numSamples, nullptr))
        return;

    SignalGuards::scrubNonFinite (samples, numSamples);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, samples, nullptr, numSamples);

    float* channels[] = { samples };
    processBlock<1> (channels, numSamples);

    if (metering)
        SignalGuards::storePeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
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
