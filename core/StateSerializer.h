#pragma once

#include "core/RandomizableStates.h"
#include <functional>

namespace zu::dsp
{
class GraphicEQ;
class MultibandSaturator;
class PitchShifter;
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
    void setGraphicEQs (dsp::GraphicEQ* slot2, dsp::GraphicEQ* slot1) noexcept
    {
        graphicEq2 = slot2;
        graphicEq1 = slot1;
    }
    void setTestAudioPlayer (TestAudioPlayer* player) noexcept { testPlayer = player; }
    void setAmplifier (dsp::MultibandSaturator* amp) noexcept { amplifier = amp; }
    void setModulationManager (modulation::zuModulationManager* manager) noexcept { modulationManager = manager; }

    void setStateLoadedCallback (std::function<void()> callback) { onStateLoaded = std::move (callback); }
    void setUiScaleCallbacks (Getter<float> getter, Setter<float> setter);
    void setSelectedTabCallbacks (Getter<int> getter, Setter<int> setter);
    void setDirectoryCallbacks (Getter<juce::String> presetGetter, Setter<const juce::String&> presetSetter, Getter<juce::String> themeGetter, Setter<const juce::String&> themeSetter);
    void setSettingsCallbacks (Getter<bool> artGetter, Setter<bool> artSetter, Getter<bool> adaaGetter, Setter<bool> adaaSetter, Getter<int> oversamplingGetter, Setter<int> oversamplingSetter, Getter<bool> levelsGetter, Setter<bool> levelsSetter, Getter<int> looperGetter, Setter<int> looperSetter);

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
    void loadCommonSections (const juce::XmlElement& xml, SlotParameters slotParameters);
    void loadWaveshaperCurve (const juce::XmlElement& xml);
    void loadModulation (const juce::XmlElement& xml);
    void loadComparisonSlots (const juce::XmlElement& xml);
    void loadEditorSettings (const juce::XmlElement& xml);
    void appendGraphicEqSeeds (juce::XmlElement& xml) const;
    void appendWaveshaperCurve (juce::XmlElement& xml) const;
    void appendComparisonSlots (juce::XmlElement& xml) const;
    void writeSlotSelection (juce::XmlElement& xml) const;
    void appendModulation (juce::XmlElement& xml) const;
    void appendEditorSettings (juce::XmlElement& xml) const;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    SlotManager* slotManager = nullptr;
    ParameterRandomizableStates* parameterRandomizableStates = nullptr;
    RandomizableStateMap* randomizableStates = nullptr;
    dsp::PitchShifter* pitchShifter = nullptr;
    dsp::GraphicEQ* graphicEq2 = nullptr;
    dsp::GraphicEQ* graphicEq1 = nullptr;
    TestAudioPlayer* testPlayer = nullptr;
    dsp::MultibandSaturator* amplifier = nullptr;
    modulation::zuModulationManager* modulationManager = nullptr;
    // Guards the values a state carries beside the slots when there is no slot manager to lend its lock.
    juce::CriticalSection ownStoreLock;

    std::function<void()> onStateLoaded;
    Getter<float> getUiScale;
    Setter<float> setUiScale;
    Getter<int> getSelectedTab;
    Setter<int> setSelectedTab;
    Getter<juce::String> getPresetDirectory, getThemeDirectory;
    Setter<const juce::String&> setPresetDirectory, setThemeDirectory;
    Getter<bool> getParameterArt, getAdaa, getDisplayLevels;
    Setter<bool> setParameterArt, setAdaa, setDisplayLevels;
    Getter<int> getOversampling, getLooperMode;
    Setter<int> setOversampling, setLooperMode;
};
} // namespace zu::core
