#pragma once

#include "gui/widgets/RandomizableControl.h"
#include "gui/widgets/zuComboBox.h"

// A parameter combo box with the randomization gestures: a right click locks it, Shift + right
// click picks a random item, Alt + left click opens the host's menu, a double-click restores the
// default item.
class zuRandomizableComboBox : public zuComboBox
{
public:
    zuRandomizableComboBox() = default;

    juce::String parameterID;
    juce::StringArray groupTags;
    int defaultItemId = 0;
    zu::RandomizableStateMap* lockMap = nullptr;

    void setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback callback) { hostMenuCallback = std::move (callback); }
    const zu::gui::HostParameterMenuCallback& getHostParameterMenuCallback() const noexcept { return hostMenuCallback; }
    void updateRandomizableProperty();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    zu::gui::HostParameterMenuCallback hostMenuCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuRandomizableComboBox)
};
