#include "core/StateSerializer.h"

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

void StateSerializer::setDirectoryCallbacks (Getter<juce::String> presetGetter, Setter<const juce::String&> presetSetter,
                                             Getter<juce::String> themeGetter, Setter<const juce::String&> themeSetter)
{
    getPresetDirectory = std::move (presetGetter);
    setPresetDirectory = std::move (presetSetter);
    getThemeDirectory = std::move (themeGetter);
    setThemeDirectory = std::move (themeSetter);
}

void StateSerializer::setSettingsCallbacks (Getter<bool> artGetter, Setter<bool> artSetter,
                                            Getter<bool> adaaGetter, Setter<bool> adaaSetter,
                                            Getter<int> oversamplingGetter, Setter<int> oversamplingSetter,
                                            Getter<bool> levelsGetter, Setter<bool> levelsSetter,
                                            Getter<int> looperGetter, Setter<int> looperSetter)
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

// Until the full format lands, the state holds the parameter store's own tree.
void StateSerializer::saveState (juce::MemoryBlock& destination)
{
    if (parameters == nullptr)
        return;
    destination.reset();
    if (auto xml = parameters->copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void StateSerializer::loadState (const void* data, int sizeInBytes)
{
    if (parameters == nullptr || data == nullptr || sizeInBytes <= 8)
        return;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters->state.getType()))
        {
            parameters->replaceState (juce::ValueTree::fromXml (*xml));
            if (onStateLoaded)
                onStateLoaded();
        }
}

void StateSerializer::savePreset (juce::MemoryBlock& destination)
{
    saveState (destination);
}

void StateSerializer::loadPreset (const void* data, int sizeInBytes)
{
    loadState (data, sizeInBytes);
}
} // namespace zu::core
