#pragma once

#include "gui/theme/ThemeEditorComponent.h"

namespace zu::gui
{
// The theme editor's own window, opened from a hidden spot in the editor header. It deletes itself
// when closed; the plug-in editor keeps a safe pointer and deletes a window still open with itself.
class SecretThemeEditorWindow final : public juce::DocumentWindow
{
public:
    SecretThemeEditorWindow (zuCustomLookAndFeel& lf, std::function<void()> onThemeChanged, std::function<void (const juce::String&)> onDirectoryChanged);

    // Opens the window, or brings the one already open to the front.
    static void showOrBringToFront (juce::Component::SafePointer<SecretThemeEditorWindow>& window,
                                    zuCustomLookAndFeel& lf,
                                    std::function<void()> onThemeChanged,
                                    std::function<void (const juce::String&)> onDirectoryChanged);

    void closeButtonPressed() override;

    ThemeEditorComponent& getEditor() noexcept { return *editor; }

private:
    ThemeEditorComponent* editor = nullptr;
};
} // namespace zu::gui
