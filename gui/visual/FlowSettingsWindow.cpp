#include "gui/visual/FlowSettingsWindow.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
FlowSettingsWindow::FlowSettingsWindow (FlowSettings* settings, std::function<void()> onChange, zuCustomLookAndFeel* lf)
    : juce::DocumentWindow ("Flow Settings", lf->backgroundColour, juce::DocumentWindow::closeButton, true), lookAndFeel (lf)
{
    // The title bar first, so that fitting the window to the panel leaves the panel at its size.
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (new FlowSettingsPanel (settings, std::move (onChange), lookAndFeel), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    setAlwaysOnTop (true);
}

void FlowSettingsWindow::paint (juce::Graphics& g) { g.fillAll (lookAndFeel->backgroundColour); }

void FlowSettingsWindow::closeButtonPressed() { delete this; }
} // namespace zu::gui
