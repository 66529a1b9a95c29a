#include "core/SlotManager.h"

#include "core/EffectChain.h"
#include "modulation/zuModulationManager.h"

#include <thread>

namespace zu::core
{
namespace
{
    constexpr const char* slotParameterIDs[] = { "selectSlotA", "selectSlotB", "selectSlotC", "selectSlotD", "selectSlotE", "selectSlotF", "snapshotSlotPrev", "snapshotSlotNext" };
    constexpr size_t prevParameter = 6, nextParameter = 7;
    constexpr const char* graphicEq2Key = "_graphicEQ2Seeds";
    constexpr const char* graphicEq1Key = "_graphicEQ1Seeds";
    constexpr const char* curveKey = "_waveshaperCurve";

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

SlotManager::~SlotManager()
{
    detachFromParameters();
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

bool SlotManager::isExcludedFromSlots (const juce::String& parameterID)
{
    for (auto* prefix : { "looper", "limiter", "selectSlot", "snapshotSlot" })
        if (parameterID.startsWith (prefix))
            return true;
    return parameterID == "advLoopTiedBuffers";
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

void SlotManager::storeSlot (int index)
{
    if (! isValidIndex (index) || processor == nullptr)
        return;

    juce::ValueTree snapshot ("SlotState");
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExcludedFromSlots (ranged->getParameterID()))
                snapshot.setProperty (ranged->getParameterID(), (double) ranged->getValue(), nullptr);

    if (graphicEq2 != nullptr)
        snapshot.setProperty (graphicEq2Key, graphicEq2->getSeedsString(), nullptr);
    if (graphicEq1 != nullptr)
        snapshot.setProperty (graphicEq1Key, graphicEq1->getSeedsString(), nullptr);
    if (amplifier != nullptr)
        snapshot.setProperty (curveKey, amplifier->waveshaperCurve.saveToString(), nullptr);

    slots[(size_t) index] = snapshot;
    if (modulationManager != nullptr)
        slotModulation[(size_t) index] = modulationManager->createXml();
}

void SlotManager::recallSlot (int index)
{
    if (! isValidIndex (index) || processor == nullptr)
        return;
    const auto snapshot = slots[(size_t) index];
    if (! snapshot.isValid())
        return;

    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || isExcludedFromSlots (ranged->getParameterID()))
            continue;
        const auto* stored = snapshot.getPropertyPointer (ranged->getParameterID());
        if (stored == nullptr)
            continue;
        // Snapshots can come from a stored state: a number that is not finite counts as absent.
        const auto value = (float) *stored;
        if (std::isfinite (value))
            ranged->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    }

    if (graphicEq2 != nullptr && snapshot.hasProperty (graphicEq2Key))
        graphicEq2->setSeedsFromString (snapshot[graphicEq2Key].toString());
    if (graphicEq1 != nullptr && snapshot.hasProperty (graphicEq1Key))
        graphicEq1->setSeedsFromString (snapshot[graphicEq1Key].toString());
    if (amplifier != nullptr && snapshot.hasProperty (curveKey))
        amplifier->waveshaperCurve.loadFromString (snapshot[curveKey].toString());

    if (modulationManager != nullptr)
    {
        if (auto* modulation = slotModulation[(size_t) index].get())
            modulationManager->restoreFromXml (modulation);
        else
            modulationManager->clearAll();
    }
}

void SlotManager::resetToDefaults()
{
    if (processor == nullptr)
        return;

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExcludedFromSlots (ranged->getParameterID()))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (auto* eq : { graphicEq2, graphicEq1 })
        if (eq != nullptr)
            eq->resetBands();
    // An empty slot sounds neutral: the linear curve, not the curve a new amplifier starts with.
    if (amplifier != nullptr)
        amplifier->waveshaperCurve.loadPreset (0);
    if (modulationManager != nullptr)
        modulationManager->clearAll();
}

void SlotManager::requestSlot (int index)
{
    if (! isValidIndex (index) || index == currentSlot.load() || fadeState.load() != idle || recallPending.load())
        return;
    if (switchClaimed.exchange (true))
        return;

    // Checked again under the claim: a request that won the race a moment ago has started by now.
    if (fadeState.load() == idle && ! recallPending.load() && index != currentSlot.load())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            storeSlot (currentSlot.load());
        else
            storeBeforeRecall.store (true);

        pendingSlot.store (index);
        fadeState.store (fadingOut);
    }
    switchClaimed.store (false);
}

bool SlotManager::stepOnRisingEdge (std::atomic<float>& lastValue, float newValue) noexcept
{
    const auto previous = lastValue.exchange (newValue);
    return previous <= 0.5f && newValue > 0.5f;
}

void SlotManager::parameterValueChanged (int parameterIndex, float newValue)
{
    if (updatingSelectParameters.load() || parameters == nullptr)
        return;

    const auto isParameter = [this, parameterIndex] (size_t which)
    {
        auto* parameter = slotParameters[which];
        return parameter != nullptr && parameter->getParameterIndex() == parameterIndex;
    };

    const auto current = currentSlot.load();
    int target = -1;
    if (isParameter (prevParameter))
    {
        if (stepOnRisingEdge (lastPrevValue, newValue))
            target = (current + numSlots - 1) % numSlots;
    }
    else if (isParameter (nextParameter))
    {
        if (stepOnRisingEdge (lastNextValue, newValue))
            target = (current + 1) % numSlots;
    }
    else if (newValue > 0.5f)
    {
        for (int slot = 0; slot < numSlots; ++slot)
            if (isParameter ((size_t) slot))
                target = slot == current ? -1 : slot;
    }

    if (target >= 0)
        requestSlot (target);
}

void SlotManager::runBlockSteps()
{
    if (fadeState.load() == mutedCounting && ++blockCounter > 1)
    {
        if (effectChain != nullptr)
            effectChain->setActiveSlot (pendingSlot.load());
        recallPending.store (true);
        triggerAsyncUpdate();
        fadeState.store (mutedRecalling);
    }

    if (fadeState.load() == mutedRecalling)
    {
        if (recallPending.load())
            return;
        blockCounter = 0;
        fadeState.store (mutedAfterRecall);
    }

    if (fadeState.load() == mutedAfterRecall && ++blockCounter > 1)
    {
        if (effectChain != nullptr)
            effectChain->resetFilters();
        fadeSampleCounter = 0;
        fadeState.store (fadingIn);
    }
}

void SlotManager::processFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (fadeState.load() == idle)
    {
        fadeAppliedThisBlock = false;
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
                state = mutedCounting;
                fadeState.store (state);
            }
        }
        else if (state == fadingIn)
        {
            sampleGain = fadeGain = quarterSine (fadeSampleCounter);
            if (++fadeSampleCounter >= fadeLength)
            {
                fadeSampleCounter = 0;
                fadeGain = 1.0f;
                state = idle;
                fadeState.store (state);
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
    fadeAppliedThisBlock = true;
}

void SlotManager::applyFadeGain (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (! fadeAppliedThisBlock)
        return;
    fadeAppliedThisBlock = false;

    numChannels = std::min (numChannels, buffer.getNumChannels());
    const auto state = fadeState.load();
    if (state == mutedCounting || state == mutedRecalling || state == mutedAfterRecall)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);
        return;
    }

    const auto count = std::min (numSamples, (int) fadeGains.size());
    for (int i = 0; i < count; ++i)
        if (const auto gain = fadeGains[(size_t) i]; gain < 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer (ch)[i] *= gain;
}

void SlotManager::handleAsyncUpdate()
{
    const auto index = pendingSlot.load();
    if (isValidIndex (index))
    {
        if (storeBeforeRecall.exchange (false))
            storeSlot (currentSlot.load());

        if (slots[(size_t) index].isValid())
            recallSlot (index);
        else
            resetToDefaults();
        currentSlot.store (index);
        pendingSlot.store (-1);
        syncSelectParameters (index);
    }
    recallPending.store (false);
}

void SlotManager::syncSelectParameters (int index)
{
    if (! isValidIndex (index) || parameters == nullptr)
        return;

    updatingSelectParameters.store (true);
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto* parameter = slotParameters[(size_t) slot];
        if (parameter == nullptr)
            continue;
        if (slot != index && parameter->getValue() > 0.5f)
            parameter->setValue (0.0f);
        else if (slot == index && parameter->getValue() < 0.5f)
            parameter->setValueNotifyingHost (1.0f);
    }
    updatingSelectParameters.store (false);
}

void SlotManager::waitForPendingSwitch (int maxWaits) const
{
    for (int i = 0; i < maxWaits && (fadeState.load() != idle || recallPending.load()); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

juce::ValueTree SlotManager::getSlotState (int index) const
{
    return isValidIndex (index) ? slots[(size_t) index] : juce::ValueTree();
}

void SlotManager::setSlotState (int index, const juce::ValueTree& state)
{
    if (isValidIndex (index))
        slots[(size_t) index] = state;
}

const juce::XmlElement* SlotManager::getSlotModulation (int index) const
{
    return isValidIndex (index) ? slotModulation[(size_t) index].get() : nullptr;
}

void SlotManager::setSlotModulation (int index, std::unique_ptr<juce::XmlElement> modulation)
{
    if (isValidIndex (index))
        slotModulation[(size_t) index] = std::move (modulation);
}

SlotSnapshotSet SlotManager::getAllSlots() const
{
    SlotSnapshotSet set;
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
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i] = set.snapshots[i];
        slotModulation[i] = copyOf (set.modulation[i].get());
    }
    currentSlot.store (isValidIndex (set.currentSlot) ? set.currentSlot : 0);
    fadeState.store (idle);
    pendingSlot.store (-1);
    recallPending.store (false);
    storeBeforeRecall.store (false);
    fadeAppliedThisBlock = false;
    syncSelectParameters (currentSlot.load());
}
} // namespace zu::core
