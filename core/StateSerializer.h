#pragma once

#include "core/RandomizableStates.h"
#include "core/StateSection.h"
#include <functional>

namespace zu::dsp
{
class PitchShifter;
}

namespace zu::core
{
class SlotManager;

// Writes and reads the plug-in state and presets: binary-wrapped XML with root "Parameters".
class StateSerializer
{
public:
    template <typename T>
    using Getter = std::function<T()>;
    template <typename T>
    using Setter = std::function<void (T)>;

    void setParameterTree (juce::AudioProcessorValueTreeState* tree) noexcept { parameters = tree; }
    void setSlotManager (SlotManager* manager) noexcept { slotManager = manager; }
    void setParameterRandomizableStates (ParameterRandomizableStates* states) noexcept { parameterRandomizableStates = states; }
    void setRandomizableStates (RandomizableStateMap* states) noexcept { randomizableStates = states; }
    void setPitchShifter (dsp::PitchShifter* shifter) noexcept { pitchShifter = shifter; }

    // The sections beside the parameters, in document order; the slot manager keeps its slots'
    // share of them through the same list.
    void setSections (StateSectionList list) { sections = std::move (list); }
    const StateSectionList& getSections() const noexcept { return sections; }
    // The serializer's own sections, for the list.
    StateSection makeComparisonSlotsSection();
    StateSection makeEditorSettingsSection();

    struct SettingsCallbacks
    {
        Getter<bool> getParameterArt;
        Setter<bool> setParameterArt;
        Getter<bool> getAdaa;
        Setter<bool> setAdaa;
        Getter<int> getOversampling;
        Setter<int> setOversampling;
        Getter<bool> getDisplayLevels;
        Setter<bool> setDisplayLevels;
        Getter<int> getLooperMode;
        Setter<int> setLooperMode;
    };

    void setStateLoadedCallback (std::function<void()> callback) { onStateLoaded = std::move (callback); }
    void setUiScaleCallbacks (Getter<float> getter, Setter<float> setter);
    void setSelectedTabCallbacks (Getter<int> getter, Setter<int> setter);
    void setDirectoryCallbacks (Getter<juce::String> presetGetter, Setter<const juce::String&> presetSetter, Getter<juce::String> themeGetter, Setter<const juce::String&> themeSetter);
    void setSettingsCallbacks (SettingsCallbacks callbacks) { settings = std::move (callbacks); }

    void saveState (juce::MemoryBlock& destination);
    void loadState (const void* data, int sizeInBytes);
    void savePreset (juce::MemoryBlock& destination);
    void loadPreset (const void* data, int sizeInBytes);

    // The document inside a state or preset blob, screened (XmlDocumentReader), or null when the
    // blob is not a readable one.
    static std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes);

private:
    enum class SlotParameters
    {
        restore,
        skip
    };

    const juce::CriticalSection& storeLock() const noexcept;
    std::unique_ptr<juce::XmlElement> readParameterDocument (const void* data, int sizeInBytes) const;
    void applyParameterValues (const juce::XmlElement& xml, SlotParameters slotParameters);
    bool isSectionElement (const juce::String& tagName) const;
    void loadCommonSections (const juce::XmlElement& xml, SlotParameters slotParameters);
    void loadRandomizableFlags (const juce::XmlElement& xml);
    // Calls `call` for every section of the scope, under the store lock where the section asks for it.
    void forEachSection (StateSection::Scope scope, const std::function<void (const StateSection&)>& call) const;
    void writeSections (juce::XmlElement& xml, StateSection::Scope scope) const;
    StateSection makeOwnSection (const char* name, void (StateSerializer::*write) (juce::XmlElement&) const, void (StateSerializer::*read) (const juce::XmlElement&));
    void loadComparisonSlots (const juce::XmlElement& xml);
    void loadEditorSettings (const juce::XmlElement& xml);
    void appendComparisonSlots (juce::XmlElement& xml) const;
    void writeSlotSelection (juce::XmlElement& xml) const;
    void appendEditorSettings (juce::XmlElement& xml) const;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    SlotManager* slotManager = nullptr;
    ParameterRandomizableStates* parameterRandomizableStates = nullptr;
    RandomizableStateMap* randomizableStates = nullptr;
    dsp::PitchShifter* pitchShifter = nullptr;
    StateSectionList sections;
    // Guards the values a state carries beside the slots when there is no slot manager to lend its lock.
    juce::CriticalSection ownStoreLock;

    std::function<void()> onStateLoaded;
    Getter<float> getUiScale;
    Setter<float> setUiScale;
    Getter<int> getSelectedTab;
    Setter<int> setSelectedTab;
    Getter<juce::String> getPresetDirectory, getThemeDirectory;
    Setter<const juce::String&> setPresetDirectory, setThemeDirectory;
    SettingsCallbacks settings;
};
} // namespace zu::core
