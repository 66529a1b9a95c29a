#include "core/SlotManager.h"

#include "core/EffectChain.h"
#include "core/ParameterIds.h"
#include "modulation/zuModulationManager.h"

#include <thread>

namespace zu::core
{
namespace
{
    constexpr const char* slotParameterIDs[] = { zu::ids::slots::select[0], zu::ids::slots::select[1], zu::ids::slots::select[2], zu::ids::slots::select[3], zu::ids::slots::select[4], zu::ids::slots::select[5], zu::ids::slots::snapshotPrev, zu::ids::slots::snapshotNext };
    constexpr size_t prevParameter = 6, nextParameter = 7;

    std::unique_ptr<juce::XmlElement> copyOf (const juce::XmlElement* xml)
    {
        return xml != nullptr ? std::make_unique<juce::XmlElement> (*xml) : nullptr;
    }

    // Single precision on purpose: the fade's gains are defined by this exact arithmetic.
    float quarterCosine (int n) noexcept { return std::cos ((float) n * 0.00390625f * 1.5707964f); }
    float quarterSine (int n) noexcept { return std::sin ((float) n * 0.00390625f * 1.5707964f); }
} // namespace

SlotSnapshotSet::SlotSnapshotSet (const SlotSnapshotSet& other)
    : snapshots (other.snapshots), currentSlot (other.currentSlot)
{
    for (size_t i = 0; i < modulation.size(); ++i)
        modulation[i] = copyOf (other.modulation[i].get());
}

SlotSnapshotSet& SlotSnapshotSet::operator= (const SlotSnapshotSet& other)
{
    if (this != &other)
    {
        SlotSnapshotSet copy (other);
        *this = std::move (copy);
    }
    return *this;
}

template <typename Action>
void SlotManager::forEachSlotSection (Action&& action) const
{
    if (sections != nullptr)
        for (const auto& section : *sections)
            if (section.belongsTo (StateSection::inSlots))
                action (section);
}

SlotManager::~SlotManager()
{
    detachFromParameters();
    for (const auto& kept : slotKeptParameters)
        kept.parameter->removeListener (this);
    cancelPendingUpdate();
}

void SlotManager::detachFromParameters()
{
    for (auto*& parameter : slotParameters)
    {
        if (parameter != nullptr)
            parameter->removeListener (this);
        parameter = nullptr;
    }
}

void SlotManager::attachToParameters (juce::AudioProcessorValueTreeState* store)
{
    detachFromParameters();
    parameters = store;
    if (parameters == nullptr)
        return;

    // Kept as pointers: the listener may run on the audio thread, where looking IDs up would allocate.
    for (size_t i = 0; i < slotParameters.size(); ++i)
        if ((slotParameters[i] = parameters->getParameter (slotParameterIDs[i])) != nullptr)
            slotParameters[i]->addListener (this);
}

void SlotManager::setProcessor (juce::AudioProcessor* p)
{
    for (const auto& kept : slotKeptParameters)
        kept.parameter->removeListener (this);
    processor = p;
    slotKeptParameters.clear();
    keptIndexOf.clear();
    defaultValues.clear();
    if (processor == nullptr)
        return;
    const auto& all = processor->getParameters();
    keptIndexOf.assign ((size_t) all.size(), -1);
    for (auto* parameter : all)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! isExcludedFromSlots (ranged->getParameterID()))
            {
                if (juce::isPositiveAndBelow (ranged->getParameterIndex(), (int) keptIndexOf.size()))
                    keptIndexOf[(size_t) ranged->getParameterIndex()] = (int) slotKeptParameters.size();
                slotKeptParameters.push_back ({ ranged, ranged->getParameterID() });
                defaultValues.push_back (ranged->getDefaultValue());
            }

    const auto count = slotKeptParameters.size();
    keptValues = std::make_unique<KeptValue[]> (count);
    toAnnounce = std::make_unique<std::atomic<bool>[]> (count);
    capturedValues.assign (count, 0.0f);
    recallValues.assign (count, 0.0f);
    for (size_t k = 0; k < count; ++k)
    {
        keptValues[k].lastSeen.store (slotKeptParameters[k].parameter->getValue());
        slotKeptParameters[k].parameter->addListener (this);
    }
}

bool SlotManager::isExcludedFromSlots (const juce::String& parameterID)
{
    for (auto* prefix : { "looper", "limiter", "selectSlot", "snapshotSlot" })
        if (parameterID.startsWith (prefix))
            return true;
    return parameterID == zu::ids::advancedLooper::tiedBuffers;
}

juce::String SlotManager::getSelectParameterID (int index)
{
    return isValidIndex (index) ? juce::String (slotParameterIDs[index]) : juce::String();
}

void SlotManager::prepare (int maximumBlockSize)
{
    if ((int) fadeGains.size() < maximumBlockSize)
        fadeGains.resize ((size_t) maximumBlockSize, 1.0f);
}

std::vector<juce::Identifier> SlotManager::getSnapshotKeys() const
{
    std::vector<juce::Identifier> keys;
    for (const auto& kept : slotKeptParameters)
        keys.push_back (kept.id);
    forEachSlotSection ([&keys] (const StateSection& section)
                        { keys.insert (keys.end(), section.slotKeys.begin(), section.slotKeys.end()); });
    return keys;
}

void SlotManager::storeSlot (int index)
{
    if (! isValidIndex (index) || processor == nullptr)
        return;

    std::vector<float> values;
    values.reserve (slotKeptParameters.size());
    for (const auto& kept : slotKeptParameters)
        values.push_back (kept.parameter->getValue());
    storeValues (index, values);
}

void SlotManager::storeValues (int index, const std::vector<float>& values)
{
    if (! isValidIndex (index) || processor == nullptr || values.size() != slotKeptParameters.size())
        return;

    juce::ValueTree snapshot ("SlotState");
    for (size_t k = 0; k < values.size(); ++k)
        snapshot.setProperty (slotKeptParameters[k].id, (double) values[k], nullptr);
    auto modulation = modulationManager != nullptr ? modulationManager->createXml() : nullptr;

    const juce::ScopedLock sl (storeLock);
    forEachSlotSection ([&snapshot] (const StateSection& section)
                        {
                            if (section.storeInSlot)
                                section.storeInSlot (snapshot); });

    slots[(size_t) index] = snapshot;
    slotValues[(size_t) index] = values;
    if (modulationManager != nullptr)
        slotModulation[(size_t) index] = std::move (modulation);
}

// Snapshots can come from a stored state: a number that is not finite counts as absent (NaN).
std::vector<float> SlotManager::imageOf (const juce::ValueTree& snapshot) const
{
    std::vector<float> values;
    if (! snapshot.isValid())
        return values;
    values.reserve (slotKeptParameters.size());
    for (const auto& kept : slotKeptParameters)
    {
        const auto* stored = snapshot.getPropertyPointer (kept.id);
        const auto value = stored != nullptr ? (float) *stored : std::numeric_limits<float>::quiet_NaN();
        values.push_back (std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : std::numeric_limits<float>::quiet_NaN());
    }
    return values;
}

void SlotManager::recallSlot (int index)
{
    recall (index, ParameterRecall::all);
}

bool SlotManager::recall (int index, ParameterRecall parameterRecall)
{
    if (! isValidIndex (index) || processor == nullptr)
        return false;

    // Snapshots are never changed in place, so the copied reference stays valid and unchanged
    // after the lock, whatever another thread stores meanwhile.
    juce::ValueTree snapshot;
    std::vector<float> values;
    std::unique_ptr<juce::XmlElement> modulation;
    {
        const juce::ScopedLock sl (storeLock);
        snapshot = slots[(size_t) index];
        if (! snapshot.isValid())
            return false;
        values = slotValues[(size_t) index];
        modulation = copyOf (slotModulation[(size_t) index].get());

        forEachSlotSection ([&snapshot] (const StateSection& section)
                            {
                                if (section.recallFromSlot)
                                    section.recallFromSlot (snapshot); });
    }

    // On the message thread each change reaches the editor's attachments at once, under that
    // parameter's listener lock, and a linked control (a tempo-synced pair) then sets its partner
    // under the partner's lock: the one place where two parameter locks nest, in either order. It
    // cannot deadlock, since no other thread ever holds one parameter's lock while it takes
    // another's (off the message thread the attachments only post, and every other listener only
    // stores), and nothing is held here that another thread takes before a parameter's lock: the
    // store lock was released above.
    if (parameterRecall != ParameterRecall::none)
        applyParameterValues (values.data(), parameterRecall == ParameterRecall::exceptLaterChanges);

    if (modulationManager != nullptr)
    {
        if (modulation != nullptr)
            modulationManager->restoreFromXml (modulation.get());
        else
            modulationManager->clearAll();
    }
    return true;
}

// Sets the kept parameters to their recalled values: on the message thread every one, elsewhere
// only those that differ (the rest are told to the host later). In a switch the host's changes
// since the request stay: they came later than the switch and belong to the new slot.
void SlotManager::applyParameterValues (const float* values, bool keepLaterChanges)
{
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto previousRecaller = recallingThread.exchange (std::this_thread::get_id());
    auto announce = false;
    for (size_t k = 0; k < slotKeptParameters.size(); ++k)
    {
        const auto value = values[k];
        if (! std::isfinite (value) || (keepLaterChanges && changedSinceTheRequest (k)))
            continue;
        // Every recalled value reaches the host, unchanged ones too, so that a host whose view went
        // astray sees the slot as it is; off the message thread only the changed ones are set at
        // once, and the message thread tells the host of them all.
        auto* parameter = slotKeptParameters[k].parameter;
        if (onMessageThread || parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
        if (! onMessageThread)
            toAnnounce[k].store (announce = true);
    }
    recallingThread.store (previousRecaller);
    if (announce)
    {
        announcementPending.store (true);
        triggerAsyncUpdate();
    }
}

// Message thread: each parameter a recall elsewhere changed is told to the host once more, with the
// value it holds now (a host's later change included), as JUCE's VST3 wrapper tells a host of it.
void SlotManager::announceRecalledValues()
{
    if (! announcementPending.exchange (false))
        return;
    const auto previousRecaller = recallingThread.exchange (std::this_thread::get_id());
    for (size_t k = 0; k < slotKeptParameters.size(); ++k)
    {
        // A VST3 host hands what we tell it back to the audio as its own change, a block or more
        // later. Told while a switch waits for its recall, the old slot's value would come back
        // after the recall as the host's later change and stay: the rest waits for the recall.
        if (waitsForItsRecall())
        {
            announcementPending.store (true);
            triggerAsyncUpdate();
            break;
        }
        if (toAnnounce[k].exchange (false))
            slotKeptParameters[k].parameter->setValueNotifyingHost (slotKeptParameters[k].parameter->getValue());
    }
    recallingThread.store (previousRecaller);
}

bool SlotManager::waitsForItsRecall() const noexcept
{
    const auto state = fadeState.load();
    return state == fadingOut || state == mutedCounting;
}

void SlotManager::resetToDefaults()
{
    resetToDefaults (ParameterRecall::all);
}

void SlotManager::resetToDefaults (ParameterRecall parameterRecall)
{
    if (processor == nullptr)
        return;

    if (parameterRecall != ParameterRecall::none)
        applyParameterValues (defaultValues.data(), parameterRecall == ParameterRecall::exceptLaterChanges);

    {
        const juce::ScopedLock sl (storeLock);
        forEachSlotSection ([] (const StateSection& section)
                            {
                                if (section.resetForEmptySlot)
                                    section.resetForEmptySlot(); });
    }
    if (modulationManager != nullptr)
        modulationManager->clearAll();
}

// While the audio stands still a switch whose recall is done (made without the audio, or left by it
// during the fade-in) leaves the audio to fade in when it comes back; another switch may follow before then.
bool SlotManager::acceptsSwitchFrom (int state, bool audioStopped) const noexcept
{
    return state == idle || (audioStopped && (state == mutedRecalling || state == mutedAfterRecall || state == fadingIn));
}

void SlotManager::requestSlot (int index)
{
    request (index, false);
}

void SlotManager::request (int index, bool duringParameterChange)
{
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto withoutAudio = audioStandsStill();
    const auto accepted = [&]
    {
        return isValidIndex (index) && index != currentSlot.load() && acceptsSwitchFrom (fadeState.load(), withoutAudio)
               && ! recallPending.load() && ! requestHandedOver.load();
    };
    if (! accepted())
        return;
    if (switchClaimed.exchange (true))
        return;

    // Checked again under the claim: a request that won the race a moment ago has started by now.
    if (accepted())
    {
        if (onMessageThread)
        {
            storeSlot (currentSlot.load());
            requestWindow.store (0xffffffffu);
            requestStamp.store (changeClock.load());
        }
        else
        {
            // Without audio there is no block whose changes could have come with the request.
            captureParameters (! withoutAudio);
            storeBeforeRecall.store (true);
        }

        pendingSlot.store (index);
        if (! withoutAudio)
            startFadeOut();
        else if (! onMessageThread || duringParameterChange)
            handOverToMessageThread();
        else if (! completeSwitchWithoutAudio (index))
            fadeOnceTheAudioAllows();
    }
    switchClaimed.store (false);
}

// Lock-free and allocation-free, for the audio thread under automation. A host delivers its changes
// for a block before the block runs, without their order: all that come with the request's block
// count as later than the request, and the old slot keeps what it held before that block.
void SlotManager::captureParameters (bool withTheHostsBlock)
{
    const auto window = withTheHostsBlock ? windowStart.load() : 0xffffffffu;
    for (size_t k = 0; k < slotKeptParameters.size(); ++k)
    {
        const auto& seen = keptValues[k];
        capturedValues[k] = seen.hostStamp.load() > window ? seen.beforeWindow.load() : slotKeptParameters[k].parameter->getValue();
    }
    requestWindow.store (window);
    requestStamp.store (changeClock.load());
}

bool SlotManager::changedSinceTheRequest (size_t keptIndex) const noexcept
{
    const auto& seen = keptValues[keptIndex];
    return seen.stamp.load() > requestStamp.load() || seen.hostStamp.load() > requestWindow.load();
}

// Any parameter thread, lock-free.
void SlotManager::noteKeptChange (int keptIndex, float newValue) noexcept
{
    auto& seen = keptValues[(size_t) keptIndex];
    const auto previous = seen.lastSeen.exchange (newValue);
    if (recallingThread.load() == std::this_thread::get_id())
        return;
    const auto stamp = changeClock.fetch_add (1) + 1;
    seen.stamp.store (stamp);
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    if (seen.hostStamp.load() <= windowStart.load())
        seen.beforeWindow.store (previous);
    seen.hostStamp.store (stamp);
}

// Any thread, lock-free. The message thread watches the fade from then on, in case the audio stops
// before the recall is posted.
void SlotManager::startFadeOut() noexcept
{
    fadeState.store (fadingOut);
    triggerAsyncUpdate();
}

// Nothing is heard, so the switch needs no fade: the reverb and delay change instance and the slot is
// recalled now; when the audio comes back it starts muted and fades in after the filters are reset.
// The instances are the audio thread's: they change only while no block runs (false if one does).
bool SlotManager::completeSwitchWithoutAudio (int index)
{
    {
        const zu::dsp::AudioActivity::StoppedAudio stopped (audio);
        if (! stopped)
            return false;
        if (effectChain != nullptr)
            effectChain->setActiveSlot (index);
        recallPending.store (true);
        requestHandedOver.store (false);
        fadeState.store (mutedRecalling);
    }
    recallTarget();
    return true;
}

// Message thread: the clock said the audio stood still, but a block runs after all. The switch fades
// as any other, once the fade-in of an earlier switch made without audio is over.
void SlotManager::fadeOnceTheAudioAllows()
{
    auto expected = (int) idle;
    if (! fadeState.compare_exchange_strong (expected, fadingOut))
    {
        // Taken over as a host thread's request is: the old slot is stored again at the recall.
        captureParameters (false);
        storeBeforeRecall.store (true);
        requestHandedOver.store (true);
    }
    triggerAsyncUpdate();
}

// A host thread cannot recall a slot and no audio thread will move a fade on: the message thread
// takes the request over. Lock-free, as this may be the audio thread's first block after a pause.
void SlotManager::handOverToMessageThread() noexcept
{
    requestHandedOver.store (true);
    triggerAsyncUpdate();
}

// Message thread. Still without audio the switch completes at once; with the audio back it fades as
// any other, once the fade-in of a switch made without audio is over.
void SlotManager::takeOverRequest()
{
    const auto index = pendingSlot.load();
    if (! isValidIndex (index))
    {
        requestHandedOver.store (false);
        return;
    }
    if (audioStandsStill() && completeSwitchWithoutAudio (index))
        return;

    auto expected = (int) idle;
    if (fadeState.compare_exchange_strong (expected, fadingOut))
        requestHandedOver.store (false);
    triggerAsyncUpdate();
}

// Message thread, polled while a switch fades out or waits muted for its recall to be posted. Should
// the audio stop meanwhile, nothing would move the switch on: the message thread then does the audio
// thread's part of it and recalls the slot.
void SlotManager::watchFade()
{
    const auto state = fadeState.load();
    if (state != fadingOut && state != mutedCounting)
        return;
    {
        // The reverb and delay instances are the audio thread's: they change only while no block runs.
        const zu::dsp::AudioActivity::StoppedAudio stopped (audio);
        if (! stopped)
        {
            triggerAsyncUpdate();
            return;
        }
        if (! takeOverFromTheAudio())
            return;
        if (const auto target = pendingSlot.load(); effectChain != nullptr && isValidIndex (target))
            effectChain->setActiveSlot (target);
    }
    recallTarget();
}

// An audio thread may resume at any moment. The recall is marked pending before the state moves on,
// so audio that finds the new state stays muted until the recall is done; the exchange fails when the
// audio posted the recall itself meanwhile, which then runs as usual. Under the store lock no restore
// can drop the switch in between, so the state only moves forward here.
bool SlotManager::takeOverFromTheAudio()
{
    const juce::ScopedLock sl (storeLock);
    recallPending.store (true);
    auto state = fadeState.load();
    while (state == fadingOut || state == mutedCounting)
        if (fadeState.compare_exchange_weak (state, mutedRecalling))
            return true;
    return false;
}

bool SlotManager::stepOnRisingEdge (std::atomic<float>& lastValue, float newValue) noexcept
{
    const auto previous = lastValue.exchange (newValue);
    return previous <= 0.5f && newValue > 0.5f;
}

int SlotManager::slotParameterIndex (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < slotParameters.size(); ++i)
        if (slotParameters[i] != nullptr && slotParameters[i]->getParameterIndex() == parameterIndex)
            return (int) i;
    return -1;
}

void SlotManager::parameterValueChanged (int parameterIndex, float newValue)
{
    if (juce::isPositiveAndBelow (parameterIndex, (int) keptIndexOf.size()))
        if (const auto keptIndex = keptIndexOf[(size_t) parameterIndex]; keptIndex >= 0)
        {
            noteKeptChange (keptIndex, newValue);
            return;
        }
    if (parameters == nullptr)
        return;
    const auto which = slotParameterIndex (parameterIndex);
    if (which < 0)
        return;

    // The step parameters remember every value, those a state restores included.
    const auto isStep = which == (int) prevParameter || which == (int) nextParameter;
    const auto rising = isStep && stepOnRisingEdge (which == (int) prevParameter ? lastPrevValue : lastNextValue, newValue);
    if (updatingSelectParameters.load() > 0 || restoringParameters.load() > 0)
        return;

    const auto current = currentSlot.load();
    int target = -1;
    if (isStep)
    {
        if (rising)
            target = (current + (which == (int) prevParameter ? numSlots - 1 : 1)) % numSlots;
    }
    else if (newValue > 0.5f && which != current)
    {
        target = which;
    }

    // In JUCE's VST3 wrapper the recall waits for the next message: while the wrapper still delivers
    // the host's change it takes whatever we set for an echo of it and keeps it from the host. Our
    // CLAP wrapper tells echoes apart per parameter, so there (and in the standalone) the switch
    // keeps the select parameters in step at once.
    if (target >= 0)
        request (target, processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_VST3);
}

bool SlotManager::advance (int& state, int next) noexcept
{
    if (fadeState.compare_exchange_strong (state, next))
    {
        state = next;
        return true;
    }
    // A restore dropped the switch meanwhile (state now holds what it left): start over from there.
    fadeSampleCounter = 0;
    blockCounter = 0;
    return false;
}

// Audio thread, in the second muted block. The parameters change here, in the audio stream, so that
// the switch keeps its place whatever the message thread is doing; the host's later changes stay.
// Offline the host waits for the block, and the whole recall runs in it. Never waits: when a state
// load or a store holds the slots, the audio stays muted and tries again in the next block.
bool SlotManager::recallOnTheAudioThread (int index)
{
    if (processor != nullptr && processor->isNonRealtime())
    {
        recallPending.store (true);
        if (recallOnce())
            return true;
        recallPending.store (false);
        return false;
    }

    const juce::ScopedTryLock loading (recallLock);
    if (! loading.isLocked())
        return false;
    {
        const juce::ScopedTryLock store (storeLock);
        if (! store.isLocked())
            return false;
        const auto& values = isValidIndex (index) && ! slotValues[(size_t) index].empty() ? slotValues[(size_t) index] : defaultValues;
        std::copy (values.begin(), values.end(), recallValues.begin());
    }
    applyParameterValues (recallValues.data(), true);
    parametersRecalled.store (true);
    recallPending.store (true);
    triggerAsyncUpdate();
    return true;
}

void SlotManager::runBlockSteps()
{
    auto state = fadeState.load();
    if (state == mutedCounting && ++blockCounter > 1)
    {
        // The reverb and delay change instance before the recall, under the old slot's spillover.
        const auto target = pendingSlot.load();
        if (effectChain != nullptr && isValidIndex (target))
            effectChain->setActiveSlot (target);
        if (recallOnTheAudioThread (target))
            advance (state, mutedRecalling);
    }

    if (state == mutedRecalling)
    {
        if (recallPending.load())
            return;
        blockCounter = 0;
        if (! advance (state, mutedAfterRecall))
            return;
    }

    if (state == mutedAfterRecall && ++blockCounter > 1 && advance (state, fadingIn))
    {
        if (effectChain != nullptr)
            effectChain->resetFilters();
        fadeSampleCounter = 0;
    }
}

void SlotManager::processFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (const auto resets = fadeResets.load(); resets != seenFadeResets)
    {
        seenFadeResets = resets;
        fadeSampleCounter = 0;
        blockCounter = 0;
        fadeGain = 1.0f;
    }
    if (fadeState.load() == idle)
    {
        fadeAppliedThisBlock.store (false);
        return;
    }

    runBlockSteps();

    // Only a block longer than the prepared size grows the gains (the processor never sends one).
    if ((int) fadeGains.size() < numSamples)
        fadeGains.resize ((size_t) numSamples, 1.0f);

    numChannels = std::min (numChannels, buffer.getNumChannels());
    // The sample that ends a fade keeps its own gain (about 0.0061 out, 0.99998 in); the gain
    // after it is the end value.
    auto state = fadeState.load();
    for (int i = 0; i < numSamples; ++i)
    {
        auto sampleGain = 0.0f;
        if (state == fadingOut)
        {
            sampleGain = fadeGain = quarterCosine (fadeSampleCounter);
            if (++fadeSampleCounter >= fadeLength)
            {
                fadeSampleCounter = 0;
                blockCounter = 0;
                fadeGain = 0.0f;
                advance (state, mutedCounting);
            }
        }
        else if (state == fadingIn)
        {
            sampleGain = fadeGain = quarterSine (fadeSampleCounter);
            if (++fadeSampleCounter >= fadeLength)
            {
                fadeSampleCounter = 0;
                fadeGain = 1.0f;
                advance (state, idle);
            }
        }
        else
        {
            fadeGain = sampleGain = state == idle ? 1.0f : 0.0f;
        }

        fadeGains[(size_t) i] = sampleGain;
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= sampleGain;
    }
    fadeAppliedThisBlock.store (true);
}

void SlotManager::applyFadeGain (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (! fadeAppliedThisBlock.exchange (false))
        return;

    // The input side's gains sample by sample, the muted ones included: a block in which the
    // fade-out ends keeps the fade's own samples up to that end.
    numChannels = std::min (numChannels, buffer.getNumChannels());
    const auto count = std::min (numSamples, (int) fadeGains.size());
    for (int i = 0; i < count; ++i)
        if (const auto gain = fadeGains[(size_t) i]; gain < 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& sample = buffer.getWritePointer (ch)[i];
                sample = gain > 0.0f ? sample * gain : 0.0f;
            }
}

int SlotManager::restoreCount() const
{
    const juce::ScopedLock sl (storeLock);
    return restores;
}

bool SlotManager::finishSwitch (int index, int restoresBefore)
{
    const juce::ScopedLock sl (storeLock);
    if (restores != restoresBefore)
        return false;
    currentSlot.store (index);
    pendingSlot.store (-1);
    return true;
}

SlotManager::LoadingState::LoadingState (SlotManager& m)
    : manager (m)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) loadWaitLimitMs;
    while (! (owns = manager.recallLock.tryEnter()) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
}

SlotManager::LoadingState::~LoadingState()
{
    if (owns)
        manager.recallLock.exit();
}

// Message thread: a request handed over, the rest of the recall the audio thread began, or the watch
// over a fade.
void SlotManager::handleAsyncUpdate()
{
    announceRecalledValues();
    if (requestHandedOver.load())
        takeOverRequest();
    else if (recallPending.load())
        recallTarget();
    else
        watchFade();
}

void SlotManager::recallTarget()
{
    // A state loading on a host thread decides the parameters: the recall waits for it, and the
    // load drops it when it restores the slots.
    if (! recallOnce())
        triggerAsyncUpdate();
}

// Whatever of the recall is left, on the calling thread; false while a state load holds the slots.
bool SlotManager::recallOnce()
{
    const juce::ScopedTryLock recalling (recallLock);
    if (! recalling.isLocked())
        return false;

    const auto index = pendingSlot.load();
    if (isValidIndex (index))
    {
        const auto restoresBefore = restoreCount();
        // The old slot's snapshot before any of the target's sections arrive: they are still live.
        if (storeBeforeRecall.exchange (false))
            storeValues (currentSlot.load(), capturedValues);

        const auto parameterRecall = parametersRecalled.exchange (false) ? ParameterRecall::none : ParameterRecall::exceptLaterChanges;
        if (! recall (index, parameterRecall))
            resetToDefaults (parameterRecall);
        if (finishSwitch (index, restoresBefore))
            syncSelectParameters();
    }
    recallPending.store (false);
    return true;
}

// Exactly one select parameter stays on, and the host, its automation and the parameter store all
// see the change; the guard keeps these changes from being taken as requests for a switch.
void SlotManager::syncSelectParameters()
{
    if (parameters == nullptr)
        return;

    ++updatingSelectParameters;
    // A restore on another thread may move the current slot meanwhile: follow it until it holds.
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto index = currentSlot.load();
        for (int slot = 0; slot < numSlots; ++slot)
        {
            auto* parameter = slotParameters[(size_t) slot];
            if (parameter == nullptr)
                continue;
            if (slot != index && parameter->getValue() > 0.5f)
                parameter->setValueNotifyingHost (0.0f);
            else if (slot == index && parameter->getValue() < 0.5f)
                parameter->setValueNotifyingHost (1.0f);
        }
        if (currentSlot.load() == index)
            break;
    }
    --updatingSelectParameters;
}

// A recall the audio thread has begun is finished before a save, so that the saved slot and its
// values agree; a host thread whose message thread does not come to it finishes it itself.
void SlotManager::finishHandedOverRequest (int maxWaits)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (requestHandedOver.load())
            takeOverRequest();
        if (recallPending.load())
            recallOnce();
        return;
    }
    for (int i = 0; i < maxWaits && (requestHandedOver.load() || recallPending.load()); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (recallPending.load() && parametersRecalled.load())
        recallOnce();
}

void SlotManager::waitForPendingSwitch (int maxWaits)
{
    // Without audio nothing would move the switch on; it has done its message-thread part already.
    // A recall the audio thread begins meanwhile is finished here: the caller may be the message
    // thread itself, and a state saved between its halves would name the old slot.
    for (int i = 0; i < maxWaits && ! audioStandsStill() && (fadeState.load() != idle || recallPending.load()); ++i)
    {
        if (recallPending.load() && parametersRecalled.load())
            recallOnce();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

juce::ValueTree SlotManager::getSlotState (int index) const
{
    const juce::ScopedLock sl (storeLock);
    return isValidIndex (index) ? slots[(size_t) index] : juce::ValueTree();
}

void SlotManager::setSlotState (int index, const juce::ValueTree& state)
{
    auto values = imageOf (state);
    const juce::ScopedLock sl (storeLock);
    if (isValidIndex (index))
    {
        slots[(size_t) index] = state;
        slotValues[(size_t) index] = std::move (values);
    }
}

const juce::XmlElement* SlotManager::getSlotModulation (int index) const
{
    const juce::ScopedLock sl (storeLock);
    return isValidIndex (index) ? slotModulation[(size_t) index].get() : nullptr;
}

void SlotManager::setSlotModulation (int index, std::unique_ptr<juce::XmlElement> modulation)
{
    const juce::ScopedLock sl (storeLock);
    if (isValidIndex (index))
        slotModulation[(size_t) index] = std::move (modulation);
}

SlotSnapshotSet SlotManager::getAllSlots() const
{
    SlotSnapshotSet set;
    const juce::ScopedLock sl (storeLock);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        set.snapshots[i] = slots[i].createCopy();
        set.modulation[i] = copyOf (slotModulation[i].get());
    }
    set.currentSlot = currentSlot.load();
    return set;
}

void SlotManager::restoreAllSlots (const SlotSnapshotSet& set)
{
    std::array<std::vector<float>, numSlots> values;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = imageOf (set.snapshots[i]);
    {
        const juce::ScopedLock sl (storeLock);
        for (size_t i = 0; i < slots.size(); ++i)
        {
            slots[i] = set.snapshots[i];
            slotValues[i] = std::move (values[i]);
            slotModulation[i] = copyOf (set.modulation[i].get());
        }
        ++restores;
        currentSlot.store (isValidIndex (set.currentSlot) ? set.currentSlot : 0);
        fadeState.store (idle);
        pendingSlot.store (-1);
        recallPending.store (false);
        storeBeforeRecall.store (false);
        parametersRecalled.store (false);
        requestHandedOver.store (false);
        fadeAppliedThisBlock.store (false);
        ++fadeResets;
    }
    syncSelectParameters();
}
} // namespace zu::core
