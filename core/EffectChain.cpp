#include "core/EffectChain.h"
#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "dsp/BlockScan.h"
#include "modulation/ModulationEngine.h"

#include <atomic>

namespace zu::dsp
{
namespace
{
    float load (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

} // namespace

EffectChain::EffectChain()
{
    toneEntryFade.silentCallback = [this]
    { resetFilters(); };
}

void EffectChain::prepare (double sampleRate, int maximumBlockSize)
{
    playerFeedBuffer.assign ((size_t) std::max (maximumBlockSize, 1), 0.0f);

    noiseGate.prepare (sampleRate, maximumBlockSize);
    compressor.prepare (sampleRate, maximumBlockSize);
    pitchShifter.prepare (sampleRate, maximumBlockSize);
    flanger.prepare (sampleRate, maximumBlockSize);
    phaser.prepare (sampleRate, maximumBlockSize);
    wah.prepare (sampleRate, maximumBlockSize);

    filter1.prepare (sampleRate, maximumBlockSize, 2);
    graphicEq1.prepare (sampleRate, maximumBlockSize, 2);
    parametricEq1.prepare (sampleRate, maximumBlockSize, 2);
    amplifier.prepare (sampleRate, maximumBlockSize, 2);
    filter2.prepare (sampleRate, maximumBlockSize, 2);
    parametricEq2.prepare (sampleRate, maximumBlockSize, 2);
    graphicEq2.prepare (sampleRate, maximumBlockSize, 2);
    cabinet.prepare (sampleRate, maximumBlockSize, 2);

    compressor2.prepare (sampleRate, maximumBlockSize);
    flanger2.prepare (sampleRate, maximumBlockSize);
    phaser2.prepare (sampleRate, maximumBlockSize);
    wah2.prepare (sampleRate, maximumBlockSize);
    tremolo.prepare (sampleRate, maximumBlockSize);
    reverb.prepare (sampleRate, maximumBlockSize, 2);
    delay.prepare (sampleRate, maximumBlockSize);
    looper.prepare (sampleRate, 999.0);
    advancedLooper.prepare (sampleRate, 999.0, maximumBlockSize);
    limiter.prepare (sampleRate, maximumBlockSize);

    tapBuffer.setSize (2, std::max (maximumBlockSize, 1));
    tapBuffer.clear();
    tapPending = false;
    tapLength = 0;

    testPlayer.prepare (sampleRate, maximumBlockSize, 999.0);
    testGenerator.prepare (sampleRate, maximumBlockSize);
}

juce::Result EffectChain::bindParameters (juce::AudioProcessorValueTreeState* tree)
{
    parameters = tree;
    raw = {};
    if (tree == nullptr)
        return juce::Result::ok();

    namespace prefix = ids::prefix;
    noiseGate.attach (tree);
    compressor.attach (tree, prefix::compressor);
    pitchShifter.attach (tree, prefix::pitchShifter);
    flanger.attach (tree, prefix::flanger);
    phaser.attach (tree, prefix::phaser);
    wah.attach (tree, prefix::wah);
    filter1.attach (tree, prefix::filter1);
    graphicEq1.attach (tree, prefix::graphicEq1, prefix::eqSlot1);
    parametricEq1.attach (tree, prefix::parametricEq1, prefix::eqSlot1);
    amplifier.attach (tree);
    filter2.attach (tree, prefix::filter2);
    parametricEq2.attach (tree, prefix::parametricEq2, prefix::eqSlot2);
    graphicEq2.attach (tree, prefix::graphicEq2, prefix::eqSlot2);
    cabinet.attach (tree);
    compressor2.attach (tree, prefix::compressor2);
    flanger2.attach (tree, prefix::flanger2);
    phaser2.attach (tree, prefix::phaser2);
    wah2.attach (tree, prefix::wah2);
    tremolo.attach (tree);
    reverb.attach (tree);
    delay.attach (tree);
    looper.attach (tree);
    advancedLooper.attach (tree);
    limiter.attach (tree);
    testPlayer.attach (tree);
    testGenerator.attach (tree);

    testPlayerGain.attach (tree, ids::testPlayer::gain);
    testGenGain.attach (tree, ids::testGenerator::gain);
    testGenFrequency.attach (tree, ids::testGenerator::frequency);

    raw.eq1Mode = tree->getRawParameterValue (juce::String (prefix::eqSlot1) + ids::eqSlot::mode);
    raw.eq2Mode = tree->getRawParameterValue (juce::String (prefix::eqSlot2) + ids::eqSlot::mode);
    raw.looperLimiterSwapped = tree->getRawParameterValue (ids::looper::limiterSwapped);
    raw.testPlayerEnabled = tree->getRawParameterValue (ids::testPlayer::enabled);
    raw.testPlayerGain = tree->getRawParameterValue (ids::testPlayer::gain);
    raw.testGenEnabled = tree->getRawParameterValue (ids::testGenerator::enabled);
    raw.testGenType = tree->getRawParameterValue (ids::testGenerator::type);
    raw.testGenGain = tree->getRawParameterValue (ids::testGenerator::gain);
    raw.testGenFrequency = tree->getRawParameterValue (ids::testGenerator::frequency);

    juce::StringArray errors;
    forEachEffect ([&errors] (const auto& effect)
                   {
        if (const auto& result = effect.getParameterBinding().getResult(); result.failed())
            errors.add (result.getErrorMessage());
        // The EQs bind their slot's switch and spectrum through a second binding.
        if constexpr (requires { effect.getSlotBinding(); })
            if (const auto& result = effect.getSlotBinding().getResult(); result.failed())
                errors.add (result.getErrorMessage()); });
    return errors.isEmpty() ? juce::Result::ok() : juce::Result::fail (errors.joinIntoString ("\n"));
}

void EffectChain::setTempo (double bpm) noexcept
{
    // Only the pre-stage modulation effects follow the host; the post-stage pair keep 120 BPM.
    flanger.setBpm (bpm);
    phaser.setBpm (bpm);
}

void EffectChain::setActiveSlot (int slot) noexcept
{
    reverb.setActiveSlot (slot);
    delay.setActiveSlot (slot);
}

template <ChainEffect Effect>
void EffectChain::dispatch (Effect& effect, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (numChannels >= 2)
        effect.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        effect.processMono (buffer.getWritePointer (0), numSamples);
}

void EffectChain::injectTapBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (! tapPending)
        return;

    const int n = std::min (tapLength, numSamples);
    const int channels = std::min (tapBuffer.getNumChannels(), numChannels);
    if (n > 0)
        for (int ch = 0; ch < channels; ++ch)
            buffer.addFrom (ch, 0, tapBuffer, ch, 0, n);

    tapPending = false;
}

void EffectChain::processSources (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState*, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : left;

    // Also while recording into an empty player: the take is the input, not the material.
    if (load (raw.testPlayerEnabled, 0.0f) > 0.5f && testPlayer.needsProcessing())
    {
        if (raw.testPlayerGain != nullptr)
            testPlayerGain.baseValue = raw.testPlayerGain->load();
        testPlayer.process (left, right, numSamples, testPlayerGain.getModulatedValue());
    }

    if (auto* e = engine.load (std::memory_order_acquire); e != nullptr && e->needsInputAudio())
    {
        if (numChannels >= 2)
        {
            for (int i = 0; i < numSamples; ++i)
                playerFeedBuffer[(size_t) i] = (left[i] + right[i]) * 0.5f;
            e->pushPlayerSamples (playerFeedBuffer.data(), numSamples);
        }
        else
        {
            e->pushPlayerSamples (left, numSamples);
        }
    }

    if (load (raw.testGenEnabled, 0.0f) > 0.5f && (int) load (raw.testGenType, 0.0f) != 0)
    {
        if (raw.testGenGain != nullptr)
            testGenGain.baseValue = raw.testGenGain->load();
        if (raw.testGenFrequency != nullptr)
            testGenFrequency.baseValue = raw.testGenFrequency->load();
        testGenerator.process (left, right, numSamples, testGenGain.getModulatedValue(), testGenFrequency.getModulatedValue());
    }
}

void EffectChain::processPreStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    dispatch (noiseGate, buffer, numChannels, numSamples);
    dispatch (compressor, buffer, numChannels, numSamples);
    dispatch (pitchShifter, buffer, numChannels, numSamples);
    dispatch (flanger, buffer, numChannels, numSamples);
    dispatch (phaser, buffer, numChannels, numSamples);
    dispatch (wah, buffer, numChannels, numSamples);
}

void EffectChain::processEqSlot (const std::atomic<float>* mode, GraphicEQ& graphic, ParametricEQ& parametric, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // The slot's other EQ does not run, so its meters must not hold what it last showed.
    if (parameters != nullptr && mode != nullptr && (int) mode->load() != 0)
    {
        dispatch (parametric, buffer, numChannels, numSamples);
        graphic.clearPeaks();
    }
    else
    {
        dispatch (graphic, buffer, numChannels, numSamples);
        parametric.clearPeaks();
    }
}

void EffectChain::processToneStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    auto fade = [&] (TransitionFade& f)
    {
        if (numChannels >= 1 && ! f.isIdle())
            f.process (buffer.getWritePointer (0), numSamples, numChannels >= 2 ? buffer.getWritePointer (1) : nullptr);
    };

    fade (toneEntryFade);
    processEqSlot (raw.eq1Mode, graphicEq1, parametricEq1, buffer, numChannels, numSamples);
    dispatch (filter1, buffer, numChannels, numSamples);
    dispatch (amplifier, buffer, numChannels, numSamples);
    dispatch (filter2, buffer, numChannels, numSamples);
    processEqSlot (raw.eq2Mode, graphicEq2, parametricEq2, buffer, numChannels, numSamples);
    dispatch (cabinet, buffer, numChannels, numSamples);
    fade (toneExitFade);
}

void EffectChain::processPostStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    dispatch (compressor2, buffer, numChannels, numSamples);
    dispatch (flanger2, buffer, numChannels, numSamples);
    dispatch (phaser2, buffer, numChannels, numSamples);
    dispatch (wah2, buffer, numChannels, numSamples);
    dispatch (tremolo, buffer, numChannels, numSamples);
    dispatch (reverb, buffer, numChannels, numSamples);

    if (numChannels >= 2)
        delay.process (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        delay.process (buffer.getWritePointer (0), buffer.getWritePointer (0), numSamples);
}

void EffectChain::captureTap (int numChannels, int numSamples) noexcept
{
    // Atomic: the looper's prepare may clear the flag on another thread.
    if (! advancedLooper.sendBufferReady.load (std::memory_order_relaxed))
        return;

    const auto& send = advancedLooper.sendBuffer;
    const int n = std::min (send.getNumSamples(), numSamples);
    const int channels = std::min (send.getNumChannels(), numChannels);

    // Sized in prepare for the largest block; a capture never needs more than that.
    const int copied = std::min (n, tapBuffer.getNumSamples());
    for (int ch = 0; ch < std::min (channels, tapBuffer.getNumChannels()); ++ch)
        tapBuffer.copyFrom (ch, 0, send, ch, 0, copied);

    tapLength = copied;
    tapPending = true;
}

void EffectChain::processLooperStep (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (SettingsManager::getInstance().getLooperMode() == 1)
    {
        dispatch (advancedLooper, buffer, numChannels, numSamples);
        captureTap (numChannels, numSamples);
        looper.clearPeaks();
    }
    else
    {
        dispatch (looper, buffer, numChannels, numSamples);
        advancedLooper.clearPeaks();
    }
}

void EffectChain::processFinalStage (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState*, int numChannels, int numSamples) noexcept
{
    if (load (raw.looperLimiterSwapped, 0.0f) > 0.5f)
    {
        dispatch (limiter, buffer, numChannels, numSamples);
        processLooperStep (buffer, numChannels, numSamples);
    }
    else
    {
        processLooperStep (buffer, numChannels, numSamples);
        dispatch (limiter, buffer, numChannels, numSamples);
    }
}

void EffectChain::resetFilters() noexcept
{
    filter1.reset();
    filter2.reset();
    graphicEq1.reset();
    graphicEq2.reset();
    parametricEq1.reset();
    parametricEq2.reset();
    amplifier.reset();
    cabinet.reset();
}

bool EffectChain::startTransition (std::function<void()> action)
{
    const bool started = toneEntryFade.start (std::move (action));
    toneExitFade.start ({});
    return started;
}

bool EffectChain::scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    bool found = false;
    for (int ch = 0; ch < numChannels; ++ch)
        found = BlockScan::scrub (buffer.getWritePointer (ch), numSamples) || found;
    return found;
}
} // namespace zu::dsp
