#include "dsp/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zu::dsp
{
namespace
{
constexpr float audibleDryGain = 0.001f;

// Far above any real signal, yet small enough that the squares and products of the splice search
// and the octave-up bands stay finite.
constexpr float inputLimit = 1000.0f;

// The order in which binding pushes current values: the spectral engine takes its settings before
// its voice levels, dry level and delayed-dry flag. The two inert octaver dry controls are left out.
constexpr const char* bindOrder[] {
    "Enabled", "Algorithm", "Semitones", "ResampleCrossfadeMs",
    "SignalsmithBlockSamples", "SignalsmithIntervalSamples", "SignalsmithSplitComputation",
    "SignalsmithTonalityLimit", "SignalsmithFormantFactor", "SignalsmithFormantCompensate", "SignalsmithFormantBase",
    "OctMinus2", "OctMinus1", "OctBase", "OctPlus1", "OctPlus2", "SignalsmithDry", "SignalsmithDelayDry",
};

void sanitise (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::isnan (samples[i]) ? 0.0f : juce::jlimit (-inputLimit, inputLimit, samples[i]);
}

void storePeak (std::atomic<float>& peak, const float* left, const float* right, int numSamples) noexcept
{
    float largest = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        largest = std::max ({ largest, std::abs (left[i]), std::abs (right[i]) });
    if (std::isfinite (largest))
        peak = largest;
}
} // namespace

// In the order refreshAllParameters replays them. Entries that move the latency report it.
const std::array<PitchShifter::Binding, PitchShifter::numBindings> PitchShifter::bindings { {
    { "Semitones", [] (PitchShifter& p, float v)
      {
          p.semitones.baseValue = v;
          p.spectralEngine.setSemitones (v);
          p.resampler.setSemitones (v);
      }, true },
    { "Enabled", [] (PitchShifter& p, float v) { p.enableCrossfade.enabled = v >= 0.5f; }, true },
    { "Algorithm", [] (PitchShifter& p, float v) { p.algorithm = (int) v; }, true },
    { "OctMinus2", [] (PitchShifter& p, float v) { p.setVoiceGain (0, v); }, false },
    { "OctMinus1", [] (PitchShifter& p, float v) { p.setVoiceGain (1, v); }, false },
    { "OctBase", [] (PitchShifter& p, float v) { p.setVoiceGain (2, v); }, false },
    { "OctPlus1", [] (PitchShifter& p, float v) { p.setVoiceGain (3, v); }, false },
    { "OctPlus2", [] (PitchShifter& p, float v) { p.setVoiceGain (4, v); }, false },
    // Both algorithms take their dry from the spectral engine's two controls; these two are inert.
    { "OctaverDry", [] (PitchShifter&, float) {}, false },
    { "OctaverDelayDry", [] (PitchShifter&, float) {}, false },
    { "SignalsmithDry", [] (PitchShifter& p, float v) { p.spectralEngine.dryGain = v; }, false },
    { "SignalsmithDelayDry", [] (PitchShifter& p, float v) { p.spectralEngine.delayDry = v >= 0.5f; }, false },
    { "ResampleCrossfadeMs", [] (PitchShifter& p, float v) { p.resampler.setCrossfadeMs (v); }, true },
    { "SignalsmithBlockSamples", [] (PitchShifter& p, float v) { p.spectralEngine.setBlockSamples ((int) v); }, true },
    { "SignalsmithIntervalSamples", [] (PitchShifter& p, float v)
      { p.spectralEngine.setIntervalSamples ((int) v); }, true },
    { "SignalsmithSplitComputation", [] (PitchShifter& p, float v)
      { p.spectralEngine.setSplitComputation (v >= 0.5f); }, true },
    { "SignalsmithTonalityLimit", [] (PitchShifter& p, float v) { p.spectralEngine.setTonalityLimit (v); }, false },
    { "SignalsmithFormantFactor", [] (PitchShifter& p, float v) { p.spectralEngine.setFormantFactor (v); }, false },
    { "SignalsmithFormantCompensate", [] (PitchShifter& p, float v)
      { p.spectralEngine.setFormantCompensate (v >= 0.5f); }, false },
    { "SignalsmithFormantBase", [] (PitchShifter& p, float v) { p.spectralEngine.setFormantBase (v); }, false },
} };

PitchShifter::PitchShifter() = default;

PitchShifter::~PitchShifter()
{
    detach();
}

void PitchShifter::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    const bool bound = parameterBinding.attach (tree, newPrefix);
    dryGainValue = nullptr;
    delayDryValue = nullptr;
    parameterBinding.setSuffixes (bindings, [] (const Binding& b) { return b.suffix; });

    if (bound)
        bindParameters();
}

void PitchShifter::bindParameters()
{
    parameterBinding.addListeners();

    auto* tree = parameterBinding.getTree();
    const auto& prefix = parameterBinding.getPrefix();
    dryGainValue = tree->getRawParameterValue (prefix + "SignalsmithDry");
    delayDryValue = tree->getRawParameterValue (prefix + "SignalsmithDelayDry");
    if (tree->getParameter (parameterBinding.getID (0)) != nullptr)
        semitones.attach (tree, parameterBinding.getID (0));

    for (const auto* suffix : bindOrder)
    {
        const auto entry = std::find_if (bindings.begin(), bindings.end(),
                                         [suffix] (const Binding& b) { return std::strcmp (b.suffix, suffix) == 0; });
        const auto index = (size_t) (entry - bindings.begin());
        if (auto* raw = parameterBinding.getRawValue (index))
            entry->apply (*this, raw->load());
    }
}

void PitchShifter::detach()
{
    parameterBinding.detach();
}

void PitchShifter::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = parameterBinding.indexOf (parameterID); index >= 0)
        store ((size_t) index, newValue);
}

void PitchShifter::refreshAllParameters()
{
    if (parameterBinding.getTree() != nullptr)
        parameterBinding.readValues ([this] (size_t index, float value) { store (index, value); });
}

void PitchShifter::store (size_t index, float value)
{
    bindings[index].apply (*this, value);
    if (bindings[index].movesLatency)
        notifyLatencyChanged();
}

void PitchShifter::setVoiceGain (int voice, float gain) noexcept
{
    octaver.voiceGains[(size_t) voice] = gain;
    spectralEngine.voiceGains[(size_t) voice] = gain;
}

void PitchShifter::notifyLatencyChanged() const
{
    if (onLatencyChanged)
        onLatencyChanged();
}

int PitchShifter::getLatencySamples() const noexcept
{
    if (! enableCrossfade.enabled.load())
        return 0;
    return algorithm.load() == 1 ? spectralEngine.getLatencySamples() : resampler.window.load();
}

void PitchShifter::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const int blockSize = std::max (maximumBlockSize, 1);

    enableCrossfade.prepare (blockSize);
    octaver.prepare (sampleRate, blockSize);
    spectralEngine.prepare (sampleRate, blockSize);
    resampler.prepare (sampleRate, blockSize);

    dryCopy.setSize (2, blockSize);
    dryCopy.clear();
    monoScratch.assign ((size_t) blockSize, 0.0f);

    dryDelayLeft.fill (0.0f);
    dryDelayRight.fill (0.0f);
    dryDelayWrite = 0;
    // Usable at once: until real input has passed through, the delayed dry reads silence.
    dryDelayFill = std::min (resampler.window.load() + 1, ringSize);
}

void PitchShifter::processStereo (float* left, float* right, int numSamples) noexcept
{
    const int slice = dryCopy.getNumSamples();
    if (slice == 0)
        return;

    for (int start = 0; start < numSamples; start += slice)
        processSlice (left + start, right + start, std::min (slice, numSamples - start));
}

void PitchShifter::processMono (float* samples, int numSamples) noexcept
{
    const int slice = (int) monoScratch.size();
    if (slice == 0)
        return;

    for (int start = 0; start < numSamples; start += slice)
    {
        const int n = std::min (slice, numSamples - start);
        std::copy (samples + start, samples + start + n, monoScratch.begin());
        processSlice (samples + start, monoScratch.data(), n);
    }
}

void PitchShifter::processSlice (float* left, float* right, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const bool metering = meteringEnabled.load();
    if (metering)
        storePeak (inputPeak, left, right, numSamples);

    sanitise (left, numSamples);
    sanitise (right, numSamples);

    const bool spectral = algorithm.load() == 1;
    const float shift = semitones.getModulatedValue();
    if (spectral)
        spectralEngine.setSemitones (shift);
    else
        resampler.setSemitones (shift);

    dryCopy.copyFrom (0, 0, left, numSamples);
    dryCopy.copyFrom (1, 0, right, numSamples);

    if (spectral)
    {
        spectralEngine.process (left, right, numSamples);
    }
    else
    {
        resampler.process (left, right, numSamples);
        octaver.process (left, right, numSamples);
        addDry (left, right, numSamples);
    }

    if (metering)
        storePeak (outputPeak, left, right, numSamples);

    enableCrossfade.endBlock (left, numSamples, right);
}

void PitchShifter::addDry (float* left, float* right, int numSamples) noexcept
{
    const float gain = dryGainValue != nullptr ? dryGainValue->load() : 0.0f;
    const bool delayed = delayDryValue != nullptr && delayDryValue->load() >= 0.5f;
    const int delay = resampler.window.load();
    const float* dryLeft = dryCopy.getReadPointer (0);
    const float* dryRight = dryCopy.getReadPointer (1);

    // The rings run even while the dry is silent, so switching it on finds the recent history.
    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayLeft[(size_t) dryDelayWrite] = dryLeft[i];
        dryDelayRight[(size_t) dryDelayWrite] = dryRight[i];

        if (gain > audibleDryGain)
        {
            const bool fromRing = delayed && delay > 0 && delay < dryDelayFill;
            const auto past = (size_t) ((dryDelayWrite - delay) & (ringSize - 1));
            left[i] += gain * (fromRing ? dryDelayLeft[past] : dryLeft[i]);
            right[i] += gain * (fromRing ? dryDelayRight[past] : dryRight[i]);
        }

        dryDelayWrite = (dryDelayWrite + 1) & (ringSize - 1);
        if (dryDelayFill < ringSize)
            ++dryDelayFill;
    }
}
} // namespace zu::dsp
