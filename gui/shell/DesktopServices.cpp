/*
 * Implements the desktop requests with JUCE's asynchronous dialogs. Each call returns at once and
 * the answer arrives later through the completion, which is moved into the dialog's own callback.
 * One instance, created on first use, serves everyone who calls getDefault().
 */
#include "gui/shell/DesktopServices.h"

namespace zu::gui
{
namespace
{
    // Deleted with JUCE's GUI shutdown, so that a chooser still open goes before the message manager.
    class SystemDesktopServices final : public DesktopServices, private juce::DeletedAtShutdown
    {
    public:
        // Clearing the pointer keeps getDefault() from returning a deleted object.
        ~SystemDesktopServices() override { instance = nullptr; }
        static inline SystemDesktopServices* instance = nullptr;

        void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> onChosen) override
        {
            // The chooser is a member because it must live until its asynchronous callback has
            // run; assigning a new one destroys the previous.
            chooser = std::make_unique<juce::FileChooser> (request.title, initialChooserFile (request), request.patterns, true);
            int flags = request.saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
            flags |= request.choosingFolder ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles;
            if (request.warnAboutOverwriting)
                flags |= juce::FileBrowserComponent::warnAboutOverwriting;
            chooser->launchAsync (flags, [callback = std::move (onChosen)] (const juce::FileChooser& fc)
                                  { callback (fc.getResult()); });
        }

        void ask (const Question& question, std::function<void (bool)> onAnswer) override
        {
            auto options = juce::MessageBoxOptions()
                               .withIconType (question.icon)
                               .withTitle (question.title)
                               .withMessage (question.message)
                               .withButton (question.confirmText);
            // Without a cancel text it is a plain alert with one button.
            if (question.cancelText.isNotEmpty())
                options = options.withButton (question.cancelText);
            // With two buttons JUCE reports 1 for the first, so confirmText gives true and
            // cancelText false.
            juce::AlertWindow::showAsync (options, [callback = std::move (onAnswer)] (int result)
                                          { callback (result == 1); });
        }

        void revealInFileManager (const juce::File& file) override { file.revealToUser(); }

    private:
        std::unique_ptr<juce::FileChooser> chooser;
    };
} // namespace

void DesktopServices::tell (const Notice& notice)
{
    juce::AlertWindow::showMessageBoxAsync (notice.icon, notice.title, notice.message);
}

juce::File DesktopServices::initialChooserFile (const FileRequest& request)
{
    // Saving "a.txt" from folder "x" starts at "x/a.txt"; opening starts at "x" and ignores the
    // name.
    return request.saving && request.fileName.isNotEmpty() ? request.startFolder.getChildFile (request.fileName) : request.startFolder;
}

DesktopServices& DesktopServices::getDefault()
{
    // JUCE deletes the object at shutdown, so nobody else may. The check takes no lock and relies
    // on calls from the message thread.
    if (SystemDesktopServices::instance == nullptr)
        SystemDesktopServices::instance = new SystemDesktopServices();
    return *SystemDesktopServices::instance;
}
} // namespace zu::gui
