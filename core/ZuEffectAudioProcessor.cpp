/*
 * Joins the parameters, effect chain, modulation, slots, state serialiser and settings to one
 * another and to the host, and runs the audio through them. The constructor does the wiring that
 * needs no sample rate; prepareToPlay sizes the buffers, prepares the parts and then publishes the
 * modulation engine through an atomic pointer. Each host block enters processBlock, which
 * registers with audioActivity and passes slices of at most maximumBlock samples to processSlice,
 * where the order of the steps is fixed. Values shared between threads sit in atomics or guarded
 * strings, and latency reports or header refreshes asked for off the message thread go through the
 * async updater.
 */
#include "core/ZuEffectAudioProcessor.h"
#include "core/EditorNotifications.h"
#include "core/ParameterIds.h"
#include "core/ParameterLayout.h"
#include "core/SettingsManager.h"
#include "dsp/DynamicsMath.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "gui/widgets/RandomizationManager.h"

namespace
{
// The two graphic EQs' band-count parameters, which the processor listens to.
const std::array<juce::String, 2>& processorGraphicBandIds()
{
    // Built on the first call and kept, so a comparison in a parameter callback does not join
    // strings again. Positions matter: applyBandCount takes entry 0 for graphicEq1 and entry 1 for
    // graphicEq2.
    static const std::array<juce::String, 2> ids { juce::String (zu::ids::prefix::graphicEq1) + zu::ids::graphicEq::bands,
                                                   juce::String (zu::ids::prefix::graphicEq2) + zu::ids::graphicEq::bands };
    return ids;
}
} // namespace

// The initialisers depend on the declaration order in the header: randomizableStates must exist
// before the registry built from it, and the registry before the reference bound to it.
ZuEffectAudioProcessor::ZuEffectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    ,
    // Without the undo manager: the store would record every change it writes to its tree,
    // host automation included, into one transaction that grows without bound.
    parameters (*this, nullptr, "Parameters", createParameterLayout())
    , randomizationRegistry (std::make_unique<zu::RandomizationManager> (randomizableStates))
    , randomizationManager (*randomizationRegistry)
{
    orderParameterTreeByLayout();
    wireSlotManager();
    wireStateSerializer();

    // These values go straight into the fields. setDisplaySignalLevels and setLooperMode would
    // store them back into the settings they were just read from.
    auto& settings = zu::SettingsManager::getInstance();
    lastPresetDirectory.set (settings.getLastPresetDirectory());
    lastThemeDirectory.set (settings.getLastThemeDirectory());
    displaySignalLevels = settings.getDisplaySignalLevels();
    looperMode = settings.getLooperMode();

    chainEntryFade.silentCallback = [this]
    { effectChain.resetFilters(); };
    // The amplifier's and cabinet's panel fades also wait while their effect is off, as long as audio runs.
    for (auto* fade : { &chainEntryFade, &chainExitFade, &effectChain.toneEntryFade, &effectChain.toneExitFade, &effectChain.amplifier.transitionFade, &effectChain.cabinet.transitionFade })
        fade->setAudioActivity (&audioActivity);
    slotManager.setAudioActivity (&audioActivity);

    // A global randomise or reset changes these beside the parameters; its undo step restores them.
    for (auto* eq : { &effectChain.graphicEq1, &effectChain.graphicEq2 })
        undoRecorder.addStateSource ({ [eq]
                                       { return eq->getSeedsString(); },
                                       [eq] (const juce::String& text)
                                       { eq->setSeedsFromString (text); } });
    // The lambdas hold a reference into effectChain, as the ones above hold pointers. That works
    // because undoRecorder is declared last in the header and is therefore destroyed before the
    // chain.
    auto& curve = effectChain.amplifier.waveshaperCurve;
    undoRecorder.addStateSource ({ [&curve]
                                   { return curve.saveToString(); },
                                   [&curve] (const juce::String& text)
                                   { curve.loadFromString (text); } });
    randomizationManager.setUndoRecorder (&undoRecorder);
}

// The body runs while all members still exist, which is when the links between them have to be
// cut. undoRecorder is the first member to be destroyed and the randomisation registry outlives
// it, so the registry must drop its pointer here.
ZuEffectAudioProcessor::~ZuEffectAudioProcessor()
{
    randomizationManager.setUndoRecorder (nullptr);
    randomizationManager.clearWeakReferenceList();
    randomizationManager.releaseCustomTargets();
    parameters.removeParameterListener (processorGraphicBandIds()[0], this);
    parameters.removeParameterListener (processorGraphicBandIds()[1], this);
    // This callback captures the processor and can queue an async update through updateLatency, so
    // it is cleared before the pending update is cancelled.
    effectChain.pitchShifter.onLatencyChanged = nullptr;
    effectChain.engine.store (nullptr);
    // Comes last, so that an update queued by one of the steps above is cancelled too;
    // handleAsyncUpdate must not run once this class's members are gone.
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout ZuEffectAudioProcessor::createParameterLayout()
{
    return zu::createParameterLayout();
}

// JUCE's store creates its "PARAM" children sorted by ID; the saved state lists them in host order.
void ZuEffectAudioProcessor::orderParameterTreeByLayout()
{
    // Each child found is moved to the next free position. With host order C, A, B and a tree
    // sorted A, B, C, moving C to 0 already gives C, A, B, and the later moves change nothing. The
    // position advances only when a child is found, so a parameter without one leaves no gap. The
    // null argument keeps the moves out of any undo history.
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

    // In the order they appear in a document.
    s.setSections ({ zu::core::makeGraphicEqSeedsSection (&effectChain.graphicEq2, &effectChain.graphicEq1),
                     zu::core::makeTestPlayerSection (&effectChain.testPlayer),
                     zu::core::makeWaveshaperCurveSection (&effectChain.amplifier),
                     s.makeComparisonSlotsSection(),
                     zu::core::makeModulationSection (&modulationManager),
                     s.makeEditorSettingsSection() });
    // The slot manager gets the address of the serialiser's own list, so both work from the same
    // sections.
    slotManager.setStateSections (&s.getSections());

    s.setStateLoadedCallback ([this]
                              { updateHostDisplay(); });
    s.setUiScaleCallbacks ([this]
                           { return uiScale.load(); },
                           [this] (float v)
                           { uiScale = v; });
    s.setSelectedTabCallbacks ([this]
                               { return selectedTab.load(); },
                               [this] (int v)
                               { selectedTab = v; });
    s.setDirectoryCallbacks (
        [this]
        { return lastPresetDirectory.get(); },
        [this] (const juce::String& folder)
        {
            // Checked before both writes, so a refused path leaves the field and the settings as
            // they were instead of letting them drift apart.
            if (! zu::SettingsManager::isStorableFolderPath (folder))
                return;
            lastPresetDirectory.set (folder);
            zu::SettingsManager::getInstance().setLastPresetDirectory (folder);
        },
        [this]
        { return lastThemeDirectory.get(); },
        [this] (const juce::String& folder)
        {
            if (! zu::SettingsManager::isStorableFolderPath (folder))
                return;
            lastThemeDirectory.set (folder);
            zu::SettingsManager::getInstance().setLastThemeDirectory (folder);
        });
    // Four of the setters go through the public methods, so a value set by the serialiser also
    // reaches the amplifier's stages, the reported latency or the settings. The parameter art flag
    // has no such follower and is stored directly.
    s.setSettingsCallbacks ({
        .getParameterArt = [this]
        { return parameterArtEnabled.load(); },
        .setParameterArt = [this] (bool v)
        { parameterArtEnabled = v; },
        .getAdaa = [this]
        { return adaaEnabled.load(); },
        .setAdaa = [this] (bool v)
        { setAdaaEnabled (v); },
        .getOversampling = [this]
        { return oversamplingFactor.load(); },
        .setOversampling = [this] (int v)
        { setOversamplingFactor (v); },
        .getDisplayLevels = [this]
        { return displaySignalLevels.load(); },
        .setDisplayLevels = [this] (bool v)
        { setDisplaySignalLevels (v); },
        .getLooperMode = [this]
        { return looperMode.load(); },
        .setLooperMode = [this] (int v)
        { setLooperMode (v); },
    });
}

juce::AudioProcessorEditor* ZuEffectAudioProcessor::createEditor()
{
    // The caller owns the returned editor, as JUCE's interface prescribes.
    return new ZuEffectAudioProcessorEditor (*this);
}

void ZuEffectAudioProcessor::editorClosing()
{
    // The editor is what completes learning and closes the tuner: without it the output would
    // stay muted, and actions it queued must not run after it is gone.
    cancelInputCalibration();
    tunerActive = false;
    // These two fades may hold an action. chainExitFade needs no such call, because
    // runWithTransitionFade starts it with an empty one.
    chainEntryFade.cancelPendingAction();
    effectChain.toneEntryFade.cancelPendingAction();
}

bool ZuEffectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Input and output must match, mono or stereo. The stages work in place on the input channels
    // and processBlock clears the others, so a mono input with a stereo output would have a silent
    // right side.
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == out;
}

void ZuEffectAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // processBlock uses this value as its loop step and gives up when it is 0. A host announcing 0
    // gets 1 instead, and a block of 64 samples then runs as 64 slices.
    maximumBlockSize = std::max (maximumBlockSize, 1);
    currentSampleRate = sampleRate;
    maximumBlock = maximumBlockSize;
    // Prepared, the audio is about to run: the clock that tells a stopped host starts here.
    audioActivity.noteBlock();
    // feedModulationInput writes one value per sample of a slice, so the length must match
    // maximumBlock.
    inputFeedBuffer.assign ((size_t) maximumBlockSize, 0.0f);
    prepareReadings (sampleRate, maximumBlockSize);

    slotManager.prepare (maximumBlockSize);

    // The oversampling and ADAA settings can change before the first preparation, so the stored
    // values are handed over again here, ahead of the chain's prepare and the latency sum at the
    // end.
    effectChain.amplifier.setOversamplingFactor (oversamplingFactor);
    for (auto& stage : effectChain.amplifier.bandStages)
        stage.adaaEnabled = adaaEnabled.load();

    // A listener hears only of later changes, so the current value is applied first. JUCE's
    // listener list ignores a listener it already holds, so preparing again does not double the
    // calls.
    for (const auto& id : processorGraphicBandIds())
    {
        if (auto* value = parameters.getRawParameterValue (id))
            applyBandCount (id, value->load());
        parameters.addParameterListener (id, this);
    }

    // The chain's engine pointer stays null while the chain and the engine are being prepared. It
    // is set again only after the engine's own prepare, so nobody reading it meets a half-prepared
    // engine.
    effectChain.engine.store (nullptr);
    effectChain.bindParameters (&parameters);
    effectChain.prepare (sampleRate, maximumBlockSize);

    modulationManager.attach (&parameters);
    modulationManager.getEngine().prepare (sampleRate, maximumBlockSize);
    effectChain.engine.store (&modulationManager.getEngine());

    randomizationManager.setModulationManager (&modulationManager);

    rawInputGain = parameters.getRawParameterValue (zu::ids::global::inputGain);
    outputStage.prepare (parameters, sampleRate);

    // Later changes in the shifter's delay reach the host through updateLatency. The present total
    // is reported directly below, once amplifier and shifter are both prepared.
    effectChain.pitchShifter.onLatencyChanged = [this]
    { updateLatency(); };
    setLatencySamples (computeLatency());
}

// A host that renders offline waits for each block: what would wait for the message thread is done
// on the host's thread instead.
void ZuEffectAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The base class stores the flag that applyBandCount later reads through isNonRealtime.
    AudioProcessor::setNonRealtime (isNonRealtime);
    effectChain.pitchShifter.setRendersOffline (isNonRealtime);
}

void ZuEffectAudioProcessor::applyBandCount (const juce::String& parameterID, float value)
{
    const auto& bandCounts = zu::dsp::graphicBandCounts;
    // Turns the parameter's value into a table index by rounding, then clamping: -0.7 rounds to -1
    // and becomes 0, and 99 becomes the last entry. NaN and both infinities count as 0, since
    // lround has no defined result for them.
    const auto index = (size_t) juce::jlimit (0, (int) bandCounts.size() - 1, (int) std::lround (std::isfinite (value) ? value : 0.0f));
    // Offline the host waits for each block, so the new band set is made on its thread at once.
    const auto now = isNonRealtime();
    // An ID that matches neither EQ changes nothing.
    if (parameterID == processorGraphicBandIds()[0])
        effectChain.graphicEq1.setNumBands (bandCounts[index], now);
    else if (parameterID == processorGraphicBandIds()[1])
        effectChain.graphicEq2.setNumBands (bandCounts[index], now);
}

void ZuEffectAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // JUCE calls this on whichever thread changed the parameter, which under automation can be the
    // audio thread. That is why applyBandCount asks for the immediate change only when rendering
    // offline.
    applyBandCount (parameterID, newValue);
}

int ZuEffectAudioProcessor::computeLatency() const
{
    // The host compensates for exactly this sum, so another stage that delays the signal must be
    // added here.
    return effectChain.amplifier.getLatencySamples() + effectChain.pitchShifter.getLatencySamples();
}

void ZuEffectAudioProcessor::updateLatency()
{
    // Hosts must hear of a latency change on the message thread; the pitch shifter may report one
    // from the audio thread under automation.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager the caller counts as another thread. The queued path carries no
    // number: handleAsyncUpdate computes the sum afresh, so several requests before one update end
    // in the newest value.
    if (mm != nullptr && mm->isThisTheMessageThread())
        setLatencySamples (computeLatency());
    else
        triggerAsyncUpdate();
}

void ZuEffectAudioProcessor::handleAsyncUpdate()
{
    // Recomputed on every call, even when only a header refresh was asked for; JUCE tells the host
    // only if the number differs from the last one.
    setLatencySamples (computeLatency());

    // Reading and clearing in one step means a request arriving just afterwards sets the flag
    // again and is not lost. With no editor open the cast gives null and the refresh is skipped.
    if (pendingHeaderRefresh.exchange (false))
        if (auto* editor = dynamic_cast<zu::core::EditorNotifications*> (getActiveEditor()))
            editor->refreshHeaderSettings();
}

void ZuEffectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // A buffer may hold fewer channels than the bus declares, hence the minimum. JUCE does not
    // promise that output channels without an input are empty, so the loop below clears them.
    const int numIn = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int ch = numIn; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // Before the first preparation the step of the slice loop would be 0 and the loop would never
    // end.
    if (maximumBlock <= 0)
        return;

    // The message thread may be doing the audio's work itself, having seen no block for a while:
    // this block then stays silent and leaves the effects alone (the audio comes back silent anyway).
    const zu::dsp::AudioActivity::Block block (audioActivity);
    if (! block.entered())
    {
        buffer.clear();
        return;
    }

    // The length in milliseconds: 480 samples at 48000 Hz give 10.
    if (currentSampleRate > 0.0)
        audioActivity.noteBlockLength (1000.0 * numSamples / currentSampleRate);

    // A host block longer than announced is processed in slices the prepared buffers can hold.
    for (int start = 0; start < numSamples; start += maximumBlock)
        processSlice (buffer, start, std::min (maximumBlock, numSamples - start));
}

// Runs one slice through the whole chain; with maximumBlock at 512, a block of 1100 samples
// arrives as 512, 512 and 76. The order is part of the result: the raw input is measured before
// the gain, modulation and tuner take their samples before the sources step, modulation advances
// before the stages, and the muting follows the meters and the scope.
void ZuEffectAudioProcessor::processSlice (juce::AudioBuffer<float>& whole, int startSample, int numSamples)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    // Two channels at most are processed, since the fades take a left and an optional right
    // pointer. numOut keeps the full count for the muting at the end.
    const int numIn = std::min ({ getTotalNumInputChannels(), whole.getNumChannels(), 2 });
    const int numOut = whole.getNumChannels();
    // Refers to the host's memory from startSample on and copies no samples, so each step can
    // index from 0 and its changes land directly in the host's buffer.
    juce::AudioBuffer<float> buffer (whole.getArrayOfWritePointers(), numOut, startSample, numSamples);

    measureInput (buffer, numIn, numSamples);
    applyInputGain (buffer, numIn, numSamples);
    passHostTempo();
    feedModulationInput (buffer, numIn, numSamples);
    feedTuner (buffer, numIn, numSamples);
    processSources (buffer, numIn, numSamples);
    slotManager.processFade (buffer, numIn, numSamples);
    processFade (chainEntryFade, buffer, numIn, numSamples);
    tickModulation (numSamples);
    processStages (buffer, numIn, numSamples);
    updateMeter (preOutputLevel, buffer, numIn, numSamples);
    outputStage.updateTargets();
    outputStage.process (buffer, numIn, numSamples);
    slotManager.applyFadeGain (buffer, numIn, numSamples);
    processFade (chainExitFade, buffer, numIn, numSamples);
    effectChain.processFinalStage (buffer, &parameters, numIn, numSamples);
    // Placed ahead of the clip, the output meter and the scope, so that all three work on the
    // scrubbed samples.
    zu::dsp::EffectChain::scrubNonFinite (buffer, numIn, numSamples);
    zu::core::OutputStage::clip (buffer, numIn, numSamples);
    updateOutputMeter (buffer, numIn, numSamples);
    writeScope (buffer, numIn, numSamples);
    muteWhileListening (buffer, numOut, numSamples);
    publishProcessingTime (startTicks);
    slotManager.noteBlockEnd();
    audioActivity.noteBlock();
}

// The raw input's peak feeds both the learning and the input meter.
void ZuEffectAudioProcessor::measureInput (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    // Must stay ahead of applyInputGain. Learning ends by writing the input gain parameter, so
    // measuring after the gain would mix the old setting into the new one.
    const auto peak = blockPeak (buffer, numIn, numSamples);
    inputCalibration.measure (peak, numSamples, currentSampleRate);
    updateMeter (inputLevel, peak);
}

void ZuEffectAudioProcessor::applyInputGain (juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    // The pointer is null until prepareToPlay has looked it up; until then the last known value
    // counts, at first 0 dB, which leaves the level unchanged. The parameter is read once, so one
    // gain holds for the whole slice.
    if (rawInputGain != nullptr)
        inputGainDb = rawInputGain->load();
    const auto gain = zu::dsp::dynamics::decibelsToGainOrZero (inputGainDb);
    for (int ch = 0; ch < numIn; ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, numSamples);
    updateMeter (gainedInputLevel, buffer, numIn, numSamples);
}

void ZuEffectAudioProcessor::passHostTempo()
{
    // The play head, its position and its tempo can each be missing. Neither receiver is called
    // then, so both keep the last tempo they were given.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
            {
                effectChain.setTempo (*bpm);
                modulationManager.setTempo (*bpm);
            }
}

void ZuEffectAudioProcessor::feedModulationInput (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples)
{
    auto& engine = modulationManager.getEngine();
    if (numIn < 1 || ! engine.needsInputAudio())
        return;

    // Two channels are averaged, so 0.8 and 0.4 feed 0.6 and the sum cannot exceed the louder
    // side; a mono input is copied as it is.
    const auto* left = buffer.getReadPointer (0);
    const auto* right = numIn >= 2 ? buffer.getReadPointer (1) : nullptr;
    for (int i = 0; i < numSamples; ++i)
        inputFeedBuffer[(size_t) i] = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
    engine.pushInputSamples (inputFeedBuffer.data(), numSamples);
}

void ZuEffectAudioProcessor::processSources (juce::AudioBuffer<float>& buffer, int numIn, int numSamples)
{
    // Modulation and tuner have already taken their samples, so what these two calls write into
    // the buffer does not reach them in this slice.
    effectChain.injectTapBuffer (buffer, numIn, numSamples);
    effectChain.processSources (buffer, &parameters, numIn, numSamples);
}

void ZuEffectAudioProcessor::processFade (zu::dsp::TransitionFade& fade, juce::AudioBuffer<float>& buffer, int numIn, int numSamples)
{
    // A mono slice passes null for the right side. With no input channel the fade is not called
    // and does not move on.
    if (numIn >= 1)
        fade.process (buffer.getWritePointer (0), numSamples, numIn >= 2 ? buffer.getWritePointer (1) : nullptr);
}

// The block's samples all before the stages, so the effects see the block's last modulation.
void ZuEffectAudioProcessor::tickModulation (int numSamples)
{
    // feedModulationInput has already pushed this slice's input, so the engine has it when it
    // advances.
    modulationManager.getEngine().advance (numSamples);
}

void ZuEffectAudioProcessor::processStages (juce::AudioBuffer<float>& buffer, int numIn, int numSamples)
{
    // All three work in place, each on what the one before left. chainEntryFade has run before
    // them and chainExitFade follows the output stage, so the pair encloses them.
    effectChain.processPreStage (buffer, numIn, numSamples);
    effectChain.processToneStage (buffer, numIn, numSamples);
    effectChain.processPostStage (buffer, numIn, numSamples);
}

// The tuner and input-level learning silence the host; meters and scope still saw the block.
void ZuEffectAudioProcessor::muteWhileListening (juce::AudioBuffer<float>& buffer, int numOut, int numSamples) noexcept
{
    // Clears every output channel, not just the two that were processed.
    if (tunerActive.load() || inputCalibration.active.load())
        for (int ch = 0; ch < numOut; ++ch)
            buffer.clear (ch, 0, numSamples);
}

void ZuEffectAudioProcessor::startInputCalibration()
{
    inputCalibration.start();
    // Read only by endInputCalibrationWithoutAudio, which goes by elapsed time instead of counted
    // samples.
    calibrationStartMs = juce::Time::getMillisecondCounter();
}

// Learning counts the samples the audio thread measures; with no audio running it would never end.
void ZuEffectAudioProcessor::endInputCalibrationWithoutAudio()
{
    // The elapsed time below is an unsigned difference, so it stays right when the 32-bit
    // millisecond counter wraps: started at 4294967000 and read at 704, it gives 1000.
    const auto learningMs = (juce::uint32) (zu::core::InputCalibration::learningSeconds * 1000.0);
    if (! inputCalibration.active.load() || inputCalibration.done.load()
        || juce::Time::getMillisecondCounter() - calibrationStartMs < learningMs)
        return;
    // A block still inside counts the samples itself and ends learning when they are enough.
    if (const zu::dsp::AudioActivity::StoppedAudio stopped (&audioActivity); stopped)
        inputCalibration.done.store (true);
}

void ZuEffectAudioProcessor::connectModulationControls()
{
    // An editor can open before the host has prepared the processor. An existing attachment from
    // prepareToPlay is left alone.
    if (! modulationManager.isAttached())
        modulationManager.attach (&parameters);
    randomizationManager.setModulationManager (&modulationManager);
}

void ZuEffectAudioProcessor::cancelInputCalibration()
{
    inputCalibration.cancel();
}

float ZuEffectAudioProcessor::getInputCalibrationProgress() const
{
    // Learning counts samples, so its progress depends on the sample rate.
    return inputCalibration.getProgress (currentSampleRate);
}

void ZuEffectAudioProcessor::applyInputCalibration()
{
    // An empty result leaves the gain parameter as it is. The value is in decibels, while
    // setValueNotifyingHost expects 0 to 1, hence the conversion.
    if (const auto gainDb = inputCalibration.finish())
        if (auto* parameter = parameters.getParameter (zu::ids::global::inputGain))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (*gainDb));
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
    // Set before either branch, because handleAsyncUpdate tests it: an update triggered first
    // could run, find it false and skip the refresh.
    pendingHeaderRefresh = true;
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        // The direct call does everything a queued update would, so one still waiting is dropped
        // instead of running a second time.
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
    // Unlike setStateInformation, this asks for no header refresh.
    stateSerializer.loadPreset (data, size);
}

void ZuEffectAudioProcessor::setDisplaySignalLevels (bool display)
{
    // The field changes whatever the settings answer; the notice goes out only when storing
    // returns true.
    displaySignalLevels = display;
    auto& settings = zu::SettingsManager::getInstance();
    if (settings.storeDisplaySignalLevels (display))
        settings.notifySettingsChanged();
}

void ZuEffectAudioProcessor::setLooperMode (int mode)
{
    // Values outside the range go to the nearer end, so 7 becomes 1 and -3 becomes 0. The field,
    // the settings and the notice all get the clamped value.
    const auto clamped = juce::jlimit (0, 1, mode);
    looperMode = clamped;
    auto& settings = zu::SettingsManager::getInstance();
    if (settings.storeLooperMode (clamped))
    {
        settings.notifyLooperModeChanged (clamped);
        settings.notifySettingsChanged();
    }
}

void ZuEffectAudioProcessor::setOversamplingFactor (int index)
{
    // Holds an index from 0 to 4, despite the field's name; 9 becomes 4. The amplifier must have
    // it before updateLatency, which asks the amplifier for its delay.
    const auto clamped = juce::jlimit (0, 4, index);
    oversamplingFactor = clamped;
    effectChain.amplifier.setOversamplingFactor (clamped);
    updateLatency();
}

void ZuEffectAudioProcessor::setAdaaEnabled (bool enabled)
{
    // Kept beside the stages' own flags so that prepareToPlay can set them again.
    adaaEnabled = enabled;
    for (auto& stage : effectChain.amplifier.bandStages)
        stage.adaaEnabled = enabled;
}

void ZuEffectAudioProcessor::runWithTransitionFade (std::function<void()> action)
{
    // Only the entry fade carries the action; the exit fade runs alongside it with none, so the
    // action is not run twice.
    chainEntryFade.start (std::move (action));
    chainExitFade.start ({});
}

void ZuEffectAudioProcessor::runWithChainTransition (std::function<void()> action)
{
    effectChain.startTransition (std::move (action));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this function by name to create the processor, and take
    // ownership of it.
    return new ZuEffectAudioProcessor();
}
