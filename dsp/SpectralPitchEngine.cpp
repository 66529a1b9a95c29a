#include "dsp/SpectralPitchEngine.h"

#include "dsp/spectral/FloatVector.h"
#include "dsp/spectral/RingRuns.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    constexpr float audibleLevel = 0.0001f;
    constexpr float fullLevel = 0.9999f;
    constexpr float engineRampSeconds = 0.0058f;
    // Anything beyond +60 dBFS is no audio; bounding it keeps the energies of the spectral path finite.
    constexpr float engineInputLimit = 1000.0f;

    void sanitiseEngineInput (float* samples, int numSamples) noexcept
    {
        // Nearly every block is finite and in range: look through it before writing anything.
        if (std::all_of (samples, samples + std::max (0, numSamples), [] (float x)
                         { return std::abs (x) <= engineInputLimit; }))
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            samples[i] = std::isfinite (x) ? std::clamp (x, -engineInputLimit, engineInputLimit) : 0.0f;
        }
    }
} // namespace

SpectralPitchEngine::SpectralPitchEngine()
    : SpectralPitchEngine (std::random_device {}())
{
}

SpectralPitchEngine::SpectralPitchEngine (uint32_t randomSeed)
    : seedSource (randomSeed)
{
}

SpectralPitchEngine::~SpectralPitchEngine()
{
    cancelPendingUpdate();
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
}

SpectralPitchEngine::Geometry SpectralPitchEngine::resolveGeometry (int blockSetting, int intervalSetting, double rate) noexcept
{
    constexpr int minimumBlock = 64, minimumInterval = 16;
    Geometry g {};

    if (blockSetting > 0 && intervalSetting > 0)
    {
        const int interval = intervalSetting > blockSetting ? std::max (blockSetting / 4, minimumInterval) : intervalSetting;
        g = { std::max (blockSetting, minimumBlock), std::max (interval, minimumInterval) };
    }
    else if (blockSetting > 0)
    {
        const int block = std::max (blockSetting, minimumBlock);
        g = { block, std::max (block / 4, minimumInterval) };
    }
    else if (intervalSetting > 0)
    {
        const int interval = std::max (intervalSetting, minimumInterval);
        g = { 4 * interval, interval };
    }
    else
    {
        // 120 ms blocks every 30 ms, from the rate rounded to float: 5292 / 1323 at 44.1 kHz.
        const auto widened = (double) (float) rate;
        g = { (int) (widened * 0.12), (int) (widened * 0.03) };
    }

    // Only rates far below any audio rate could go under the shortest usable frame.
    g.blockSamples = std::max (g.blockSamples, minimumBlock);
    g.intervalSamples = std::clamp (g.intervalSamples, minimumInterval, g.blockSamples);
    return g;
}

int SpectralPitchEngine::latencyFor (Geometry geometry, bool split) noexcept
{
    // The analysis and synthesis windows peak at the same index, so the offsets cancel.
    return geometry.blockSamples + (split ? geometry.intervalSamples : 0);
}

void SpectralPitchEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    const juce::ScopedLock sl (buildLock);

    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);

    sampleRate = newSampleRate;
    maxBlockSize = std::max (1, newMaxBlockSize);
    rampStep = 1.0f / ((float) newSampleRate * engineRampSeconds);

    builtRequests = rebuildRequests.load();
    active = makeCore();
    updateLatency();

    for (auto& buffer : voiceOutputs)
    {
        buffer.setSize (2, maxBlockSize);
        buffer.clear();
    }

    for (size_t v = 0; v < numVoices; ++v)
    {
        fadeGain[v] = voiceGains[v].load();
        voiceLevel[v] = voiceTarget[v] = fadeGain[v] >= audibleLevel ? 1.0f : 0.0f;
    }

    prepared = true;

    // A setting that changed while this build ran still needs its own core.
    if (rebuildRequests.load() != builtRequests)
        triggerAsyncUpdate();
}

std::unique_ptr<SpectralPitchEngine::ConfiguredCore> SpectralPitchEngine::makeCore()
{
    const bool split = splitComputation.load();
    const auto geometry = resolveGeometry (blockSamplesSetting.load(), intervalSamplesSetting.load(), sampleRate.load());

    auto made = std::make_unique<ConfiguredCore> (seedSource());
    auto& core = made->core;
    core.configure (2, geometry.blockSamples, geometry.intervalSamples, split);
    core.reset();

    const auto& analysis = core.getAnalysis();
    made->latencySamples = (split ? (int) analysis.getInterval() : 0) + (int) analysis.getBlockSamples()
                           - (int) analysis.getAnalysisOffset() + (int) core.getSynthesis (0).getSynthesisOffset();
    made->dryRing.setSize (2, made->latencySamples + maxBlockSize);
    made->dryRing.clear();
    return made;
}

void SpectralPitchEngine::updateLatency() noexcept
{
    const auto geometry = resolveGeometry (blockSamplesSetting.load(), intervalSamplesSetting.load(), sampleRate.load());
    latencySamples = latencyFor (geometry, splitComputation.load());
}

void SpectralPitchEngine::setSemitones (float newSemitones) noexcept
{
    semitones = newSemitones;
}

void SpectralPitchEngine::setTonalityLimit (float hz) noexcept
{
    tonalityLimitHz = hz;
}

void SpectralPitchEngine::setFormantFactor (float factor) noexcept
{
    formantFactor = factor;
}

void SpectralPitchEngine::setFormantCompensate (bool shouldCompensate) noexcept
{
    formantCompensate = shouldCompensate;
}

void SpectralPitchEngine::setFormantBase (float hz) noexcept
{
    formantBaseHz = hz;
}

void SpectralPitchEngine::setBlockSamples (int samples)
{
    const auto changed = blockSamplesSetting.exchange (samples) != samples;
    updateLatency();
    // A state load replays every setting; an unchanged one needs no new core.
    if (changed)
        requestRebuild();
}

void SpectralPitchEngine::setIntervalSamples (int samples)
{
    const auto changed = intervalSamplesSetting.exchange (samples) != samples;
    updateLatency();
    // A state load replays every setting; an unchanged one needs no new core.
    if (changed)
        requestRebuild();
}

void SpectralPitchEngine::setSplitComputation (bool shouldSplit)
{
    const auto changed = splitComputation.exchange (shouldSplit) != shouldSplit;
    updateLatency();
    // A state load replays every setting; an unchanged one needs no new core.
    if (changed)
        requestRebuild();
}

void SpectralPitchEngine::requestRebuild()
{
    ++rebuildRequests;
    if (! prepared.load())
        return;

    // Building allocates: only the message thread (or a program without one, or an offline render)
    // may do it right here.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread() || buildsWhereChanged.load())
        buildRequestedCore();
    else
        triggerAsyncUpdate();
}

void SpectralPitchEngine::handleAsyncUpdate()
{
    buildRequestedCore();
}

void SpectralPitchEngine::buildRequestedCore()
{
    const juce::ScopedLock sl (buildLock);
    delete retired.exchange (nullptr);

    const auto requests = rebuildRequests.load();
    if (! prepared.load() || requests == builtRequests)
        return;

    builtRequests = requests;
    // A core that the audio thread never picked up is replaced by the newer one.
    delete pending.exchange (makeCore().release());
}

void SpectralPitchEngine::adoptPendingCore() noexcept
{
    // The replaced core needs a free slot to be handed back; until then the current one keeps running.
    if (pending.load() == nullptr || retired.load() != nullptr)
        return;

    if (auto* next = pending.exchange (nullptr))
    {
        retired = active.release();
        active.reset (next);
        triggerAsyncUpdate();
    }
}

void SpectralPitchEngine::reset() noexcept
{
    if (active == nullptr)
        return;

    active->core.reset();
    active->dryRing.clear();
    active->dryWritePosition = 0;
}

void SpectralPitchEngine::applySettings (ConfiguredCore& configured) noexcept
{
    auto& core = configured.core;
    const float rate = (float) sampleRate.load();

    const float shift = semitones.load();
    const float limitHz = tonalityLimitHz.load();
    if (! configured.transpositionApplied || shift != configured.appliedSemitones || limitHz != configured.appliedTonalityLimit)
    {
        // A normalised limit of 1 lies above every band, so every partial is scaled.
        const float limit = limitHz / rate;
        for (int k = -2; k <= 2; ++k)
        {
            const auto v = (size_t) (k + 2);
            core.transposeRatio[v] = std::pow (2.0f, (shift + 12.0f * (float) k) / 12.0f);
            core.tonalityLimit[v] = limit > 0.0f ? limit / std::sqrt (core.transposeRatio[v]) : 1.0f;
        }
        configured.appliedSemitones = shift;
        configured.appliedTonalityLimit = limitHz;
        configured.transpositionApplied = true;
    }

    const float factor = formantFactor.load();
    core.formantCompensation = formantCompensate.load();
    core.formantFactor = factor;
    core.inverseFormantFactor = 1.0f / factor;
    core.formantBaseFrequency = formantBaseHz.load() / rate;
}

void SpectralPitchEngine::process (float* left, float* right, int numSamples) noexcept
{
    adoptPendingCore();
    if (active == nullptr)
        return;

    // A host block longer than the prepared one is processed in slices.
    for (int done = 0; done < numSamples; done += maxBlockSize)
        processSlice (*active, left + done, right + done, std::min (maxBlockSize, numSamples - done));
}

void SpectralPitchEngine::processSlice (ConfiguredCore& configured, float* left, float* right, int numSamples) noexcept
{
    const float dry = dryGain.load();
    const bool delayed = delayDry.load();

    auto& core = configured.core;
    std::array<float, numVoices> gains {};
    bool anyActive = false;
    for (size_t v = 0; v < numVoices; ++v)
    {
        const float gain = voiceGains[v].load();
        voiceTarget[v] = gain >= audibleLevel ? 1.0f : 0.0f;
        // A voice switched off fades out from the level it had instead of stopping at once.
        if (voiceTarget[v] == 1.0f)
            fadeGain[v] = gain;
        gains[v] = voiceTarget[v] == 1.0f ? gain : fadeGain[v];

        core.voiceActive[v] = voiceTarget[v] == 1.0f || voiceLevel[v] > audibleLevel;
        anyActive = anyActive || core.voiceActive[v];
    }

    if (! anyActive)
    {
        applyDryOnly (left, right, numSamples, dry);
        return;
    }

    applySettings (configured);
    sanitiseEngineInput (left, numSamples);
    sanitiseEngineInput (right, numSamples);

    for (auto& buffer : voiceOutputs)
        for (int c = 0; c < 2; ++c)
            std::fill_n (buffer.getWritePointer (c), numSamples, 0.0f);

    const float* inputs[] = { left, right };
    core.process (inputs, numSamples, voiceOutputs, numSamples);
    mix (configured, left, right, numSamples, gains, dry, delayed);
}

void SpectralPitchEngine::applyDryOnly (float* left, float* right, int numSamples, float gain) const noexcept
{
    if (gain >= fullLevel)
        return;

    for (auto* channel : { left, right })
    {
        if (gain < audibleLevel)
            std::fill_n (channel, numSamples, 0.0f);
        else
            juce::FloatVectorOperations::multiply (channel, gain, numSamples);
    }
}

void SpectralPitchEngine::mix (ConfiguredCore& configured, float* left, float* right, int numSamples, const std::array<float, numVoices>& gains, float dry, bool delayed) noexcept
{
    const int latency = configured.latencySamples;
    const int ringSize = configured.dryRing.getNumSamples();
    float* ringLeft = configured.dryRing.getWritePointer (0);
    float* ringRight = configured.dryRing.getWritePointer (1);
    const bool readDelayed = delayed && latency > 0;

    std::array<const float*, numVoices> voiceLeft {}, voiceRight {};
    for (size_t v = 0; v < numVoices; ++v)
    {
        voiceLeft[v] = voiceOutputs[v].getReadPointer (0);
        voiceRight[v] = voiceOutputs[v].getReadPointer (1);
    }

    int position = configured.dryWritePosition;
    const auto run = [&] (auto&& addWet)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            ringLeft[position] = left[i];
            ringRight[position] = right[i];

            float wetLeft = 0.0f, wetRight = 0.0f;
            addWet (i, wetLeft, wetRight);

            const int delayedPosition = position >= latency ? position - latency : position - latency + ringSize;
            const float dryLeft = readDelayed ? ringLeft[delayedPosition] : left[i];
            const float dryRight = readDelayed ? ringRight[delayedPosition] : right[i];
            left[i] = dryLeft * dry + wetLeft;
            right[i] = dryRight * dry + wetRight;

            if (++position == ringSize)
                position = 0;
        }
    };

    // With every ramp at its end the voices' gains hold for the whole block: only the audible
    // voices are visited, in the same order and with the same products as sample by sample.
    bool settled = true;
    for (size_t v = 0; v < numVoices; ++v)
        settled = settled && voiceLevel[v] == voiceTarget[v];

    if (settled)
    {
        size_t audibleCount = 0;
        std::array<float, numVoices> audibleGain {};
        std::array<const float*, numVoices> audibleLeft {}, audibleRight {};
        for (size_t v = 0; v < numVoices; ++v)
        {
            const float g = voiceLevel[v] * gains[v];
            if (g >= audibleLevel)
            {
                audibleGain[audibleCount] = g;
                audibleLeft[audibleCount] = voiceLeft[v];
                audibleRight[audibleCount] = voiceRight[v];
                ++audibleCount;
            }
        }

        // The whole block enters the ring first, then the output is built in runs of contiguous
        // dry samples, four at a time with the same products and sums as sample by sample. The
        // ring holds the latency and a block beyond it, so no delayed sample that a run still
        // reads has been written over; a slice longer than that takes the sample-by-sample path.
        if (numSamples <= ringSize - latency)
        {
            const auto count = (size_t) numSamples, length = (size_t) ringSize;
            forEachRingRun ((size_t) position, count, length, [&] (size_t at, size_t done, size_t piece)
                            {
                std::copy_n (left + done, piece, ringLeft + at);
                std::copy_n (right + done, piece, ringRight + at); });

            // Output samples done .. done+piece-1 from dry samples that lie side by side.
            const auto mixRun = [&] (size_t done, size_t piece, const float* dryLeft, const float* dryRight)
            {
                simd::forEachOfFour (piece, [&] (size_t j, auto lanes)
                                     {
                    auto wetLeft = simd::splat (0.0f, lanes), wetRight = simd::splat (0.0f, lanes);
                    for (size_t k = 0; k < audibleCount; ++k)
                    {
                        const auto gain = simd::splat (audibleGain[k], lanes);
                        wetLeft = wetLeft + gain * simd::load (audibleLeft[k] + done + j, lanes);
                        wetRight = wetRight + gain * simd::load (audibleRight[k] + done + j, lanes);
                    }
                    const auto dryScale = simd::splat (dry, lanes);
                    simd::store (left + done + j, simd::load (dryLeft + j, lanes) * dryScale + wetLeft);
                    simd::store (right + done + j, simd::load (dryRight + j, lanes) * dryScale + wetRight); });
            };
            if (readDelayed)
                forEachRingRun ((size_t) ((position - latency + ringSize) % ringSize), count, length, [&] (size_t at, size_t done, size_t piece)
                                { mixRun (done, piece, ringLeft + at, ringRight + at); });
            else
                mixRun (0, count, left, right);

            configured.dryWritePosition = (position + numSamples) % ringSize;
            return;
        }

        run ([&] (int i, float& wetLeft, float& wetRight)
             {
            for (size_t k = 0; k < audibleCount; ++k)
            {
                wetLeft += audibleGain[k] * audibleLeft[k][i];
                wetRight += audibleGain[k] * audibleRight[k][i];
            } });
    }
    else
    {
        run ([&] (int i, float& wetLeft, float& wetRight)
             {
            for (size_t v = 0; v < numVoices; ++v)
            {
                auto& level = voiceLevel[v];
                if (voiceTarget[v] > level)
                    level = std::min (voiceTarget[v], level + rampStep);
                else if (voiceTarget[v] < level)
                    level = std::max (voiceTarget[v], level - rampStep);

                const float g = level * gains[v];
                if (g >= audibleLevel)
                {
                    wetLeft += g * voiceLeft[v][i];
                    wetRight += g * voiceRight[v][i];
                }
            } });
    }
    configured.dryWritePosition = position;
}
} // namespace zu::dsp
