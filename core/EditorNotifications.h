#pragma once

namespace zu::core
{
// What the processor tells its editor, so that core/ reaches the editor without knowing its class.
// The processor finds it on its active editor and calls it on the message thread only.
class EditorNotifications
{
public:
    virtual ~EditorNotifications() = default;

    // Copies the processor's settings into the header after a state was restored.
    virtual void refreshHeaderSettings() = 0;
};
} // namespace zu::core
