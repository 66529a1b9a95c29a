/*
 * Opens the theme editor in a window of its own that lives on the heap and deletes itself when
 * closed. The caller's SafePointer is the link between calls: it turns null on deletion, which
 * tells showOrBringToFront to create a new window.
 */
#include "gui/shell/SecretThemeEditorWindow.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
SecretThemeEditorWindow::SecretThemeEditorWindow (zuCustomLookAndFeel& lf, std::function<void()> onThemeChanged, std::function<void (const juce::String&)> onDirectoryChanged)
    : juce::DocumentWindow ("Theme Editor", lf.backgroundColour, juce::DocumentWindow::closeButton)
{
    auto component = std::make_unique<ThemeEditorComponent> (lf);
    component->onThemeChanged = std::move (onThemeChanged);
    component->onDirectoryChanged = std::move (onDirectoryChanged);
    // Taken before release(), since the window owns the component from setContentOwned on and this
    // pointer merely refers to it.
    editor = component.get();

    setUsingNativeTitleBar (true);
    // The second argument sizes the window to its content, which gives centreWithSize below its
    // width and height.
    setContentOwned (component.release(), true);
    setResizable (true, true);
    setResizeLimits (350, 400, 800, 1200);
    setAlwaysOnTop (true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void SecretThemeEditorWindow::showOrBringToFront (juce::Component::SafePointer<SecretThemeEditorWindow>& window,
                                                  zuCustomLookAndFeel& lf,
                                                  std::function<void()> onThemeChanged,
                                                  std::function<void (const juce::String&)> onDirectoryChanged)
{
    if (window != nullptr)
    {
        // The callbacks of this call are dropped; the open window keeps those it was created with.
        window->toFront (true);
        return;
    }
    window = new SecretThemeEditorWindow (lf, std::move (onThemeChanged), std::move (onDirectoryChanged));
}

void SecretThemeEditorWindow::closeButtonPressed()
{
    // Requires a window made with new, and nothing may touch a member after this.
    delete this;
}
} // namespace zu::gui
