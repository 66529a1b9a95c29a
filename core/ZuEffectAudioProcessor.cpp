#include "core/ZuEffectAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/SettingsManager.h"
#include "gui/ZuEffectAudioProcessorEditor.h"

namespace
{
constexpr float hardClipLevel = 1.9952623f; // +6 dBFS

float blockPeak (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (data[i]));
    }
    return peak;
}

void updateMeter (std::atomic<float>& meter, float peak) noexcept
{
    const auto old = meter.load (std::memory_order_relaxed);
    meter.store (peak > old ? peak : 0.95f * old + 0.05f * peak, std::memory_order_relaxed);
}

float decibelsToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

bool tryLock (std::atomic<int>& lock) noexcept
{
    int expected = 0;
    return lock.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}

void spinLock (std::atomic<int>& lock) noexcept
{
    while (! tryLock (lock))
        juce::Thread::yield();
}

void unlock (std::atomic<int>& lock) noexcept
{
    lock.store (0, std::memory_order_release);
}
} // namespace

ZuEffectAudioProcessor::ZuEffectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "Parameters", createParameterLayout())
{
    for (auto& channel : scopeRing)
    {
        channel = std::make_unique<std::atomic<float>[]> ((size_t) scopeRingSize);
        for (int i = 0; i < scopeRingSize; ++i)
            channel[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }
    tunerRing.clear();
    rightDelayRing.clear();

    orderParameterTreeByLayout();
    wireSlotManager();
    wireStateSerializer();

    auto& settings = zu::SettingsManager::getInstance();
    lastPresetDirectory = settings.getLastPresetDirectory();
    lastThemeDirectory = settings.getLastThemeDirectory();
    displaySignalLevels = settings.getDisplaySignalLevels();
    looperMode = settings.getLooperMode();

    chainEntryFade.silentCallback = [this] { effectChain.resetFilters(); };
}

ZuEffectAudioProcessor::~ZuEffectAudioProcessor()
{
    parameters.removeParameterListener ("geq1Bands", this);
    parameters.removeParameterListener ("geq2Bands", this);
    effectChain.pitchShifter.onLatencyChanged = nullptr;
    effectChain.engine.store (nullptr);
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout ZuEffectAudioProcessor::createParameterLayout()
{
    return zu::createParameterLayout();
}

// JUCE's store creates its "PARAM" children sorted by ID; the saved state lists them in host order.
void ZuEffectAudioProcessor::orderParameterTreeByLayout()
{
    auto& state = parameters.state;
    int position = 0;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto child = state.getChildWithProperty ("id", ranged->getParameterID()); child.isValid())
                state.moveChild (state.indexOf (child), position++, nullptr);
}

void ZuEffectAudioProcessor::wireSlotManager()
{
    slotManager.attachToParameters (&parameters);
    slotManager.setEffectChain (&effectChain);
    slotManager.setProcessor (this);
    slotManager.setGraphicEQs (&effectChain.graphicEq2, &effectChain.graphicEq1);
    slotManager.setAmplifier (&effectChain.amplifier);
    slotManager.setModulationManager (&modulationManager);
}

void ZuEffectAudioProcessor::wireStateSerializer()
{
    auto& s = stateSerializer;
    s.setParameterTree (&parameters);
    s.setSlotManager (&slotManager);
    s.setParameterRandomizableStates (&parameterRandomizableStates);
    s.setRandomizableStates (&randomizableStates);
    s.setPitchShifter (&effectChain.pitchShifter);
    s.setGraphicEQs (&effectChain.graphicEq2, &effectChain.graphicEq1);
    s.setTestAudioPlayer (&effectChain.testPlayer);
    s.setAmplifier (&effectChain.amplifier);
    s.setModulationManager (&modulationManager);

    s.setStateLoadedCallback ([this] { updateHostDisplay(); });
    s.setUiScaleCallbacks ([this] { return uiScale; }, [this] (float v) { uiScale = v; });
    s.setSelectedTabCallbacks ([this] { return selectedTab; }, [this] (int v) { selectedTab = v; });
    s.setDirectoryCallbacks (
        [this] { return lastPresetDirectory; },
        [this] (const juce::String& folder)
        {
            lastPresetDirectory = folder;
            zu::SettingsManager::getInstance().setLastPresetDirectory (folder);
        },
        [this] { return lastThemeDirectory; },
        [this] (const juce::String& folder)
        {
            lastThemeDirectory = folder;
            zu::SettingsManager::getInstance().setLastThemeDirectory (folder);
        });
    s.setSettingsCallbacks (
        [this] { return parameterArtEnabled; }, [this] (bool v) { parameterArtEnabled = v; },
        [this] { return adaaEnabled; }, [this] (bool v) { setAdaaEnabled (v); },
        [this] { return oversamplingFactor; }, [this] (int v) { setOversamplingFactor (v); },
        [this] { return displaySignalLevels; }, [this] (bool v) { setDisplaySignalLevels (v); },
        [this] { return looperMode; }, [this] (int v) { setLooperMode (v); });
}

juce::AudioProcessorEditor* ZuEffectAudioProcessor::createEditor()
{
    return new ZuEffectAudioProcessorEditor (*this);
}

void ZuEffectAudioProcessor::editorClosing()
{
    // The editor is what completes learning and closes the tuner: without it the output would
    // stay muted, and actions it queued must not run after it is gone.
    cancelInputCalibration();
    tunerActive = false;
    chainEntryFade.cancelPendingAction();
    effectChain.toneEntryFade.cancelPendingAction();
}

bool ZuEffectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == out;
}

void ZuEffectAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    maximumBlockSize = std::max (maximumBlockSize, 1);
    currentSampleRate = sampleRate;
    maximumBlock = maximumBlockSize;
    blockDurationMs = maximumBlockSize / sampleRate * 1000.0;

    inputFeedBuffer.assign ((size_t) maximumBlockSize, 0.0f);
    sliceBuffer.setSize (2, maximumBlockSize);

    pitchDetector.prepare (sampleRate, tunerWindow);
    tunerRingPosition = 0;

    parameterRandomizableStates.setParameterStore (&parameters);
    slotManager.prepare (maximumBlockSize);

    effectChain.amplifier.setOversamplingFactor (oversamplingFactor);
    for (auto& stage : effectChain.amplifier.bandStages)
        stage.adaaEnabled = adaaEnabled;

    for (auto* id : { "geq1Bands", "geq2Bands" })
    {
        if (auto* value = parameters.getRawParameterValue (id))
            applyBandCount (id, value->load());
        parameters.addParameterListener (id, this);
    }

    effectChain.engine.store (nullptr);
    effectChain.bindParameters (&parameters);
    effectChain.prepare (sampleRate, maximumBlockSize);

    modulationManager.attach (&parameters);
    modulationManager.getEngine().prepare (sampleRate, maximumBlockSize);
    effectChain.engine.store (&modulationManager.getEngine());

    randomizationManager.setModulationManager (&modulationManager);

    raw.inputGain = parameters.getRawParameterValue ("inputGain");
    raw.outputGain = parameters.getRawParameterValue ("outputGain");
    raw.outputPan = parameters.getRawParameterValue ("outputPan");
    outputGainValue.attach (&parameters, "outputGain");
    outputPanValue.attach (&parameters, "outputPan");
    raw.invertRight = parameters.getRawParameterValue ("invertRight");
    raw.delayRightSamples = parameters.getRawParameterValue ("delayRightSamples");

    // The ramp length is given in single precision, as the smoothers have always used it.
    const auto rampSeconds = (double) 0.02f;
    outputGainSmoother.reset (sampleRate, rampSeconds);
    outputPanSmoother.reset (sampleRate, rampSeconds);
    const auto gainDb = raw.outputGain != nullptr ? raw.outputGain->load() : 0.0f;
    outputGainTarget = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb / 20.0f);
    outputPanTarget = raw.outputPan != nullptr ? raw.outputPan->load() : 0.0f;
    outputGainSmoother.setCurrentAndTargetValue (outputGainTarget.load());
    outputPanSmoother.setCurrentAndTargetValue (outputPanTarget.load());

    rightDelayCurrent = raw.delayRightSamples != nullptr ? (int) raw.delayRightSamples->load() : 0;
    rightDelayCrossfade = 0;

    effectChain.pitchShifter.onLatencyChanged = [this] { updateLatency(); };
    setLatencySamples (computeLatency());
}

void ZuEffectAudioProcessor::applyBandCount (const juce::String& parameterID, float value)
{
    static constexpr int bandCounts[] = { 10, 15, 31, 61, 121 };
    const auto index = juce::jlimit (0, 4, (int) std::lround (std::isfinite (value) ? value : 0.0f));
    if (parameterID == "geq1Bands")
        effectChain.graphicEq1.setNumBands (bandCounts[index]);
    else if (parameterID == "geq2Bands")
        effectChain.graphicEq2.setNumBands (bandCounts[index]);
}

void ZuEffectAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    applyBandCount (parameterID, newValue);
}

int ZuEffectAudioProcessor::computeLatency() const
{
    return effectChain.amplifier.getLatencySamples() + effectChain.pitchShifter.getLatencySamples();
}

void ZuEffectAudioProcessor::updateLatency()
{
    // Hosts must hear of a latency change on the message thread; the pitch shifter may report one
    // from the audio thread under automation.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        setLatencySamples (computeLatency());
    else
        triggerAsyncUpdate();
}

void ZuEffectAudioProcessor::handleAsyncUpdate()
{
    setLatencySamples (computeLatency());

    if (pendingHeaderRefresh.exchange (false))
        if (auto* editor = dynamic_cast<ZuEffectAudioProcessorEditor*> (getActiveEditor()))
            editor->refreshHeaderSettings();
}

void ZuEffectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numIn = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int ch = numIn; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (maximumBlock <= 0)
        return;

    // A host block longer than announced is processed in slices the prepared buffers can hold.
    for (int start = 0; start < numSamples; start += maximumBlock)
        processSlice (buffer, start, std::min (maximumBlock, numSamples - start));
}

void ZuEffectAudioProcessor::processSlice (juce::AudioBuffer<float>& whole, int startSample, int numSamples)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const int numIn = std::min ({ getTotalNumInputChannels(), whole.getNumChannels(), 2 });
    const int numOut = whole.getNumChannels();
    juce::AudioBuffer<float> buffer (whole.getArrayOfWritePointers(), numOut, startSample, numSamples);
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (inputCalibration.active.load())
    {
        const auto p = blockPeak (buffer, numIn, numSamples);
        auto current = inputCalibration.peak.load();
        while (p > current && ! inputCalibration.peak.compare_exchange_weak (current, p))
        {
        }
        inputCalibration.sampleCount += numSamples;
        if (inputCalibration.sampleCount >= (int64_t) (currentSampleRate * 3.0))
            inputCalibration.done = true;
    }

    if (raw.inputGain != nullptr)
        inputGainDb = raw.inputGain->load();
    updateMeter (inputLevel, blockPeak (buffer, numIn, numSamples));

    const auto inputGain = decibelsToGain (inputGainDb);
    for (int ch = 0; ch < numIn; ++ch)
        juce::FloatVectorOperations::multiply (channels[ch], inputGain, numSamples);
    updateMeter (gainedInputLevel, blockPeak (buffer, numIn, numSamples));

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
            {
                effectChain.setTempo (*bpm);
                modulationManager.setTempo (*bpm);
            }

    auto& engine = modulationManager.getEngine();
    if (numIn >= 1 && engine.needsInputAudio())
    {
        for (int i = 0; i < numSamples; ++i)
            inputFeedBuffer[(size_t) i] = numIn >= 2 ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
        engine.pushInputSamples (inputFeedBuffer.data(), numSamples);
    }

    if (tunerActive.load() && numIn >= 1)
        feedTuner (channels[0], numSamples);

    effectChain.injectTapBuffer (buffer, numIn, numSamples);
    effectChain.processSources (buffer, &parameters, numIn, numSamples);
    slotManager.processFade (buffer, numIn, numSamples);
    if (numIn >= 1)
        chainEntryFade.process (channels[0], numSamples, numIn >= 2 ? channels[1] : nullptr);

    for (int i = 0; i < numSamples; ++i)
        engine.tick();

    effectChain.processPreStage (buffer, numIn, numSamples);
    effectChain.processToneStage (buffer, numIn, numSamples);
    effectChain.processPostStage (buffer, numIn, numSamples);
    updateMeter (preOutputLevel, blockPeak (buffer, numIn, numSamples));

    if (raw.outputGain != nullptr)
        outputGainValue.baseValue = raw.outputGain->load();
    outputGainTarget = decibelsToGain (outputGainValue.getModulatedValue());
    if (raw.outputPan != nullptr)
        outputPanValue.baseValue = raw.outputPan->load();
    outputPanTarget = outputPanValue.getModulatedValue();

    processOutputStage (channels, numIn, numSamples);
    slotManager.applyFadeGain (buffer, numIn, numSamples);
    if (numIn >= 1)
        chainExitFade.process (channels[0], numSamples, numIn >= 2 ? channels[1] : nullptr);

    effectChain.processFinalStage (buffer, &parameters, numIn, numSamples);
    zu::dsp::EffectChain::scrubNonFinite (buffer, numIn, numSamples);
    for (int ch = 0; ch < numIn; ++ch)
        juce::FloatVectorOperations::clip (channels[ch], channels[ch], -hardClipLevel, hardClipLevel, numSamples);

    const auto finalPeak = blockPeak (buffer, numIn, numSamples);
    const auto oldOutput = outputLevel.load (std::memory_order_relaxed);
    const auto newOutput = finalPeak > oldOutput ? finalPeak : oldOutput * std::pow (0.95f, (float) numSamples / 64.0f);
    outputLevel.store (std::min (newOutput, 1.0f), std::memory_order_relaxed);

    writeScope (channels, numIn, numSamples);

    if (tunerActive.load() || inputCalibration.active.load())
        for (int ch = 0; ch < numOut; ++ch)
            buffer.clear (ch, 0, numSamples);

    publishProcessingTime (startTicks);
}

void ZuEffectAudioProcessor::processOutputStage (float* const* channels, int numIn, int numSamples) noexcept
{
    if (numIn >= 2)
    {
        auto* left = channels[0];
        auto* right = channels[1];
        for (int i = 0; i < numSamples; ++i)
        {
            outputGainSmoother.setTargetValue (outputGainTarget.load (std::memory_order_relaxed));
            const auto gain = outputGainSmoother.getNextValue();
            outputPanSmoother.setTargetValue (outputPanTarget.load (std::memory_order_relaxed));
            const auto pan = outputPanSmoother.getNextValue();
            left[i] *= (1.0f - std::max (pan, 0.0f)) * gain;
            right[i] *= (1.0f + std::min (pan, 0.0f)) * gain;
        }

        processRightDelay (right, numSamples);

        if (raw.invertRight != nullptr && raw.invertRight->load() > 0.5f)
            juce::FloatVectorOperations::negate (right, right, numSamples);
    }
    else if (numIn == 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            outputGainSmoother.setTargetValue (outputGainTarget.load (std::memory_order_relaxed));
            channels[0][i] *= outputGainSmoother.getNextValue();
        }
    }
}

void ZuEffectAudioProcessor::processRightDelay (float* right, int numSamples) noexcept
{
    const auto rawDelay = raw.delayRightSamples != nullptr ? raw.delayRightSamples->load() : 0.0f;
    const int d = juce::jlimit (0, rightDelayRingSize - 1, (int) std::lround (std::isfinite (rawDelay) ? rawDelay : 0.0f));
    if (d != rightDelayCurrent && rightDelayCrossfade == 0)
        rightDelayCrossfade = 64;

    auto* ring = rightDelayRing.getWritePointer (0);
    auto tap = [ring] (int w, int delay, float x) { return delay < 1 ? x : ring[(w - delay + rightDelayRingSize) % rightDelayRingSize]; };

    for (int i = 0; i < numSamples; ++i)
    {
        const int w = rightDelayWritePosition;
        const float x = right[i];
        ring[w] = x;

        float y;
        if (rightDelayCrossfade > 0)
        {
            const int k = rightDelayCrossfade;
            const auto a = (float) (64 - k) / 64.0f * juce::MathConstants<float>::halfPi;
            y = std::sin (a) * tap (w, d, x) + std::cos (a) * tap (w, rightDelayCurrent, x);
            rightDelayCrossfade = k - 1;
            if (k == 1)
                rightDelayCurrent = d;
        }
        else
        {
            y = tap (w, d, x);
        }

        right[i] = y;
        rightDelayWritePosition = (w + 1) % rightDelayRingSize;
    }
}

void ZuEffectAudioProcessor::feedTuner (const float* samples, int numSamples) noexcept
{
    auto* ring = tunerRing.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        ring[tunerRingPosition++] = samples[i];
        if (tunerRingPosition < tunerWindow)
            continue;

        tunerRingPosition = 0;
        pitchDetector.startDetection (ring, tunerWindow);
    }

    // The detection is spread over the blocks that fill the next window.
    if (pitchDetector.continueDetection (numSamples) && tryLock (tunerReadingLock))
    {
        tunerReading = noteAnalyzer.analyze (pitchDetector.detectedFrequency, pitchDetector.confidence);
        unlock (tunerReadingLock);
    }
}

void ZuEffectAudioProcessor::writeScope (float* const* channels, int numIn, int numSamples) noexcept
{
    int position = scopeWritePosition.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        const float left = numIn >= 1 ? channels[0][i] : 0.0f;
        const float right = numIn >= 2 ? channels[1][i] : left;
        scopeRing[0][(size_t) position].store (left, std::memory_order_relaxed);
        scopeRing[1][(size_t) position].store (right, std::memory_order_relaxed);
        position = (position + 1) % scopeRingSize;
    }
    scopeWritePosition.store (position, std::memory_order_release);
}

void ZuEffectAudioProcessor::publishProcessingTime (int64_t startTicks) noexcept
{
    const auto ms = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) * 1000.0;
    blockTimeSum = blockTimeSum - blockTimesMs[(size_t) blockTimeIndex] + ms;
    blockTimesMs[(size_t) blockTimeIndex] = ms;
    blockTimeIndex = (blockTimeIndex + 1) % (int) blockTimesMs.size();
    if (blockTimeIndex == 0)
        blockTimeRingFull = true;

    const auto average = blockTimeRingFull ? blockTimeSum / (double) blockTimesMs.size()
                                           : (blockTimeIndex > 0 ? blockTimeSum / blockTimeIndex : 0.0);

    if (! tryLock (cpuLoadStatsLock))
        return;
    cpuLoadStats.averageMs = average;
    if (blockDurationMs > 0.0)
        cpuLoadStats.averagePercent = (float) (average / blockDurationMs * 100.0);
    unlock (cpuLoadStatsLock);
}

ZuEffectAudioProcessor::CpuLoadStats ZuEffectAudioProcessor::getCpuLoadStats() const
{
    spinLock (cpuLoadStatsLock);
    const auto copy = cpuLoadStats;
    unlock (cpuLoadStatsLock);
    return copy;
}

zu::dsp::TunerReading ZuEffectAudioProcessor::getTunerReading() const
{
    spinLock (tunerReadingLock);
    const auto copy = tunerReading;
    unlock (tunerReadingLock);
    return copy;
}

void ZuEffectAudioProcessor::readScopeSamples (float* left, float* right, int count) const
{
    count = juce::jlimit (0, scopeRingSize, count);
    const int write = scopeWritePosition.load (std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) ((write + scopeRingSize + i - count) % scopeRingSize);
        left[i] = scopeRing[0][index].load (std::memory_order_relaxed);
        right[i] = scopeRing[1][index].load (std::memory_order_relaxed);
    }
}

void ZuEffectAudioProcessor::startInputCalibration()
{
    inputCalibration.peak = 0.0f;
    inputCalibration.done = false;
    inputCalibration.sampleCount = 0;
    inputCalibration.active = true;
}

void ZuEffectAudioProcessor::cancelInputCalibration()
{
    inputCalibration.active = false;
    inputCalibration.done = false;
}

float ZuEffectAudioProcessor::getInputCalibrationProgress() const
{
    const auto length = (int64_t) (currentSampleRate * 3.0);
    if (! inputCalibration.active.load() || length <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) inputCalibration.sampleCount / (float) length);
}

void ZuEffectAudioProcessor::applyInputCalibration()
{
    const auto p = inputCalibration.peak.load();
    inputCalibration.active = false;
    inputCalibration.done = false;
    if (! (p > 0.00001f))
        return;

    const auto peakDb = std::max (20.0f * std::log10 (p), -100.0f);
    const auto gainDb = juce::jlimit (-48.0f, 48.0f, inputCalibration.targetDb - peakDb);
    if (auto* parameter = parameters.getParameter ("inputGain"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (gainDb));
}

void ZuEffectAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    stateSerializer.saveState (destination);
}

void ZuEffectAudioProcessor::setStateInformation (const void* data, int size)
{
    stateSerializer.loadState (data, size);

    // Components are touched on the message thread only; a host thread posts the refresh.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    pendingHeaderRefresh = true;
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
        triggerAsyncUpdate();
}

void ZuEffectAudioProcessor::getPresetData (juce::MemoryBlock& destination)
{
    stateSerializer.savePreset (destination);
}

void ZuEffectAudioProcessor::loadPresetData (const void* data, int size)
{
    stateSerializer.loadPreset (data, size);
}

void ZuEffectAudioProcessor::setDisplaySignalLevels (bool display)
{
    displaySignalLevels = display;
    auto& settings = zu::SettingsManager::getInstance();
    if (settings.storeDisplaySignalLevels (display))
        settings.notifySettingsChanged();
}

void ZuEffectAudioProcessor::setLooperMode (int mode)
{
    looperMode = juce::jlimit (0, 1, mode);
    auto& settings = zu::SettingsManager::getInstance();
    if (settings.storeLooperMode (looperMode))
    {
        settings.notifyLooperModeChanged (looperMode);
        settings.notifySettingsChanged();
    }
}

void ZuEffectAudioProcessor::setOversamplingFactor (int index)
{
    oversamplingFactor = juce::jlimit (0, 4, index);
    effectChain.amplifier.setOversamplingFactor (oversamplingFactor);
    updateLatency();
}

void ZuEffectAudioProcessor::setAdaaEnabled (bool enabled)
{
    adaaEnabled = enabled;
    for (auto& stage : effectChain.amplifier.bandStages)
        stage.adaaEnabled = enabled;
}

void ZuEffectAudioProcessor::runWithTransitionFade (std::function<void()> action)
{
    chainEntryFade.start (std::move (action));
    chainExitFade.start ({});
}

void ZuEffectAudioProcessor::runWithChainTransition (std::function<void()> action)
{
    effectChain.startTransition (std::move (action));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZuEffectAudioProcessor();
}
