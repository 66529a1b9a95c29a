#include "dsp/MultibandSaturator.h"
#include "dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // The modulated values' IDs in the order of modulatedValues(), then the enable switch.
    constexpr std::array<const char*, 18> parameterIDs {
        "ampLowMidSplit",
        "ampMidHighSplit",
        "ampLowPreAsymmetry",
        "ampLowSaturation",
        "ampLowWet",
        "ampLowDry",
        "ampMidPreAsymmetry",
        "ampMidSaturation",
        "ampMidWet",
        "ampMidDry",
        "ampHighPreAsymmetry",
        "ampHighSaturation",
        "ampHighWet",
        "ampHighDry",
        "ampSatMix",
        "ampWsMix",
        "ampB",
        "ampEnabled",
    };

    constexpr int firstBandIndex = 2;
    constexpr int valuesPerBand = 4;
    constexpr int kneeIndex = 16;
    constexpr int enabledIndex = 17;

    int saturationBandOf (int index) noexcept
    {
        const auto offset = index - firstBandIndex;
        return offset >= 0 && offset < valuesPerBand * MultibandSaturator::numBands && offset % valuesPerBand == 1
                   ? offset / valuesPerBand
                   : -1;
    }

} // namespace

MultibandSaturator::MultibandSaturator()
{
    transitionFade.silentCallback = [this]
    { reset(); };
}

MultibandSaturator::~MultibandSaturator()
{
    detach();
}

std::array<ModulatedParameter*, 17> MultibandSaturator::modulatedValues() noexcept
{
    auto& [low, mid, high] = bandValues;
    return { &lowMidSplit, &midHighSplit, &low.asymmetry, &low.saturation, &low.wet, &low.dry, &mid.asymmetry, &mid.saturation, &mid.wet, &mid.dry, &high.asymmetry, &high.saturation, &high.wet, &high.dry, &saturationMix, &waveshaperMix, &knee };
}

float MultibandSaturator::driveFor (float saturationDb) noexcept
{
    return std::pow (10.0f, saturationDb / 20.0f);
}

float MultibandSaturator::makeupFor (float drive) noexcept
{
    return 0.35f + 0.65f * std::pow (drive, -2.5f);
}

void MultibandSaturator::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void MultibandSaturator::bindParameters()
{
    binding.setSuffixes (parameterIDs);
    binding.addListeners();
    const auto values = modulatedValues();
    binding.bindModulated (values);
    binding.readValues ([this] (size_t index, float value)
                        { parameterChanged (binding.getID (index), value); });
    updateCrossovers();
}

void MultibandSaturator::detach()
{
    binding.detach();
}

void MultibandSaturator::parameterChanged (const juce::String& parameterID, float value)
{
    const auto index = binding.indexOf (parameterID);
    if (index < 0)
        return;
    if (index == enabledIndex)
    {
        const auto on = value > 0.5f;
        if (enableCrossfade.enabled.exchange (on) != on && onLatencyChanged)
            onLatencyChanged();
        return;
    }

    modulatedValues()[(size_t) index]->baseValue = value;
    if (index < firstBandIndex)
        crossoverUpdate = true;
    if (const auto band = saturationBandOf (index); band >= 0)
    {
        const auto drive = driveFor (value);
        bandStages[(size_t) band].drive = drive;
        bandStages[(size_t) band].makeup = makeupFor (drive);
    }
    if (index == kneeIndex)
        for (auto& stage : bandStages)
            stage.knee = std::clamp (value, 0.01f, 99.0f);
}

void MultibandSaturator::updateCrossovers() noexcept
{
    engine.setCrossovers (lowMidSplit.getModulatedValue(), midHighSplit.getModulatedValue());
}

void MultibandSaturator::setOversamplingFactor (int exponent) noexcept
{
    exponent = std::clamp (exponent, 0, tone::SaturatorEngine::maximumExponent);
    pendingExponent = exponent != exponentInEffect.load() ? exponent : -1;
}

int MultibandSaturator::getOversamplingFactor() const noexcept
{
    const auto pending = pendingExponent.load();
    return pending >= 0 ? pending : exponentInEffect.load();
}

int MultibandSaturator::getLatencySamples() const noexcept
{
    return enableCrossfade.enabled.load() ? tone::SaturatorEngine::latencyForExponent (getOversamplingFactor()) : 0;
}

void MultibandSaturator::prepare (double newSampleRate, int maximumBlockSize, int)
{
    sampleRate = newSampleRate;
    maximumBlock = std::max (maximumBlockSize, 1);
    if (const auto pending = pendingExponent.exchange (-1); pending >= 0)
        exponentInEffect = pending;

    enableCrossfade.prepare (maximumBlock);
    engine.prepare (sampleRate, maximumBlock, exponentInEffect.load());
    updateCrossovers();
    resetSmoothing();
}

void MultibandSaturator::applyPendingExponent() noexcept
{
    const auto pending = pendingExponent.exchange (-1);
    if (pending < 0)
        return;
    exponentInEffect = pending;
    if (maximumBlock == 0)
        return;
    // What a new prepare would do, on buffers that prepare already sized for every exponent.
    engine.setExponent (pending);
    updateCrossovers();
    resetSmoothing();
    enableCrossfade.snapToEnabled();
}

void MultibandSaturator::resetSmoothing() noexcept
{
    const std::array<const ModulatedParameter*, 5> sources { &bandValues[0].wet, &bandValues[1].wet, &bandValues[2].wet, &saturationMix, &waveshaperMix };
    for (size_t i = 0; i < smoothed.size(); ++i)
    {
        const auto value = sources[i]->getModulatedValue();
        smoothed[i].smoother.reset (sampleRate > 0.0 ? sampleRate : 44100.0, 0.02);
        smoothed[i].target = value;
        smoothed[i].smoother.setCurrentAndTargetValue (value);
        smoothed[i].currentValue = value;
    }
}

void MultibandSaturator::reset() noexcept
{
    engine.reset();
}

tone::SaturatorEngine::Settings MultibandSaturator::readBlockSettings (int numSamples) noexcept
{
    tone::SaturatorEngine::Settings settings;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto& band = settings.bands[b];
        auto& stage = bandStages[b];
        const auto drive = driveFor (bandValues[b].saturation.getModulatedValue());
        stage.drive = drive;
        stage.makeup = makeupFor (drive);
        band.drive = drive;
        band.makeup = stage.makeup;
        band.knee = stage.knee;
        band.adaa = stage.adaaEnabled;
        band.asymmetry = bandValues[b].asymmetry.getModulatedValue();
        band.dry = bandValues[b].dry.getModulatedValue();
        smoothed[b].target = bandValues[b].wet.getModulatedValue();
    }
    smoothed[3].target = saturationMix.getModulatedValue();
    smoothed[4].target = waveshaperMix.getModulatedValue();
    for (auto& value : smoothed)
        value.skip (numSamples);

    for (size_t b = 0; b < (size_t) numBands; ++b)
        settings.bands[b].wet = smoothed[b].currentValue;
    settings.saturationMix = smoothed[3].currentValue;
    settings.waveshaperMix = smoothed[4].currentValue;
    return settings;
}

void MultibandSaturator::processSlice (float* left, float* right, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const auto metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);
    if (crossoverUpdate.exchange (false))
        updateCrossovers();

    juce::ScopedNoDenormals noDenormals;
    const auto settings = readBlockSettings (numSamples);
    const auto& shape = waveshaperCurve.acquireShape();
    if (right != nullptr)
        engine.processStereo (left, right, numSamples, settings, shape);
    else
        engine.processMono (left, numSamples, settings, shape);

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
    if (! transitionFade.isIdle())
        transitionFade.process (left, numSamples, right);
}

void MultibandSaturator::processStereo (float* left, float* right, int numSamples) noexcept
{
    applyPendingExponent();
    for (int done = 0; maximumBlock > 0 && done < numSamples; done += maximumBlock)
        processSlice (left + done, right + done, std::min (maximumBlock, numSamples - done));
}

void MultibandSaturator::processMono (float* samples, int numSamples) noexcept
{
    applyPendingExponent();
    for (int done = 0; maximumBlock > 0 && done < numSamples; done += maximumBlock)
        processSlice (samples + done, nullptr, std::min (maximumBlock, numSamples - done));
}
} // namespace zu::dsp
