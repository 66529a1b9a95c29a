#pragma once

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace zu::dsp
{
class GraphicEQ;
class MultibandSaturator;
} // namespace zu::dsp

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu
{
class TestAudioPlayer;
}

namespace zu::core
{
// One value a state carries beside the parameters: the element it writes into a state or preset
// document, how it reads that element back, and, for what a comparison slot keeps, how it goes into
// and comes out of a slot snapshot. A new section is one more entry in the list, in document order.
struct StateSection
{
    enum Scope : unsigned
    {
        inState = 1u,
        inPresets = 2u,
        inSlots = 4u
    };

    juce::String name;
    unsigned scope = 0;
    // The owner's values are shared with state saves on host threads: every call below then runs
    // under the slot store's lock.
    bool underStoreLock = false;

    std::function<void (juce::XmlElement& document)> write;
    std::function<void (const juce::XmlElement& document)> read;
    std::function<void (juce::ValueTree& snapshot)> storeInSlot;
    // The snapshot properties storeInSlot writes.
    std::vector<juce::Identifier> slotKeys;
    std::function<void (const juce::ValueTree& snapshot)> recallFromSlot;
    // What an empty slot sounds like.
    std::function<void()> resetForEmptySlot;

    bool belongsTo (Scope s) const noexcept { return (scope & s) != 0; }
};

using StateSectionList = std::vector<StateSection>;

StateSection makeGraphicEqSeedsSection (dsp::GraphicEQ* slot2, dsp::GraphicEQ* slot1);
StateSection makeWaveshaperCurveSection (dsp::MultibandSaturator* amplifier);
StateSection makeTestPlayerSection (TestAudioPlayer* player);
// The slots keep their modulation as an element of its own beside the snapshot (SlotManager).
StateSection makeModulationSection (modulation::zuModulationManager* manager);
} // namespace zu::core
