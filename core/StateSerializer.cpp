#include "core/StateSerializer.h"

#include "core/SlotManager.h"
#include "core/XmlDocumentReader.h"
#include "dsp/PitchShifter.h"
#include "modulation/zuModulationManager.h"

#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

namespace
{
    // Children that are sections of their own, never parameter values of the older one-child-per-ID
    // layout: the listed sections' names and these, some of which only older documents hold.
    const juce::StringArray nonParameterChildren { "CabSimulatorIR", "ComparisonSlots", "ParameterLocks", "RandomizationStates", "GraphicEQSeeds", "EQ2Seeds", "AudioPlayer", "WaveshaperCurve", "Modulation", "Settings" };

    bool isSlotSelectionParameter (const juce::String& id)
    {
        return id.startsWith ("selectSlot") || id.startsWith ("snapshotSlot");
    }

    // An element's tag and attributes, and its child elements to the given number of levels below
    // it; text and anything deeper is dropped (ValueTree::fromXml would copy all of it, recursively).
    bool hasRepeatedOrBinaryProperty (const juce::ValueTree& tree)
    {
        std::vector<const void*> names;
        names.reserve ((size_t) tree.getNumProperties());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (tree.getProperty (name).isBinaryData())
                return true;
            names.push_back (name.getCharPointer().getAddress());
        }
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) != names.end();
    }

    juce::ValueTree toValueTree (const juce::XmlElement& xml, int levels = 1)
    {
        // A slot carries hundreds of attributes and reading them by index is quadratic: JUCE copies
        // them in one pass. Its copy decodes "base64:" attributes and keeps repeated names, which
        // the loop below does not; such an element takes the loop.
        if (levels == 1)
        {
            juce::XmlElement attributesOnly (xml);
            attributesOnly.deleteAllChildElements();
            if (auto tree = juce::ValueTree::fromXml (attributesOnly); ! hasRepeatedOrBinaryProperty (tree))
                return tree;
        }

        juce::ValueTree tree (xml.getTagName());
        // Counted once: the count walks the attribute list, and slots carry hundreds of attributes.
        for (int i = 0, count = xml.getNumAttributes(); i < count; ++i)
            tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);
        if (levels > 1)
            for (const auto* child : xml.getChildIterator())
                if (! child->isTextElement())
                    tree.appendChild (toValueTree (*child, levels - 1), nullptr);
        return tree;
    }

    // Slots hold hundreds of numbers, mostly the same in every slot, and formatting a double is most
    // of what writing one costs: each distinct value is formatted once per save, exactly as var does.
    class ValueTextCache
    {
    public:
        juce::String textOf (const juce::var& value)
        {
            if (! value.isDouble())
                return value.toString();
            const auto number = (double) value;
            std::uint64_t bits;
            std::memcpy (&bits, &number, sizeof (bits));
            auto [entry, inserted] = texts.try_emplace (bits);
            if (inserted)
                entry->second = value.toString();
            return entry->second;
        }

    private:
        std::unordered_map<std::uint64_t, juce::String> texts;
    };

    // What ValueTree::createXml writes for a snapshot (attributes only), through the cache.
    std::unique_ptr<juce::XmlElement> createSnapshotXml (const juce::ValueTree& snapshot, ValueTextCache& cache)
    {
        if (snapshot.getNumChildren() > 0)
            return snapshot.createXml();
        auto xml = std::make_unique<juce::XmlElement> (snapshot.getType());
        for (int i = 0, count = snapshot.getNumProperties(); i < count; ++i)
        {
            const auto name = snapshot.getPropertyName (i);
            const auto& value = snapshot.getProperty (name);
            if (const auto* binary = value.getBinaryData())
                xml->setAttribute ("base64:" + name.toString(), binary->toBase64Encoding());
            else
                xml->setAttribute (name, cache.textOf (value));
        }
        return xml;
    }

    // Filling a tree is quadratic in its number of properties, and so is writing it again: a slot
    // with far more attributes than ours have (a crafted state) keeps only the keys we know, read
    // one by one, so that loading and saving it stay bounded.
    juce::ValueTree readSlotSnapshot (const juce::XmlElement& stored, const std::vector<juce::Identifier>& keys)
    {
        constexpr int unknownAttributesKept = 64;
        juce::ValueTree snapshot ("SlotState");
        if (stored.getNumAttributes() <= (int) keys.size() + unknownAttributesKept)
        {
            snapshot.copyPropertiesFrom (toValueTree (stored), nullptr);
            return snapshot;
        }
        // One look-up per key; our writers never store an empty value.
        for (const auto& key : keys)
            if (const auto& value = stored.getStringAttribute (key); value.isNotEmpty())
                snapshot.setProperty (key, value, nullptr);
        return snapshot;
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

bool StateSerializer::isSectionElement (const juce::String& tagName) const
{
    if (nonParameterChildren.contains (tagName))
        return true;
    return std::any_of (sections.begin(), sections.end(), [&tagName] (const auto& section)
                        { return section.name == tagName; });
}

void StateSerializer::forEachSection (StateSection::Scope scope, const std::function<void (const StateSection&)>& call) const
{
    for (const auto& section : sections)
        if (section.belongsTo (scope))
        {
            std::optional<juce::ScopedLock> lock;
            if (section.underStoreLock)
                lock.emplace (storeLock());
            call (section);
        }
}

StateSection StateSerializer::makeOwnSection (const char* name, void (StateSerializer::*write) (juce::XmlElement&) const, void (StateSerializer::*read) (const juce::XmlElement&))
{
    StateSection section;
    section.name = name;
    section.scope = StateSection::inState;
    section.write = [this, write] (juce::XmlElement& xml)
    { (this->*write) (xml); };
    section.read = [this, read] (const juce::XmlElement& xml)
    { (this->*read) (xml); };
    return section;
}

void StateSerializer::writeSections (juce::XmlElement& xml, StateSection::Scope scope) const
{
    const auto write = [&xml] (const StateSection& section)
    {
        if (section.write)
            section.write (xml);
    };
    forEachSection (scope, write);
}

// The slot store takes its own lock while it is copied or replaced.
StateSection StateSerializer::makeComparisonSlotsSection()
{
    return makeOwnSection ("ComparisonSlots", &StateSerializer::appendComparisonSlots, &StateSerializer::loadComparisonSlots);
}

StateSection StateSerializer::makeEditorSettingsSection()
{
    return makeOwnSection ("Settings", &StateSerializer::appendEditorSettings, &StateSerializer::loadEditorSettings);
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
        if (isSectionElement (type))
            continue;

        const auto id = child->hasTagName ("PARAM") ? child->getStringAttribute ("id") : type;
        // The tied-buffers switch comes back like any other setting; only the slots leave it out.
        if (id.isEmpty() || (slotParameters == SlotParameters::skip && isSlotSelectionParameter (id)))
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

void StateSerializer::appendComparisonSlots (juce::XmlElement& xml) const
{
    if (slotManager == nullptr)
        return;

    auto set = slotManager->getAllSlots();
    auto* slots = addElement (xml, "ComparisonSlots");
    slots->setAttribute ("currentSlot", set.currentSlot);
    ValueTextCache texts;
    for (size_t i = 0; i < set.snapshots.size(); ++i)
    {
        if (! set.snapshots[i].isValid())
            continue;
        auto slot = createSnapshotXml (set.snapshots[i], texts);
        slot->setTagName ("Slot" + juce::String (i));
        // The set is this save's own copy: its modulation moves into the document.
        if (auto& modulation = set.modulation[i])
        {
            modulation->setTagName ("SlotModulation");
            slot->addChildElement (modulation.release());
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
    // Built once per save, not once per parameter and slot: every save walks all parameters.
    std::array<juce::String, SlotManager::numSlots> selectIds;
    for (int i = 0; i < SlotManager::numSlots; ++i)
        selectIds[(size_t) i] = SlotManager::getSelectParameterID (i);

    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto& id = child->getStringAttribute ("id");
        for (int i = 0; i < SlotManager::numSlots; ++i)
            if (id == selectIds[(size_t) i] && (child->getDoubleAttribute ("value") > 0.5) != (i == current))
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

    auto* element = addElement (xml, "Settings");
    if (settings.getParameterArt)
        element->setAttribute ("parameterArtEnabled", settings.getParameterArt());
    if (settings.getAdaa)
        element->setAttribute ("adaaEnabled", settings.getAdaa());
    if (settings.getOversampling)
        element->setAttribute ("oversamplingFactor", settings.getOversampling());
    if (settings.getDisplayLevels)
        element->setAttribute ("displaySignalLevels", settings.getDisplayLevels());
    if (settings.getLooperMode)
        element->setAttribute ("looperMode", settings.getLooperMode());
}

void StateSerializer::saveState (juce::MemoryBlock& destination)
{
    if (parameters == nullptr)
        return;

    if (slotManager != nullptr)
    {
        slotManager->finishHandedOverRequest (1000);
        slotManager->waitForPendingSwitch (50);
        slotManager->storeSlot (slotManager->getCurrentSlot());
    }

    juce::ValueTree tree;
    {
        const juce::ScopedLock sl (storeLock());
        tree = parameters->copyState();
        if (parameterRandomizableStates != nullptr)
            parameterRandomizableStates->writeTo (tree);
        if (randomizableStates != nullptr)
            writeRandomizableStates (*randomizableStates, tree);
    }

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;
    xml->setAttribute ("formatVersion", 1);
    writeSlotSelection (*xml);
    writeSections (*xml, StateSection::inState);

    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void StateSerializer::savePreset (juce::MemoryBlock& destination)
{
    if (parameters == nullptr)
        return;

    juce::ValueTree tree;
    {
        const juce::ScopedLock sl (storeLock());
        tree = parameters->copyState();
        if (parameterRandomizableStates != nullptr)
            parameterRandomizableStates->writeTo (tree);
    }
    auto xml = tree.createXml();
    if (xml == nullptr)
        return;
    writeSections (*xml, StateSection::inPresets);
    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void StateSerializer::loadCommonSections (const juce::XmlElement& xml, SlotParameters slotParameters)
{
    applyParameterValues (xml, slotParameters);
    if (pitchShifter != nullptr)
        pitchShifter->refreshAllParameters();

    loadRandomizableFlags (xml);
    const auto read = [&xml] (const StateSection& section)
    {
        if (section.read)
            section.read (xml);
    };
    forEachSection (slotParameters == SlotParameters::restore ? StateSection::inState : StateSection::inPresets, read);
}

void StateSerializer::loadRandomizableFlags (const juce::XmlElement& xml)
{
    const juce::ScopedLock sl (storeLock());
    // The flag children are rebuilt from the flags that were read, never copied from the document;
    // a document without flags keeps the current ones.
    if (parameterRandomizableStates != nullptr)
        if (const auto* flags = xml.getChildByName ("ParameterRandomizableStates"))
            parameterRandomizableStates->readFromXml (*flags);
    if (randomizableStates != nullptr)
    {
        juce::ValueTree flags (parameters->state.getType());
        if (const auto* section = xml.getChildByName ("RandomizableStates"))
            flags.appendChild (toValueTree (*section, 2), nullptr);
        readRandomizableStates (*randomizableStates, flags);
    }
}

void StateSerializer::loadComparisonSlots (const juce::XmlElement& xml)
{
    const auto* slots = xml.getChildByName ("ComparisonSlots");
    if (slots == nullptr || slotManager == nullptr)
        return;

    SlotSnapshotSet set;
    set.currentSlot = juce::jlimit (0, SlotManager::numSlots - 1, slots->getIntAttribute ("currentSlot", 0));
    const auto keys = slotManager->getSnapshotKeys();
    for (int i = 0; i < SlotManager::numSlots; ++i)
    {
        const auto* stored = slots->getChildByName ("Slot" + juce::String (i));
        if (stored == nullptr)
            continue;

        // Both are kept and written again with the next save, so both are rebuilt from what was
        // read: the snapshot is the element's attributes, the modulation what the manager understood.
        if (const auto* modulation = stored->getChildByName ("SlotModulation"))
            set.modulation[(size_t) i] = modulation::zuModulationManager::rebuildSection (*modulation);

        set.snapshots[(size_t) i] = readSlotSnapshot (*stored, keys);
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

    const auto* element = xml.getChildByName ("Settings");
    if (element == nullptr)
        return;
    const auto passFlag = [element] (const char* name, const Setter<bool>& setter)
    {
        if (setter && element->hasAttribute (name))
            setter (element->getBoolAttribute (name));
    };
    const auto passInt = [element] (const char* name, const Setter<int>& setter)
    {
        if (setter && element->hasAttribute (name))
            setter (element->getIntAttribute (name));
    };
    passFlag ("parameterArtEnabled", settings.setParameterArt);
    passFlag ("adaaEnabled", settings.setAdaa);
    passInt ("oversamplingFactor", settings.setOversampling);
    passFlag ("displaySignalLevels", settings.setDisplayLevels);
    passInt ("looperMode", settings.setLooperMode);
}

std::unique_ptr<juce::XmlElement> StateSerializer::readParameterDocument (const void* data, int sizeInBytes) const
{
    if (parameters == nullptr)
        return nullptr;
    // An element crowded past the reader's cap keeps the keys a slot stores first, so that a slot's
    // values survive however many foreign attributes surround them.
    std::unordered_set<std::string_view> slotKeys;
    const auto keys = slotManager != nullptr ? slotManager->getSnapshotKeys() : std::vector<juce::Identifier>();
    for (const auto& key : keys)
        slotKeys.insert (key.getCharPointer().getAddress());
    const auto isSlotKey = [&slotKeys] (std::string_view name)
    { return slotKeys.count (name) > 0; };
    auto xml = XmlDocumentReader::readBinary (data, sizeInBytes, isSlotKey).document;
    if (xml == nullptr || ! xml->hasTagName (parameters->state.getType().toString()))
        return nullptr;
    return xml;
}

void StateSerializer::loadState (const void* data, int sizeInBytes)
{
    const auto xml = readParameterDocument (data, sizeInBytes);
    if (xml == nullptr)
        return;

    std::optional<SlotManager::LoadingState> loading;
    if (slotManager != nullptr)
        loading.emplace (*slotManager);
    loadCommonSections (*xml, SlotParameters::restore);

    if (onStateLoaded)
        onStateLoaded();
}

void StateSerializer::loadPreset (const void* data, int sizeInBytes)
{
    const auto xml = readParameterDocument (data, sizeInBytes);
    if (xml == nullptr)
        return;

    loadCommonSections (*xml, SlotParameters::skip);
    if (slotManager != nullptr)
        slotManager->storeSlot (slotManager->getCurrentSlot());

    if (onStateLoaded)
        onStateLoaded();
}
} // namespace zu::core
