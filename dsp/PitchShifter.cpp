/*
 * Shifts pitch in place by one of two routes and tells the owner when the latency may have moved.
 * A block is cut into slices no longer than prepare allowed for; each goes through runBlock into
 * shiftSlice, which bounds the samples, passes on the modulated shift and runs either the spectral
 * engine or the resampler, octaver and addDry in turn. Parameter changes arrive through the table,
 * while addDry reads its two controls straight from the tree. Until prepare has run, the process
 * calls leave the audio untouched.
 */
#include "dsp/PitchShifter.h"
#include "core/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    constexpr float audibleDryGain = 0.001f;

    // Far above any real signal, yet small enough that the squares and products of the splice search
    // and the octave-up bands stay finite.
    constexpr float inputLimit = 1000.0f;

    void sanitise (float* samples, int numSamples) noexcept
    {
        // A NaN compares false with both limits and would pass through jlimit unchanged, so it is
        // tested first and becomes 0. An infinity becomes plus or minus 1000.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::isnan (samples[i]) ? 0.0f : juce::jlimit (-inputLimit, inputLimit, samples[i]);
    }

    // The shifter clamps its input itself (sanitise), after the input peak.
    constexpr EffectContract::BlockSteps shifterSteps { true, false, false, false };
} // namespace

// In the order binding hands over the current values: the spectral engine takes its settings
// before its voice levels, dry level and delayed-dry flag. The two inert octaver dry controls come last.
const std::array<ParameterEntry<PitchShifter>, PitchShifter::numBindings> PitchShifter::parameterTable { {
    storedEntry<PitchShifter> (ids::pitchShifter::enabled, [] (PitchShifter& p, float v, ValueSource s)
                               { p.enableCrossfade.enabled = v >= 0.5f; reportLatency (p, s); }),
    storedEntry<PitchShifter> (ids::pitchShifter::algorithm, [] (PitchShifter& p, float v, ValueSource s)
                               { p.algorithm = (int) v; reportLatency (p, s); }),
    modulatedEntry<PitchShifter, &PitchShifter::semitones> (ids::pitchShifter::semitones, [] (PitchShifter& p, float v, ValueSource s)
                                                            {
                                                                // This setter stores the base value itself and hands
                                                                // the shift to both engines, so the idle one has it
                                                                // when the algorithm changes.
                                                                p.semitones.baseValue = v;
                                                                p.spectralEngine.setSemitones (v);
                                                                p.resampler.setSemitones (v);
                                                                // Comes last, because the callback may ask for the
                                                                // latency at once and the engines must have the new
                                                                // shift by then.
                                                                reportLatency (p, s); }),
    storedEntry<PitchShifter> (ids::pitchShifter::resampleCrossfadeMs, [] (PitchShifter& p, float v, ValueSource s)
                               { p.resampler.setCrossfadeMs (v); reportLatency (p, s); }),
    storedEntry<PitchShifter> (ids::pitchShifter::blockSamples, [] (PitchShifter& p, float v, ValueSource s)
                               { p.spectralEngine.setBlockSamples ((int) v); reportLatency (p, s); }),
    storedEntry<PitchShifter> (ids::pitchShifter::intervalSamples, [] (PitchShifter& p, float v, ValueSource s)
                               { p.spectralEngine.setIntervalSamples ((int) v); reportLatency (p, s); }),
    storedEntry<PitchShifter> (ids::pitchShifter::splitComputation, [] (PitchShifter& p, float v, ValueSource s)
                               { p.spectralEngine.setSplitComputation (v >= 0.5f); reportLatency (p, s); }),
    storedEntry<PitchShifter> (ids::pitchShifter::tonalityLimit, [] (PitchShifter& p, float v, ValueSource)
                               { p.spectralEngine.setTonalityLimit (v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::formantFactor, [] (PitchShifter& p, float v, ValueSource)
                               { p.spectralEngine.setFormantFactor (v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::formantCompensate, [] (PitchShifter& p, float v, ValueSource)
                               { p.spectralEngine.setFormantCompensate (v >= 0.5f); }),
    storedEntry<PitchShifter> (ids::pitchShifter::formantBase, [] (PitchShifter& p, float v, ValueSource)
                               { p.spectralEngine.setFormantBase (v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::octMinus2, [] (PitchShifter& p, float v, ValueSource)
                               { p.setVoiceGain (0, v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::octMinus1, [] (PitchShifter& p, float v, ValueSource)
                               { p.setVoiceGain (1, v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::octBase, [] (PitchShifter& p, float v, ValueSource)
                               { p.setVoiceGain (2, v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::octPlus1, [] (PitchShifter& p, float v, ValueSource)
                               { p.setVoiceGain (3, v); }),
    storedEntry<PitchShifter> (ids::pitchShifter::octPlus2, [] (PitchShifter& p, float v, ValueSource)
                               { p.setVoiceGain (4, v); }),
    // Both algorithms take their dry from the spectral engine's two controls; the octaver's are inert.
    storedEntry<PitchShifter> (ids::pitchShifter::signalsmithDry, [] (PitchShifter& p, float v, ValueSource)
                               { p.spectralEngine.dryGain = v; }),
    storedEntry<PitchShifter> (ids::pitchShifter::signalsmithDelayDry, [] (PitchShifter& p, float v, ValueSource)
                               { p.spectralEngine.delayDry = v >= 0.5f; }),
    storedEntry<PitchShifter> (ids::pitchShifter::octaverDry, [] (PitchShifter&, float, ValueSource) {}),
    storedEntry<PitchShifter> (ids::pitchShifter::octaverDelayDry, [] (PitchShifter&, float, ValueSource) {}),
} };

PitchShifter::PitchShifter() = default;

PitchShifter::~PitchShifter()
{
    detach();
}

void PitchShifter::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    // Cleared before attaching, so that an attach that returns false leaves no pointer into an
    // earlier tree; addDry takes a null gain as no dry at all.
    dryGainValue = nullptr;
    delayDryValue = nullptr;

    if (parameterBinding.attach (tree, newPrefix))
        bindParameters();
}

void PitchShifter::bindParameters()
{
    // A tree must be attached before this is called. The two pointers refer to values the tree
    // owns, so addDry needs no lookup by name, but the tree has to outlive processing.
    auto* tree = parameterBinding.getTree();
    const auto& prefix = parameterBinding.getPrefix();
    dryGainValue = tree->getRawParameterValue (prefix + ids::pitchShifter::signalsmithDry);
    delayDryValue = tree->getRawParameterValue (prefix + ids::pitchShifter::signalsmithDelayDry);

    parameterBinding.bind<PitchShifter> (*this, parameterTable);
}

void PitchShifter::detach()
{
    parameterBinding.detach();
}

void PitchShifter::parameterChanged (const juce::String& parameterID, float newValue)
{
    parameterBinding.deliverChange<PitchShifter> (*this, parameterTable, parameterID, newValue);
}

void PitchShifter::refreshAllParameters()
{
    if (parameterBinding.getTree() != nullptr)
        parameterBinding.deliverAll<PitchShifter> (*this, parameterTable, ValueSource::change);
}

void PitchShifter::reportLatency (PitchShifter& shifter, ValueSource source)
{
    // Values met while binding raise no callback, so an owner has to ask getLatencySamples itself
    // after attaching.
    if (source == ValueSource::change)
        shifter.notifyLatencyChanged();
}

void PitchShifter::setVoiceGain (int voice, float gain) noexcept
{
    // The voice index must lie between 0 (two octaves down) and 4 (two octaves up). Both engines
    // take the gain, so the levels survive a change of algorithm.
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
    // Any algorithm but 1 counts as the resampling route, as in shiftSlice. The window reported
    // here is also the delay that addDry gives the delayed dry, so the two have to change
    // together.
    return algorithm.load() == 1 ? spectralEngine.getLatencySamples() : resampler.window.load();
}

void PitchShifter::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // At least 1, so that a prepared shifter never has the slice length 0 by which the process
    // calls recognise an unprepared one.
    const int blockSize = std::max (maximumBlockSize, 1);

    enableCrossfade.prepare (blockSize);
    octaver.prepare (sampleRate, blockSize);
    spectralEngine.prepare (sampleRate, blockSize);
    resampler.prepare (sampleRate, blockSize);

    dryCopy.setSize (2, blockSize);
    dryCopy.clear();
    monoScratch.assign ((size_t) blockSize, 0.0f);

    // With the rings silent, the fill can start one above the window: a window of 1000 gives 1001,
    // and the test delay < dryDelayFill in addDry passes from the first sample.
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

    // Prepared for 512, a block of 1200 runs as 512, 512 and 176 samples.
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
        // The slice is processed in place on two channels, so the copy has to be made before the
        // input is overwritten. The right result stays in monoScratch and is dropped.
        std::copy (samples + start, samples + start + n, monoScratch.begin());
        processSlice (samples + start, monoScratch.data(), n);
    }
}

void PitchShifter::processSlice (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, shifterSteps, [&]
              { shiftSlice (left, right, numSamples); });
}

void PitchShifter::shiftSlice (float* left, float* right, int numSamples) noexcept
{
    sanitise (left, numSamples);
    sanitise (right, numSamples);

    // Read once, so that the engine given the shift is also the one that runs, even if the
    // parameter changes in the middle of the slice. The shift is likewise read once per slice.
    const bool spectral = algorithm.load() == 1;
    const float shift = semitones.getModulatedValue();
    if (spectral)
        spectralEngine.setSemitones (shift);
    else
        resampler.setSemitones (shift);

    // Taken after sanitise, so the dry rings receive bounded samples too, and before the engines
    // overwrite left and right.
    dryCopy.copyFrom (0, 0, left, numSamples);
    dryCopy.copyFrom (1, 0, right, numSamples);

    if (spectral)
    {
        spectralEngine.process (left, right, numSamples);
    }
    else
    {
        // The octaver works on the transposed signal, so its voices follow the shift; the dry is
        // added last and stays at the original pitch.
        resampler.process (left, right, numSamples);
        octaver.process (left, right, numSamples);
        addDry (left, right, numSamples);
    }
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
            // The delayed dry needs a window of 1 to 4095 samples and enough history; otherwise
            // the current sample is used. If the window grows to 2000 while the fill stands at
            // 1500, the dry plays undelayed until the fill reaches 2001.
            const bool fromRing = delayed && delay > 0 && delay < dryDelayFill;
            // The mask wraps negative indices because the ring size is a power of two: write
            // position 10 and delay 1000 give -990, which becomes 3106.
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
