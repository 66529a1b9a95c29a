/*
 * Runs audio through a three-band saturation engine and handles parameter values, oversampling
 * changes and a latency-matched bypass around it. Parameter changes reach atomics through
 * parameterTable. On the audio side, processStereo() and processMono() apply a pending
 * oversampling exponent, cut the block into slices of at most maximumBlock samples and hand each
 * to processSlice(), which reads the modulated settings, smooths the mix levels and calls the
 * engine. prepare() must come first: while maximumBlock is 0, the process calls leave the audio as
 * it is.
 */
#include "dsp/MultibandSaturator.h"
#include "core/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // A row whose value is one band's member.
    template <size_t band, ModulatedParameter MultibandSaturator::BandValues::*value>
    constexpr ParameterEntry<MultibandSaturator> bandEntry (const char* suffix, void (*apply) (MultibandSaturator&, float, ValueSource) = nullptr)
    {
        // Band and member are template arguments, so the lambda needs no capture.
        return { suffix, [] (MultibandSaturator& amp)
                 { return &(amp.bandValues[band].*value); },
                 apply };
    }

    // The band's drive and makeup follow its saturation at once, for readers between blocks.
    template <size_t band>
    void applySaturation (MultibandSaturator& amp, float value, ValueSource) noexcept
    {
        amp.bandValues[band].saturation.baseValue = value;
        // These two come from the unmodulated value; readBlockSettings() overwrites them with the
        // modulated ones when the next slice runs.
        const auto drive = MultibandSaturator::driveFor (value);
        amp.bandStages[band].drive = drive;
        amp.bandStages[band].makeup = MultibandSaturator::makeupFor (drive);
    }

    template <size_t band>
    constexpr std::array<ParameterEntry<MultibandSaturator>, 4> bandRows (const char* asymmetry, const char* saturation, const char* wet, const char* dry)
    {
        using Band = MultibandSaturator::BandValues;
        return { bandEntry<band, &Band::asymmetry> (asymmetry),
                 bandEntry<band, &Band::saturation> (saturation, applySaturation<band>),
                 bandEntry<band, &Band::wet> (wet),
                 bandEntry<band, &Band::dry> (dry) };
    }
} // namespace

template <ModulatedParameter MultibandSaturator::*split>
void MultibandSaturator::applySplit (MultibandSaturator& amp, float value, ValueSource) noexcept
{
    (amp.*split).baseValue = value;
    // Set after the base value, so a slice that sees the flag also reads the new split. Several
    // changes between two slices cost a single crossover update.
    amp.crossoverUpdate = true;
}

// The declared size must match the joined rows: 2 splits, 3 bands of 4 rows and 4 shared rows make
// 18.
const std::array<ParameterEntry<MultibandSaturator>, 18> MultibandSaturator::parameterTable = joinTables (
    joinTables (
        std::array<ParameterEntry<MultibandSaturator>, 2> {
            modulatedEntry<MultibandSaturator, &MultibandSaturator::lowMidSplit> (ids::amp::lowMidSplit, applySplit<&MultibandSaturator::lowMidSplit>),
            modulatedEntry<MultibandSaturator, &MultibandSaturator::midHighSplit> (ids::amp::midHighSplit, applySplit<&MultibandSaturator::midHighSplit>),
        },
        joinTables (joinTables (bandRows<0> (ids::amp::lowPreAsymmetry, ids::amp::lowSaturation, ids::amp::lowWet, ids::amp::lowDry),
                                bandRows<1> (ids::amp::midPreAsymmetry, ids::amp::midSaturation, ids::amp::midWet, ids::amp::midDry)),
                    bandRows<2> (ids::amp::highPreAsymmetry, ids::amp::highSaturation, ids::amp::highWet, ids::amp::highDry))),
    std::array<ParameterEntry<MultibandSaturator>, 4> {
        modulatedEntry<MultibandSaturator, &MultibandSaturator::saturationMix> (ids::amp::satMix),
        modulatedEntry<MultibandSaturator, &MultibandSaturator::waveshaperMix> (ids::amp::wsMix),
        modulatedEntry<MultibandSaturator, &MultibandSaturator::knee> (ids::amp::b, [] (MultibandSaturator& amp, float value, ValueSource)
                                                                       {
                                                                           amp.knee.baseValue = value;
                                                                           // One knee serves all bands. readBlockSettings()
                                                                           // takes it from the stages, so the limits are
                                                                           // applied here: a value of 0 arrives there as 0.01,
                                                                           // while the base value keeps the 0.
                                                                           for (auto& stage : amp.bandStages)
                                                                               stage.knee = std::clamp (value, 0.01f, 99.0f); }),
        enableEntry<MultibandSaturator> (ids::amp::enabled),
    });

MultibandSaturator::MultibandSaturator()
    : EffectContract (true)
{
    // reset() clears the engine only, so the bypass delay and the smoothed levels carry on when
    // the fade calls it.
    transitionFade.silentCallback = [this]
    { reset(); };
}

MultibandSaturator::~MultibandSaturator()
{
    detach();
}

float MultibandSaturator::driveFor (float saturationDb) noexcept
{
    // Decibels to linear gain: 0 dB gives a drive of 1, 20 dB gives 10.
    return std::pow (10.0f, saturationDb / 20.0f);
}

float MultibandSaturator::makeupFor (float drive) noexcept
{
    // Falls from 1 at a drive of 1 towards 0.35 as the drive grows; a drive of 10 gives about
    // 0.352.
    return 0.35f + 0.65f * std::pow (drive, -2.5f);
}

void MultibandSaturator::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void MultibandSaturator::bindParameters()
{
    binding.bind<MultibandSaturator> (*this, parameterTable);
    updateCrossovers();
}

void MultibandSaturator::detach()
{
    binding.detach();
}

void MultibandSaturator::parameterChanged (const juce::String& parameterID, float value)
{
    binding.deliverChange<MultibandSaturator> (*this, parameterTable, parameterID, value);
}

void MultibandSaturator::updateCrossovers() noexcept
{
    engine.setCrossovers (lowMidSplit.getModulatedValue(), midHighSplit.getModulatedValue());
}

void MultibandSaturator::setOversamplingFactor (int exponent) noexcept
{
    exponent = std::clamp (exponent, 0, tone::SaturatorEngine::maximumExponent);
    // -1 means that nothing is pending, so asking for the exponent already in effect cancels an
    // earlier request: with 2 in effect, a request for 3 followed by one for 2 leaves nothing to
    // apply.
    pendingExponent = exponent != exponentInEffect.load() ? exponent : -1;
}

int MultibandSaturator::getOversamplingFactor() const noexcept
{
    // Loaded once into a local, so the test and the returned value agree even if the audio thread
    // takes the request in between.
    const auto pending = pendingExponent.load();
    return pending >= 0 ? pending : exponentInEffect.load();
}

int MultibandSaturator::getLatencySamples() const noexcept
{
    return tone::SaturatorEngine::latencyForExponent (getOversamplingFactor());
}

void MultibandSaturator::prepare (double newSampleRate, int maximumBlockSize, int)
{
    sampleRate = newSampleRate;
    // At least 1, because 0 marks the unprepared state and the process loops advance by this
    // value.
    maximumBlock = std::max (maximumBlockSize, 1);
    // Takes over an open request now, so the engine is prepared with it and the next block does
    // not apply it a second time.
    if (const auto pending = pendingExponent.exchange (-1); pending >= 0)
        exponentInEffect = pending;

    enableCrossfade.prepare (maximumBlock);
    bypassDelay = {};
    bypassDelayPosition = 0;
    engine.prepare (sampleRate, maximumBlock, exponentInEffect.load());
    updateCrossovers();
    resetSmoothing();
}

void MultibandSaturator::applyPendingExponent() noexcept
{
    // Reading and clearing in one step keeps a request that arrives just afterwards for the next
    // block.
    const auto pending = pendingExponent.exchange (-1);
    if (pending < 0)
        return;
    exponentInEffect = pending;
    // Before prepare() it is enough to record the exponent, which prepare() then passes to the
    // engine.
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
    // The order must match the indices readBlockSettings() uses: 0 to 2 for the bands' wet levels,
    // 3 and 4 for the two mixes.
    const std::array<const ModulatedParameter*, 5> sources { &bandValues[0].wet, &bandValues[1].wet, &bandValues[2].wet, &saturationMix, &waveshaperMix };
    for (size_t i = 0; i < smoothed.size(); ++i)
    {
        const auto value = sources[i]->getModulatedValue();
        // The 44100 stands in when prepare() was given a rate of 0 or less.
        smoothed[i].smoother.reset (sampleRate > 0.0 ? sampleRate : 44100.0, 0.02);
        smoothed[i].target = value;
        // Current and target are set alike, so playback starts at the present level instead of
        // ramping from an old one.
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
        // Computed again for each slice, since modulation can move the saturation without a
        // parameter change. The stage gets a copy for readers outside the audio thread.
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
    // The targets must be set before this step and currentValue read after it. One level then
    // holds for the whole slice; drive, asymmetry and dry are passed on unsmoothed.
    for (auto& value : smoothed)
        value.skip (numSamples);

    for (size_t b = 0; b < (size_t) numBands; ++b)
        settings.bands[b].wet = smoothed[b].currentValue;
    settings.saturationMix = smoothed[3].currentValue;
    settings.waveshaperMix = smoothed[4].currentValue;
    return settings;
}

void MultibandSaturator::delayBypass (const float* left, const float* right, float* outLeft, float* outRight, int numSamples) noexcept
{
    const int delay = engine.getLatency();
    // The size is a power of two, so the mask wraps negative positions as well: position 2 with a
    // delay of 5 gives -3 & 63, which is 61.
    const int mask = bypassDelaySize - 1;
    auto position = bypassDelayPosition;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto read = (size_t) ((position - delay) & mask);
        // Stored before anything is written out, so input and output may be the same buffer, and a
        // delay of 0 returns the current sample.
        bypassDelay[0][(size_t) position] = left[i];
        if (outLeft != nullptr)
            outLeft[i] = bypassDelay[0][read];
        if (right != nullptr)
        {
            bypassDelay[1][(size_t) position] = right[i];
            if (outRight != nullptr)
                outRight[i] = bypassDelay[1][read];
        }
        position = (position + 1) & mask;
    }
    bypassDelayPosition = position;
}

void MultibandSaturator::processSlice (float* left, float* right, int numSamples) noexcept
{
    // The engine zeroes non-finite input where it splits the bands, so no separate scrub pass.
    bool ran = false;
    runBlock (left, right, numSamples, { .scrubInput = false }, [&]
              {
        ran = true;
        // While the enable fades, its dry side is the delayed bypass, in line with the wet one.
        const bool fading = enableCrossfade.rampState != 0;
        // Must run before the engine, which overwrites left and right in place. Outside a fade it
        // gets null outputs and only feeds the delay line.
        delayBypass (left, right, fading ? enableCrossfade.dryLeft.data() : nullptr, fading && right != nullptr ? enableCrossfade.dryRight.data() : nullptr, numSamples);
        // The flag is cleared before the splits are read, so a change that arrives during the
        // update raises it again for the next slice.
        if (crossoverUpdate.exchange (false))
            updateCrossovers();

        juce::ScopedNoDenormals noDenormals;
        const auto settings = readBlockSettings (numSamples);
        const auto& shape = waveshaperCurve.acquireShape();
        if (right != nullptr)
            engine.processStereo (left, right, numSamples, settings, shape);
        else
            engine.processMono (left, numSamples, settings, shape); });

    // When runBlock() skipped the body, the audio is delayed in place. The line is thus fed on
    // either path, and its history has no gap when the amplifier is switched.
    if (! ran)
        delayBypass (left, right, left, right, numSamples);

    // The panel's fade acts on the crossfaded output, and only while the amplifier runs.
    if (ran && ! transitionFade.isIdle())
        transitionFade.process (left, numSamples, right);
}

void MultibandSaturator::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Applied once ahead of the slices, so the latency stays the same within a block.
    applyPendingExponent();
    // With a maximumBlock of 512, a block of 1200 samples runs as 512, 512 and 176.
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
