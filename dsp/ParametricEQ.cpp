#include "dsp/ParametricEQ.h"
#include "dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // Listener order: the four globals, then five values per band, band by band.
    constexpr const char* globalSuffixes[] = { "NumBands", "Output", "GlobalQ", "GlobalGain" };
    constexpr const char* bandSuffixes[] = { "Type", "Freq", "Gain", "Q", "Active" };
    constexpr const char* slotSuffixes[] = { "Enabled", "FFTMode" };
    constexpr int numGlobals = (int) std::size (globalSuffixes);
    constexpr int numBandFields = (int) std::size (bandSuffixes);

    enum BandField
    {
        typeField,
        frequencyField,
        gainField,
        qField,
        activeField
    };

    std::vector<juce::String> parameterSuffixes()
    {
        std::vector<juce::String> suffixes (std::begin (globalSuffixes), std::end (globalSuffixes));
        for (int i = 0; i < ParametricEQ::maxBands; ++i)
            for (auto* suffix : bandSuffixes)
                suffixes.push_back (suffix + juce::String (i));
        return suffixes;
    }

    int truncated (float value) noexcept
    {
        return std::isfinite (value) ? (int) std::clamp (value, -1.0e6f, 1.0e6f) : 0;
    }

    float gainOf (float decibels) noexcept
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
    }

    bool isValidIndex (int index) noexcept
    {
        return index >= 0 && index < ParametricEQ::maxBands;
    }
} // namespace

ParametricEQ::ParametricEQ() = default;

ParametricEQ::~ParametricEQ()
{
    detach();
}

void ParametricEQ::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix, const juce::String& newSlotPrefix)
{
    slotBinding.attach (tree, newSlotPrefix.isEmpty() ? newPrefix : newSlotPrefix);
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void ParametricEQ::bindParameters()
{
    auto* tree = binding.getTree();
    const auto& prefix = binding.getPrefix();

    binding.setSuffixes (parameterSuffixes(), [] (const juce::String& suffix)
                         { return suffix; });
    slotBinding.setSuffixes (slotSuffixes);
    binding.addListeners();
    slotBinding.addListeners();

    globalQ.attach (tree, prefix + "GlobalQ");
    globalGain.attach (tree, prefix + "GlobalGain");
    output.attach (tree, prefix + "Output");
    for (int i = 0; i < maxBands; ++i)
    {
        auto& band = bands[(size_t) i];
        band.frequency.attach (tree, prefix + "Freq" + juce::String (i));
        band.gain.attach (tree, prefix + "Gain" + juce::String (i));
        band.q.attach (tree, prefix + "Q" + juce::String (i));
    }

    binding.readValues ([this] (size_t index, float value)
                        { parameterChanged (binding.getID (index), value); });
    slotBinding.readValues ([this] (size_t index, float value)
                            { parameterChanged (slotBinding.getID (index), value); });
    for (auto& band : bands)
        band.needsUpdate = true;
}

void ParametricEQ::detach()
{
    binding.detach();
    slotBinding.detach();
}

void ParametricEQ::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto slotIndex = slotBinding.indexOf (parameterID); slotIndex >= 0)
    {
        if (slotIndex == 0)
            enableCrossfade.enabled = newValue > 0.5f;
        else
            fftMode = truncated (newValue);
        return;
    }

    const auto index = binding.indexOf (parameterID);
    switch (index)
    {
        case -1:
            return;
        case 0:
            numBands = std::clamp (truncated (newValue), 0, maxBands);
            return;
        case 1:
            output.baseValue = newValue;
            return;
        case 2:
            setGlobal (globalQ, newValue);
            return;
        case 3:
            setGlobal (globalGain, newValue);
            return;
        default:
            setBandValue ((index - numGlobals) / numBandFields, (index - numGlobals) % numBandFields, newValue);
    }
}

void ParametricEQ::setGlobal (ModulatedParameter& value, float newValue) noexcept
{
    value.baseValue = newValue;
    for (auto& band : bands)
        band.needsUpdate = true;
}

void ParametricEQ::setBandValue (int index, int field, float newValue) noexcept
{
    auto& band = bands[(size_t) index];
    switch (field)
    {
        case typeField:
            band.type = truncated (newValue);
            break;
        case frequencyField:
            band.frequency.baseValue = newValue;
            break;
        case gainField:
            band.gain.baseValue = newValue;
            break;
        case qField:
            band.q.baseValue = newValue;
            break;
        case activeField:
            band.active = newValue > 0.5f;
            return;
        default:
            return;
    }
    band.needsUpdate = true;
}

void ParametricEQ::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    channels = numChannels;
    enableCrossfade.prepare (maximumBlockSize);

    std::array<ParametricBandSettings, maxBands> settings;
    for (int i = 0; i < maxBands; ++i)
        settings[(size_t) i] = settingsOf (i);
    bank.prepare (sampleRate, settings);
    ranLastBlock.fill (false);
    lastBlockBandCount = 0;
    analyser.reset();
}

void ParametricEQ::reset() noexcept
{
    bank.reset();
}

ParametricBandSettings ParametricEQ::settingsOf (int index) const noexcept
{
    return settingsOf (index, globalGain.getModulatedValue(), globalQ.getModulatedValue());
}

ParametricBandSettings ParametricEQ::settingsOf (int index, float gainRange, float qMultiplier) const noexcept
{
    const auto& band = bands[(size_t) index];
    ParametricBandSettings s;
    s.type = band.type.load();
    s.frequency = band.frequency.getModulatedValue();
    s.bandGain = band.gain.getModulatedValue();
    s.bandQ = band.q.getModulatedValue();
    s.globalGain = gainRange;
    s.globalQ = qMultiplier;
    return s;
}

void ParametricEQ::runBands (float* left, float* right, int numSamples) noexcept
{
    const auto generation = editGeneration.load (std::memory_order_acquire);
    const bool editing = (generation & 1u) != 0;
    const auto count = editing ? lastBlockBandCount : numBands.load();
    const auto gainRange = globalGain.getModulatedValue(), qMultiplier = globalQ.getModulatedValue();

    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[(size_t) i];
        if (! editing)
        {
            ranLastBlock[(size_t) i] = band.active.load() && band.type.load() != (int) EqBandType::off;
            if (ranLastBlock[(size_t) i])
                bank.updateBand (i, settingsOf (i, gainRange, qMultiplier), band.needsUpdate.exchange (false));
        }
        if (ranLastBlock[(size_t) i])
            bank.processBand (i, left, right, numSamples);
    }
    lastBlockBandCount = count;

    // An edit that began during this block may have been read half done: remake everything next time.
    if (! editing && editGeneration.load (std::memory_order_acquire) != generation)
        for (auto& band : bands)
            band.needsUpdate = true;
}

void ParametricEQ::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const bool metering = meteringEnabled.load();
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);

    const bool spectrum = fftMode.load() > 0;
    if (spectrum)
        analyser.pushPre (left, numSamples);

    runBands (left, right, numSamples);

    const auto gain = gainOf (output.getModulatedValue());
    juce::FloatVectorOperations::multiply (left, gain, numSamples);
    if (right != nullptr)
        juce::FloatVectorOperations::multiply (right, gain, numSamples);

    if (spectrum)
        analyser.pushPost (left, numSamples);
    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);

    enableCrossfade.endBlock (left, numSamples, right);
}

void ParametricEQ::processStereo (float* left, float* right, int numSamples) noexcept
{
    process (left, right, numSamples);
}

void ParametricEQ::processMono (float* samples, int numSamples) noexcept
{
    process (samples, nullptr, numSamples);
}

void ParametricEQ::removeBand (int index)
{
    const auto n = numBands.load();
    if (index < 0 || index >= n)
        return;

    editGeneration.fetch_add (1, std::memory_order_acq_rel);
    for (int a = index; a < n - 1; ++a)
    {
        auto& to = bands[(size_t) a];
        const auto& from = bands[(size_t) a + 1];
        to.type = from.type.load();
        to.frequency.baseValue = from.frequency.getModulatedValue();
        to.gain.baseValue = from.gain.getModulatedValue();
        to.q.baseValue = from.q.getModulatedValue();
        to.active = from.active.load();
        to.needsUpdate = true;
    }

    auto& last = bands[(size_t) n - 1];
    last.type = (int) EqBandType::peak;
    last.frequency.baseValue = 1000.0f;
    last.gain.baseValue = 0.0f;
    last.q.baseValue = 0.5f;
    last.active = true;
    numBands = n - 1;
    editGeneration.fetch_add (1, std::memory_order_acq_rel);
}

int ParametricEQ::getBandType (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].type.load() : (int) EqBandType::peak;
}

float ParametricEQ::getBandFrequency (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].frequency.getModulatedValue() : 1000.0f;
}

float ParametricEQ::getBandGain (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].gain.getModulatedValue() : 0.0f;
}

float ParametricEQ::getBandQ (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].q.getModulatedValue() : 0.707f;
}

float ParametricEQ::getBandGainDb (int index) const noexcept
{
    return isValidIndex (index) ? getBandGain (index) * globalGain.getModulatedValue() : 0.0f;
}

bool ParametricEQ::isBandActive (int index) const noexcept
{
    return isValidIndex (index) && bands[(size_t) index].active.load();
}

void ParametricEQ::getMagnitudeResponse (const float* frequencies, float* magnitudes, int count) const noexcept
{
    std::fill (magnitudes, magnitudes + std::max (count, 0), 1.0f);
    const auto n = numBands.load();
    const auto gainRange = globalGain.getModulatedValue(), qMultiplier = globalQ.getModulatedValue();
    for (int i = 0; i < n; ++i)
    {
        const auto& band = bands[(size_t) i];
        if (! band.active.load() || band.type.load() == (int) EqBandType::off)
            continue;
        const auto c = designParametricBand (settingsOf (i, gainRange, qMultiplier), sampleRate);
        for (int j = 0; j < count; ++j)
            magnitudes[j] *= (float) c.magnitudeAt (frequencies[j], sampleRate);
    }
}
} // namespace zu::dsp
