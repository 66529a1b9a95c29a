#include "core/StateSerializer.h"

#include "core/SlotManager.h"
#include "core/XmlDocumentReader.h"
#include "dsp/GraphicEQ.h"
#include "dsp/MultibandSaturator.h"
#include "dsp/PitchShifter.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "modulation/zuModulationManager.h"

#include <optional>
#include <sys/stat.h>

namespace zu::core
{
void StateSerializer::setUiScaleCallbacks (Getter<float> getter, Setter<float> setter)
{
    getUiScale = std::move (getter);
    setUiScale = std::move (setter);
}

void StateSerializer::setSelectedTabCallbacks (Getter<int> getter, Setter<int> setter)
{
    getSelectedTab = std::move (getter);
    setSelectedTab = std::move (setter);
}

void StateSerializer::setDirectoryCallbacks (Getter<juce::String> presetGetter, Setter<const juce::String&> presetSetter, Getter<juce::String> themeGetter, Setter<const juce::String&> themeSetter)
{
    getPresetDirectory = std::move (presetGetter);
    setPresetDirectory = std::move (presetSetter);
    getThemeDirectory = std::move (themeGetter);
    setThemeDirectory = std::move (themeSetter);
}

void StateSerializer::setSettingsCallbacks (Getter<bool> artGetter, Setter<bool> artSetter, Getter<bool> adaaGetter, Setter<bool> adaaSetter, Getter<int> oversamplingGetter, Setter<int> oversamplingSetter, Getter<bool> levelsGetter, Setter<bool> levelsSetter, Getter<int> looperGetter, Setter<int> looperSetter)
{
    getParameterArt = std::move (artGetter);
    setParameterArt = std::move (artSetter);
    getAdaa = std::move (adaaGetter);
    setAdaa = std::move (adaaSetter);
    getOversampling = std::move (oversamplingGetter);
    setOversampling = std::move (oversamplingSetter);
    getDisplayLevels = std::move (levelsGetter);
    setDisplayLevels = std::move (levelsSetter);
    getLooperMode = std::move (looperGetter);
    setLooperMode = std::move (looperSetter);
}

namespace
{
    // Children that are sections of their own, never parameter values of the older one-child-per-ID layout.
    const juce::StringArray nonParameterChildren { "CabSimulatorIR", "ComparisonSlots", "ParameterLocks", "RandomizationStates", "GraphicEQSeeds", "EQ2Seeds", "AudioPlayer", "WaveshaperCurve", "Modulation", "Settings" };

    bool isSlotSelectionParameter (const juce::String& id)
    {
        return id.startsWith ("selectSlot") || id.startsWith ("snapshotSlot");
    }

    // An element's tag and attributes, and its child elements to the given number of levels below
    // it; text and anything deeper is dropped (ValueTree::fromXml would copy all of it, recursively).
    juce::ValueTree toValueTree (const juce::XmlElement& xml, int levels = 1)
    {
        juce::ValueTree tree (xml.getTagName());
        for (int i = 0; i < xml.getNumAttributes(); ++i)
            tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);
        if (levels > 1)
            for (const auto* child : xml.getChildIterator())
                if (! child->isTextElement())
                    tree.appendChild (toValueTree (*child, levels - 1), nullptr);
        return tree;
    }

    // A stored path is opened only when it names an existing regular audio file: a FIFO or a device
    // node would block the host while it loads the project.
    bool isLoadableAudioFile (const juce::String& path)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return false;

        struct stat info
        {
        };
        if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return false;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return formats.findFormatForFileExtension (juce::File (path).getFileExtension()) != nullptr;
    }

    juce::XmlElement* addElement (juce::XmlElement& parent, const char* name)
    {
        return parent.createNewChildElement (name);
    }
} // namespace

std::unique_ptr<juce::XmlElement> StateSerializer::readDocument (const void* data, int sizeInBytes)
{
    return XmlDocumentReader::readBinary (data, sizeInBytes).document;
}

const juce::CriticalSection& StateSerializer::storeLock() const noexcept
{
    return slotManager != nullptr ? slotManager->getStoreLock() : ownStoreLock;
}

void StateSerializer::applyParameterValues (const juce::XmlElement& xml, SlotParameters slotParameters)
{
    // A state gives the slot parameters their stored values without starting a switch; a preset
    // leaves them alone, so that the preset is heard in the current slot.
    std::optional<SlotManager::RestoringParameters> restoring;
    if (slotParameters == SlotParameters::restore && slotManager != nullptr)
        restoring.emplace (*slotManager);

    for (const auto* child : xml.getChildIterator())
    {
        const auto type = child->getTagName();
        if (nonParameterChildren.contains (type))
            continue;

        const auto id = child->hasTagName ("PARAM") ? child->getStringAttribute ("id") : type;
        if (id.isEmpty() || id == "advLoopTiedBuffers" || (slotParameters == SlotParameters::skip && isSlotSelectionParameter (id)))
            continue;

        auto* parameter = parameters->getParameter (id);
        if (parameter == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto value = (float) child->getDoubleAttribute ("value");
        if (! std::isfinite (value))
            continue;
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (value)));
    }
}

void StateSerializer::appendGraphicEqSeeds (juce::XmlElement& xml) const
{
    const juce::ScopedLock sl (storeLock());
    auto* seeds = addElement (xml, "GraphicEQSeeds");
    if (graphicEq2 != nullptr)
        seeds->setAttribute ("seeds", graphicEq2->getSeedsString());
    if (graphicEq1 != nullptr)
        seeds->setAttribute ("seeds_1", graphicEq1->getSeedsString());
}

void StateSerializer::appendWaveshaperCurve (juce::XmlElement& xml) const
{
    auto* curve = addElement (xml, "WaveshaperCurve");
    if (amplifier == nullptr)
        return;
    const juce::ScopedLock sl (storeLock());
    const auto& shape = amplifier->waveshaperCurve;
    curve->setAttribute ("curve", shape.saveToString());
    curve->setAttribute ("editMode", shape.editMode);
    curve->setAttribute ("preset", shape.presetIndex);
}

void StateSerializer::appendModulation (juce::XmlElement& xml) const
{
    if (modulationManager != nullptr)
        if (auto modulation = modulationManager->createXml())
            xml.addChildElement (modulation.release());
}

void StateSerializer::appendComparisonSlots (juce::XmlElement& xml) const
{
    if (slotManager == nullptr)
        return;

    const auto set = slotManager->getAllSlots();
    auto* slots = addElement (xml, "ComparisonSlots");
    slots->setAttribute ("currentSlot", set.currentSlot);
    for (size_t i = 0; i < set.snapshots.size(); ++i)
    {
        if (! set.snapshots[i].isValid())
            continue;
        auto slot = set.snapshots[i].createXml();
        if (slot == nullptr)
            continue;
        slot->setTagName ("Slot" + juce::String (i));
        if (const auto& modulation = set.modulation[i])
        {
            auto* copy = new juce::XmlElement (*modulation);
            copy->setTagName ("SlotModulation");
            slot->addChildElement (copy);
        }
        slots->addChildElement (slot.release());
    }
}

// While a switch is still under way the select parameters may show two slots; the document always
// names exactly the slot its "ComparisonSlots" section makes current.
void StateSerializer::writeSlotSelection (juce::XmlElement& xml) const
{
    if (slotManager == nullptr)
        return;
    const auto current = slotManager->getCurrentSlot();
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        for (int i = 0; i < SlotManager::numSlots; ++i)
            if (id == SlotManager::getSelectParameterID (i) && (child->getDoubleAttribute ("value") > 0.5) != (i == current))
                child->setAttribute ("value", i == current ? 1.0 : 0.0);
    }
}

void StateSerializer::appendEditorSettings (juce::XmlElement& xml) const
{
    if (getUiScale)
        addElement (xml, "UIScale")->setAttribute ("factor", (double) getUiScale());
    if (getSelectedTab)
        addElement (xml, "SelectedTab")->setAttribute ("index", getSelectedTab());

    if (getPresetDirectory || getThemeDirectory)
    {
        auto* folders = addElement (xml, "LastDirectories");
        if (getPresetDirectory)
            folders->setAttribute ("preset", getPresetDirectory());
        if (getThemeDirectory)
            folders->setAttribute ("theme", getThemeDirectory());
    }

    auto* settings = addElement (xml, "Settings");
    if (getParameterArt)
        settings->setAttribute ("parameterArtEnabled", getParameterArt());
    if (getAdaa)
        settings->setAttribute ("adaaEnabled", getAdaa());
    if (getOversampling)
        settings->setAttribute ("oversamplingFactor", getOversampling());
    if (getDisplayLevels)
        settings->setAttribute ("displaySignalLevels", getDisplayLevels());
    if (getLooperMode)
        settings->setAttribute ("looperMode", getLooperMode());
}

void StateSerializer::saveState (juce::MemoryBlock& destination)
{
    if (parameters == nullptr)
        return;

    if (slotManager != nullptr)
    {
        slotManager->waitForPendingSwitch (50);
        slotManager->storeSlot (slotManager->getCurrentSlot());
    }

    juce::ValueTree tree;
    {
        const juce::ScopedLock sl (storeLock());
        if (parameterRandomizableStates != nullptr)
            parameterRandomizableStates->writeToTree();
        tree = parameters->copyState();
        if (randomizableStates != nullptr)
            writeRandomizableStates (*randomizableStates, tree);
    }

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;
    xml->setAttribute ("formatVersion", 1);
    writeSlotSelection (*xml);

    appendGraphicEqSeeds (*xml);
    auto* player = addElement (*xml, "AudioPlayer");
    if (testPlayer != nullptr && testPlayer->getCurrentFile() != juce::File())
        player->setAttribute ("path", testPlayer->getCurrentFile().getFullPathName());
    appendWaveshaperCurve (*xml);
    appendComparisonSlots (*xml);
    appendModulation (*xml);
    appendEditorSettings (*xml);

    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void StateSerializer::savePreset (juce::MemoryBlock& destination)
{
    if (parameters == nullptr)
        return;

    juce::ValueTree tree;
    {
        // The parameter store's tree holds the randomizable-flag child that state saves rewrite.
        const juce::ScopedLock sl (storeLock());
        tree = parameters->copyState();
    }
    auto xml = tree.createXml();
    if (xml == nullptr)
        return;
    appendGraphicEqSeeds (*xml);
    appendWaveshaperCurve (*xml);
    appendModulation (*xml);
    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void StateSerializer::loadCommonSections (const juce::XmlElement& xml, SlotParameters slotParameters)
{
    applyParameterValues (xml, slotParameters);
    if (pitchShifter != nullptr)
        pitchShifter->refreshAllParameters();

    const juce::ScopedLock sl (storeLock());
    // The flag children are rebuilt from the flags that were read, never copied from the document.
    if (parameterRandomizableStates != nullptr)
    {
        if (const auto* flags = xml.getChildByName ("ParameterRandomizableStates"))
            parameterRandomizableStates->readFromXml (*flags);
        else
            parameterRandomizableStates->readFromTree();
    }
    if (randomizableStates != nullptr)
    {
        juce::ValueTree flags (parameters->state.getType());
        if (const auto* section = xml.getChildByName ("RandomizableStates"))
            flags.appendChild (toValueTree (*section, 2), nullptr);
        readRandomizableStates (*randomizableStates, flags);
    }

    const auto* seeds = xml.getChildByName ("GraphicEQSeeds");
    if (seeds == nullptr)
        seeds = xml.getChildByName ("EQ2Seeds");
    if (seeds != nullptr)
    {
        if (graphicEq2 != nullptr)
            graphicEq2->setSeedsFromString (seeds->getStringAttribute ("seeds"));
        if (graphicEq1 != nullptr && seeds->hasAttribute ("seeds_1"))
            graphicEq1->setSeedsFromString (seeds->getStringAttribute ("seeds_1"));
    }
}

void StateSerializer::loadWaveshaperCurve (const juce::XmlElement& xml)
{
    const auto* curve = xml.getChildByName ("WaveshaperCurve");
    if (curve == nullptr || amplifier == nullptr)
        return;
    const juce::ScopedLock sl (storeLock());
    auto& shape = amplifier->waveshaperCurve;
    if (const auto text = curve->getStringAttribute ("curve"); text.isNotEmpty())
        shape.loadFromString (text);
    shape.editMode = juce::jlimit (0, 2, curve->getIntAttribute ("editMode", 0));
}

void StateSerializer::loadModulation (const juce::XmlElement& xml)
{
    if (modulationManager != nullptr)
        if (const auto* modulation = xml.getChildByName ("Modulation"))
            modulationManager->restoreFromXml (modulation);
}

void StateSerializer::loadComparisonSlots (const juce::XmlElement& xml)
{
    const auto* slots = xml.getChildByName ("ComparisonSlots");
    if (slots == nullptr || slotManager == nullptr)
        return;

    SlotSnapshotSet set;
    set.currentSlot = juce::jlimit (0, SlotManager::numSlots - 1, slots->getIntAttribute ("currentSlot", 0));
    for (int i = 0; i < SlotManager::numSlots; ++i)
    {
        const auto* stored = slots->getChildByName ("Slot" + juce::String (i));
        if (stored == nullptr)
            continue;

        // Both are kept and written again with the next save, so both are rebuilt from what was
        // read: the snapshot is the element's attributes, the modulation what the manager understood.
        if (const auto* modulation = stored->getChildByName ("SlotModulation"))
            set.modulation[(size_t) i] = modulation::zuModulationManager::rebuildSection (*modulation);

        juce::ValueTree snapshot ("SlotState");
        snapshot.copyPropertiesFrom (toValueTree (*stored), nullptr);
        set.snapshots[(size_t) i] = snapshot;
    }
    slotManager->restoreAllSlots (set);
}

void StateSerializer::loadEditorSettings (const juce::XmlElement& xml)
{
    if (const auto* scale = xml.getChildByName ("UIScale"); scale != nullptr && setUiScale)
    {
        // A number that is not finite counts as absent; a usable one stays within the editor's range.
        auto factor = scale->getDoubleAttribute ("factor", 1.0);
        if (! std::isfinite (factor))
            factor = 1.0;
        if (factor > 0.0)
            setUiScale ((float) juce::jlimit (0.5, 2.0, factor));
    }
    if (const auto* tab = xml.getChildByName ("SelectedTab"); tab != nullptr && setSelectedTab)
        setSelectedTab (tab->getIntAttribute ("index", 0));

    if (const auto* folders = xml.getChildByName ("LastDirectories"))
    {
        if (setPresetDirectory && folders->hasAttribute ("preset"))
            setPresetDirectory (folders->getStringAttribute ("preset"));
        if (setThemeDirectory && folders->hasAttribute ("theme"))
            setThemeDirectory (folders->getStringAttribute ("theme"));
    }

    const auto* settings = xml.getChildByName ("Settings");
    if (settings == nullptr)
        return;
    const auto passFlag = [settings] (const char* name, const Setter<bool>& setter)
    {
        if (setter && settings->hasAttribute (name))
            setter (settings->getBoolAttribute (name));
    };
    const auto passInt = [settings] (const char* name, const Setter<int>& setter)
    {
        if (setter && settings->hasAttribute (name))
            setter (settings->getIntAttribute (name));
    };
    passFlag ("parameterArtEnabled", setParameterArt);
    passFlag ("adaaEnabled", setAdaa);
    passInt ("oversamplingFactor", setOversampling);
    passFlag ("displaySignalLevels", setDisplayLevels);
    passInt ("looperMode", setLooperMode);
}

std::unique_ptr<juce::XmlElement> StateSerializer::readParameterDocument (const void* data, int sizeInBytes) const
{
    if (parameters == nullptr)
        return nullptr;
    auto xml = readDocument (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters->state.getType().toString()))
        return nullptr;
    return xml;
}

void StateSerializer::loadState (const void* data, int sizeInBytes)
{
    const auto xml = readParameterDocument (data, sizeInBytes);
    if (xml == nullptr)
        return;

    loadCommonSections (*xml, SlotParameters::restore);

    if (const auto* player = xml->getChildByName ("AudioPlayer"); player != nullptr && testPlayer != nullptr)
        if (const auto path = player->getStringAttribute ("path"); isLoadableAudioFile (path))
            testPlayer->loadFile (juce::File (path));

    loadWaveshaperCurve (*xml);
    loadComparisonSlots (*xml);
    loadModulation (*xml);
    loadEditorSettings (*xml);

    if (onStateLoaded)
        onStateLoaded();
}

void StateSerializer::loadPreset (const void* data, int sizeInBytes)
{
    const auto xml = readParameterDocument (data, sizeInBytes);
    if (xml == nullptr)
        return;

    loadCommonSections (*xml, SlotParameters::skip);
    loadWaveshaperCurve (*xml);
    loadModulation (*xml);
    if (slotManager != nullptr)
        slotManager->storeSlot (slotManager->getCurrentSlot());

    if (onStateLoaded)
        onStateLoaded();
}
} // namespace zu::core
