#pragma once

#include "gui/widgets/RandomizableControl.h"

// A parameter toggle with the randomization gestures: a right click locks it without toggling,
// Alt + left click opens the host's menu, a double-click restores the default state.
class zuRandomizableButton : public juce::ToggleButton
{
public:
    zuRandomizableButton();

    juce::String parameterID;
    juce::StringArray groupTags;
    bool defaultState = false;
    // Left as it is by a reset of the "global" group alone (the editor's reset of every panel); a
    // reset of another group it carries still reaches it.
    bool keptByGlobalReset = false;
    zu::RandomizableStateMap* lockMap = nullptr;

    void setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback callback) { hostMenuCallback = std::move (callback); }
    const zu::gui::HostParameterMenuCallback& getHostParameterMenuCallback() const noexcept { return hostMenuCallback; }
    void refreshRandomizableProperty();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool rightClickPending = false;
    zu::gui::HostParameterMenuCallback hostMenuCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuRandomizableButton)
};
