#pragma once

#include "gui/widgets/RandomizableControl.h"

class ZuEffectAudioProcessor;

namespace zu::gui
{
// A toggle for a setting that is not a single control (the modulation editor's switches): its
// right click locks the key in the lock map, or, without one, flips the key's flag in the
// parameter-state store and tells the host that the state changed.
class RandomizableToggleButton : public juce::ToggleButton
{
public:
    RandomizableToggleButton();

    ParameterRandomizableStates* parameterStates = nullptr;
    zu::RandomizableStateMap* lockMap = nullptr;
    juce::String key;
    juce::StringArray groupTags;
    bool defaultState = false;
    // Holds the store lock around the tree write and tells the host; null in tests without one.
    ZuEffectAudioProcessor* processor = nullptr;

    void setHostParameterMenuCallback (HostParameterMenuCallback callback) { hostMenuCallback = std::move (callback); }
    const HostParameterMenuCallback& getHostParameterMenuCallback() const noexcept { return hostMenuCallback; }
    void updateRandomizableProperty();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void flipStoredFlag();

    bool rightClickPending = false;
    HostParameterMenuCallback hostMenuCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomizableToggleButton)
};
} // namespace zu::gui
