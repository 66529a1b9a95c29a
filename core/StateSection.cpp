/*
 * Builds the descriptors that carry equalizer seeds, the waveshaper curve, the test player's file
 * and the modulation in and out of saved documents. Each factory fills a StateSection with lambdas
 * around a raw owner pointer, so the owner must outlive every copy of the section. The state
 * serializer picks sections by scope and calls write and read with the whole document element, in
 * which each section creates or finds its own child. Sections scoped to slots also move their
 * values through a snapshot tree. A null owner is allowed: its values are skipped.
 */
#include "core/StateSection.h"

#include "dsp/GraphicEQ.h"
#include "dsp/MultibandSaturator.h"
#include "dsp/loopers/Mp3AudioFormat.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "io/FileReading.h"
#include "modulation/zuModulationManager.h"

namespace zu::core
{
namespace
{
    // These property names also become attribute names when a slot is saved, so renaming one makes
    // the values in existing states unreadable.
    constexpr const char* graphicEq2Key = "_graphicEQ2Seeds";
    constexpr const char* graphicEq1Key = "_graphicEQ1Seeds";
    constexpr const char* curveKey = "_waveshaperCurve";

    // A stored path is opened only when it names an existing regular audio file: a FIFO or a device
    // node would block the host while it loads the project.
    bool isLoadableAudioFile (const juce::String& path)
    {
        // Checked before any juce::File is built from the text, since that class expects absolute
        // paths.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return false;

        if (! isRegularFile (juce::File (path)))
            return false;

        // The extension alone decides here; the file's content is not examined.
        juce::AudioFormatManager formats;
        registerAudioFileFormats (formats);
        return formats.findFormatForFileExtension (juce::File (path).getFileExtension()) != nullptr;
    }
} // namespace

StateSection makeGraphicEqSeedsSection (dsp::GraphicEQ* slot2, dsp::GraphicEQ* slot1)
{
    StateSection section;
    section.name = "GraphicEQSeeds";
    section.scope = StateSection::inState | StateSection::inPresets | StateSection::inSlots;
    section.underStoreLock = true;
    section.write = [slot2, slot1] (juce::XmlElement& xml)
    {
        auto* seeds = xml.createNewChildElement ("GraphicEQSeeds");
        if (slot2 != nullptr)
            seeds->setAttribute ("seeds", slot2->getSeedsString());
        if (slot1 != nullptr)
            seeds->setAttribute ("seeds_1", slot1->getSeedsString());
    };
    section.read = [slot2, slot1] (const juce::XmlElement& xml)
    {
        const auto* seeds = xml.getChildByName ("GraphicEQSeeds");
        // Documents without the first element may hold the same "seeds" attribute under this one.
        if (seeds == nullptr)
            seeds = xml.getChildByName ("EQ2Seeds");
        if (seeds == nullptr)
            return;
        if (slot2 != nullptr)
            slot2->setSeedsFromString (seeds->getStringAttribute ("seeds"));
        // An element that has only "seeds" leaves the slot 1 equalizer as it is.
        if (slot1 != nullptr && seeds->hasAttribute ("seeds_1"))
            slot1->setSeedsFromString (seeds->getStringAttribute ("seeds_1"));
    };
    // Must name every property storeInSlot writes: a stored slot with over 64 attributes more than
    // there are known keys is read by these keys alone. With 200 keys, 264 attributes are copied
    // whole, while at 265 an unlisted property is lost.
    section.slotKeys = { graphicEq2Key, graphicEq1Key };
    section.storeInSlot = [slot2, slot1] (juce::ValueTree& snapshot)
    {
        if (slot2 != nullptr)
            snapshot.setProperty (graphicEq2Key, slot2->getSeedsString(), nullptr);
        if (slot1 != nullptr)
            snapshot.setProperty (graphicEq1Key, slot1->getSeedsString(), nullptr);
    };
    section.recallFromSlot = [slot2, slot1] (const juce::ValueTree& snapshot)
    {
        // A snapshot without the key leaves that equalizer's seeds unchanged.
        if (slot2 != nullptr && snapshot.hasProperty (graphicEq2Key))
            slot2->setSeedsFromString (snapshot[graphicEq2Key].toString());
        if (slot1 != nullptr && snapshot.hasProperty (graphicEq1Key))
            slot1->setSeedsFromString (snapshot[graphicEq1Key].toString());
    };
    section.resetForEmptySlot = [slot2, slot1]
    {
        for (auto* eq : { slot2, slot1 })
            if (eq != nullptr)
                eq->resetBands();
    };
    return section;
}

StateSection makeWaveshaperCurveSection (dsp::MultibandSaturator* amplifier)
{
    StateSection section;
    section.name = "WaveshaperCurve";
    section.scope = StateSection::inState | StateSection::inPresets | StateSection::inSlots;
    section.underStoreLock = true;
    section.write = [amplifier] (juce::XmlElement& xml)
    {
        auto* curve = xml.createNewChildElement ("WaveshaperCurve");
        if (amplifier == nullptr)
            return;
        const auto& shape = amplifier->waveshaperCurve;
        curve->setAttribute ("curve", shape.saveToString());
        curve->setAttribute ("editMode", shape.editMode.load());
        curve->setAttribute ("preset", shape.presetIndex.load());
    };
    section.read = [amplifier] (const juce::XmlElement& xml)
    {
        const auto* curve = xml.getChildByName ("WaveshaperCurve");
        if (curve == nullptr || amplifier == nullptr)
            return;
        auto& shape = amplifier->waveshaperCurve;
        // A missing or empty curve keeps the present one, yet the edit mode below is still
        // applied.
        if (const auto text = curve->getStringAttribute ("curve"); text.isNotEmpty())
            shape.loadFromString (text);
        // Limited to 0 to 2: a stored 7 becomes 2, and a missing attribute gives 0.
        shape.editMode = juce::jlimit (0, 2, curve->getIntAttribute ("editMode", 0));
    };
    section.slotKeys = { curveKey };
    // A snapshot takes only the curve text; the edit mode goes into documents alone.
    section.storeInSlot = [amplifier] (juce::ValueTree& snapshot)
    {
        if (amplifier != nullptr)
            snapshot.setProperty (curveKey, amplifier->waveshaperCurve.saveToString(), nullptr);
    };
    section.recallFromSlot = [amplifier] (const juce::ValueTree& snapshot)
    {
        if (amplifier != nullptr && snapshot.hasProperty (curveKey))
            amplifier->waveshaperCurve.loadFromString (snapshot[curveKey].toString());
    };
    // An empty slot sounds neutral: the linear curve, not the curve a new amplifier starts with.
    section.resetForEmptySlot = [amplifier]
    {
        if (amplifier != nullptr)
            amplifier->waveshaperCurve.loadPreset (0);
    };
    return section;
}

StateSection makeTestPlayerSection (TestAudioPlayer* player)
{
    StateSection section;
    section.name = "AudioPlayer";
    // Presets and slots leave the player alone. The store lock is not requested either, so opening
    // a file does not hold it.
    section.scope = StateSection::inState;
    section.write = [player] (juce::XmlElement& xml)
    {
        auto* element = xml.createNewChildElement ("AudioPlayer");
        // With no file loaded the element has no path, and read then finds an empty one, which
        // isLoadableAudioFile rejects, so the player keeps its file.
        if (player != nullptr && player->getCurrentFile() != juce::File())
            element->setAttribute ("path", player->getCurrentFile().getFullPathName());
    };
    section.read = [player] (const juce::XmlElement& xml)
    {
        if (const auto* element = xml.getChildByName ("AudioPlayer"); element != nullptr && player != nullptr)
            if (const auto path = element->getStringAttribute ("path"); isLoadableAudioFile (path))
                player->loadFile (juce::File (path));
    };
    return section;
}

StateSection makeModulationSection (modulation::zuModulationManager* manager)
{
    StateSection section;
    section.name = "Modulation";
    // No underStoreLock here: the slot store's lock must not be held while the modulation manager
    // is called.
    section.scope = StateSection::inState | StateSection::inPresets;
    section.write = [manager] (juce::XmlElement& xml)
    {
        if (manager != nullptr)
            if (auto modulation = manager->createXml())
                xml.addChildElement (modulation.release());
    };
    section.read = [manager] (const juce::XmlElement& xml)
    {
        if (manager != nullptr)
            if (const auto* modulation = xml.getChildByName ("Modulation"))
                manager->restoreFromXml (modulation);
    };
    return section;
}
} // namespace zu::core
