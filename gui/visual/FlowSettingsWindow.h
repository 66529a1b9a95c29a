#pragma once

#include "gui/visual/FlowSettingsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class zuCustomLookAndFeel;

namespace zu::gui
{
// The small desktop window around a flow settings panel; it deletes itself when closed.
class FlowSettingsWindow : public juce::DocumentWindow
{
public:
    FlowSettingsWindow (FlowSettings*, std::function<void()> onChange, zuCustomLookAndFeel*);

    FlowSettingsPanel* getPanel() const { return dynamic_cast<FlowSettingsPanel*> (getContentComponent()); }

    void paint (juce::Graphics&) override;
    void closeButtonPressed() override;

private:
    zuCustomLookAndFeel* lookAndFeel;
};
} // namespace zu::gui
