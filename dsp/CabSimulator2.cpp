#include "dsp/CabSimulator2.h"
#include "dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    struct PeakDefaults
    {
        float frequency, gain, q;
    };

    constexpr std::array<PeakDefaults, CabSimulator2::numPeaks> peakDefaults { {
        { 220.0f, -3.0f, 5.0f },
        { 400.0f, -2.0f, 1.0f },
        { 500.0f, -3.4f, 4.0f },
        { 800.0f, -2.4f, 5.0f },
        { 1200.0f, -6.0f, 6.0f },
        { 1500.0f, -6.0f, 6.6f },
        { 1600.0f, -3.0f, 2.0f },
        { 2300.0f, 5.0f, 4.0f },
        { 3200.0f, 4.0f, 3.0f },
    } };

    constexpr int enabledIndex = CabSimulator2::numModulated;
    constexpr int highPassCascadeIndex = enabledIndex + 1;
    constexpr int lowPassCascadeIndex = enabledIndex + 2;

    // The modulated values' IDs in the order of modulatedValues(), then the switch and the two cascades.
    const std::vector<juce::String>& parameterIDs()
    {
        static const auto ids = []
        {
            std::vector<juce::String> list { "cabHPFreq", "cabHPQ", "cabLowShelfFreq", "cabLowShelfGain", "cabLowShelfQ" };
            for (auto suffix : { "Freq", "Gain", "Q" })
                for (int k = 1; k <= CabSimulator2::numPeaks; ++k)
                    list.push_back ("cabPeak" + juce::String (k) + suffix);
            for (auto id : { "cabHighShelfFreq", "cabHighShelfGain", "cabHighShelfQ", "cabLPFreq", "cabLPQ", "cabVolume", "cabEnabled", "cabHPCascade", "cabLPCascade" })
                list.push_back (id);
            return list;
        }();
        return ids;
    }

} // namespace

CabSimulator2::CabSimulator2()
{
    for (size_t k = 0; k < (size_t) numPeaks; ++k)
    {
        peakFrequency[k].baseValue = peakDefaults[k].frequency;
        peakGain[k].baseValue = peakDefaults[k].gain;
        peakQ[k].baseValue = peakDefaults[k].q;
    }
    transitionFade.silentCallback = [this]
    { reset(); };
}

CabSimulator2::~CabSimulator2()
{
    detach();
}

std::array<ModulatedParameter*, CabSimulator2::numModulated> CabSimulator2::modulatedValues() noexcept
{
    std::array<ModulatedParameter*, numModulated> values {};
    auto* out = values.data();
    for (auto* value : { &highPassFrequency, &highPassQ, &lowShelfFrequency, &lowShelfGain, &lowShelfQ })
        *out++ = value;
    for (auto* family : { &peakFrequency, &peakGain, &peakQ })
        for (auto& value : *family)
            *out++ = &value;
    for (auto* value : { &highShelfFrequency, &highShelfGain, &highShelfQ, &lowPassFrequency, &lowPassQ, &volume })
        *out++ = value;
    return values;
}

int CabSimulator2::sectionsForChoice (float choiceIndex) noexcept
{
    static constexpr int counts[] = { 1, 2, 4, 8 };
    const auto index = std::isfinite (choiceIndex) ? std::clamp ((int) choiceIndex, 0, 3) : 0;
    return counts[index];
}

void CabSimulator2::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void CabSimulator2::bindParameters()
{
    binding.setSuffixes (parameterIDs(), [] (const juce::String& id)
                         { return id; });
    binding.addListeners();
    const auto values = modulatedValues();
    binding.bindModulated (values);
    binding.readValues ([this] (size_t index, float value)
                        { parameterChanged (binding.getID (index), value); });
    updateSections();
}

void CabSimulator2::detach()
{
    binding.detach();
}

void CabSimulator2::parameterChanged (const juce::String& parameterID, float value)
{
    const auto index = binding.indexOf (parameterID);
    if (index < 0)
        return;
    if (index < numModulated)
        modulatedValues()[(size_t) index]->baseValue = value;
    else if (index == enabledIndex)
        enableCrossfade.enabled = value > 0.5f;
    else if (index == highPassCascadeIndex)
        highPassSections = sectionsForChoice (value);
    else if (index == lowPassCascadeIndex)
        lowPassSections = sectionsForChoice (value);
}

void CabSimulator2::updateSections() noexcept
{
    engine.setHighPass (highPassFrequency.getModulatedValue(), highPassQ.getModulatedValue());
    engine.setLowShelf ({ lowShelfFrequency.getModulatedValue(), lowShelfGain.getModulatedValue(), lowShelfQ.getModulatedValue() });
    for (size_t k = 0; k < (size_t) numPeaks; ++k)
        engine.setPeak ((int) k, { peakFrequency[k].getModulatedValue(), peakGain[k].getModulatedValue(), peakQ[k].getModulatedValue() });
    engine.setHighShelf ({ highShelfFrequency.getModulatedValue(), highShelfGain.getModulatedValue(), highShelfQ.getModulatedValue() });
    engine.setLowPass (lowPassFrequency.getModulatedValue(), lowPassQ.getModulatedValue());
}

void CabSimulator2::prepare (double sampleRate, int maximumBlockSize, int)
{
    maximumBlock = std::max (maximumBlockSize, 1);
    enableCrossfade.prepare (maximumBlock);
    engine.prepare (sampleRate);
    updateSections();
}

void CabSimulator2::reset() noexcept
{
    engine.reset();
}

void CabSimulator2::processSlice (float* left, float* right, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const auto metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);

    juce::ScopedNoDenormals noDenormals;
    updateSections();
    const auto gain = tone::CabinetEngine::decibelsToGain (volume.getModulatedValue());
    if (right != nullptr)
        engine.processStereo (left, right, numSamples, highPassSections, lowPassSections, gain);
    else
        engine.processMono (left, numSamples, highPassSections, lowPassSections, gain);

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
    if (! transitionFade.isIdle())
        transitionFade.process (left, numSamples, right);
}

void CabSimulator2::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; maximumBlock > 0 && done < numSamples; done += maximumBlock)
        processSlice (left + done, right + done, std::min (maximumBlock, numSamples - done));
}

void CabSimulator2::processMono (float* samples, int numSamples) noexcept
{
    for (int done = 0; maximumBlock > 0 && done < numSamples; done += maximumBlock)
        processSlice (samples + done, nullptr, std::min (maximumBlock, numSamples - done));
}
} // namespace zu::dsp
