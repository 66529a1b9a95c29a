#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zu::gui
{
// What the editor asks of the desktop: file choosers, questions, "reveal in folder". Everything
// goes through here so that tests answer instead of a dialog and CI never starts another program.
// Completions run later on the message thread; callers hold safe pointers to what they touch.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    struct FileRequest
    {
        juce::String title;
        juce::File startFolder;
        juce::String patterns;
        bool saving = false;
        bool warnAboutOverwriting = false;
        // Pick a folder instead of a file (open mode only).
        bool choosingFolder = false;
        // The name a save dialog offers in startFolder (save mode only).
        juce::String fileName {};
    };
    // What a chooser starts from: the folder, or in save mode the offered name inside it. A chooser
    // given a path that does not exist takes its last part for the file name.
    static juce::File initialChooserFile (const FileRequest&);
    // The completion gets the chosen file, or an empty juce::File when cancelled.
    virtual void chooseFile (const FileRequest&, std::function<void (const juce::File&)> onChosen) = 0;

    struct Question
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::QuestionIcon;
        juce::String title, message, confirmText, cancelText;
    };
    virtual void ask (const Question&, std::function<void (bool confirmed)> onAnswer) = 0;

    virtual void revealInFileManager (const juce::File&) = 0;

    // A message with one OK button and no answer; by default JUCE's asynchronous message box.
    struct Notice
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
        juce::String title, message;
    };
    virtual void tell (const Notice& notice);

    // The real dialogs; one chooser at a time, a new request replacing the one in flight.
    static DesktopServices& getDefault();
};
} // namespace zu::gui
