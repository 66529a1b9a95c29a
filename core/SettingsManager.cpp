/*
 * Keeps three folder paths in memory and in a JSON file, beside a few values that live only in
 * memory. Construction loads the file; afterwards each folder setter goes through setFolder, which
 * checks the path, stores it under folderLock and then writes the whole file. The looper mode and
 * display flag are atomics whose store functions only report a change, and the separate notify
 * functions run the callbacks on the message thread.
 */
#include "core/SettingsManager.h"
#include "core/JsonDocumentReader.h"
#include "io/FileWriting.h"

#include <juce_events/juce_events.h>

namespace zu
{
namespace
{
    // The order is shared with the members array in loadSettings and the indices in toJson, so all
    // three must change together. Renaming a key loses the folder saved under the old name.
    constexpr const char* folderKeys[] = { "lastPresetDirectory", "lastThemeDirectory", "lastAudioDirectory" };

    // Runs f on the message thread: at once when already there, else posted.
    void onMessageThread (std::function<void()> f)
    {
        // Asks without creating, because JUCE's message manager takes the thread that creates it
        // as the message thread.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            f();
        else
            juce::MessageManager::callAsync (std::move (f));
    }
} // namespace

SettingsManager& SettingsManager::getInstance()
{
    static SettingsManager instance (getDefaultSettingsFile());
    return instance;
}

SettingsManager::SettingsManager (juce::File settingsFile)
    : file (std::move (settingsFile))
{
    loadSettings();
}

juce::File SettingsManager::getDefaultSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("quorvand lumetra")
        .getChildFile ("velmoric2_settings.json");
}

void SettingsManager::loadSettings()
{
    if (! file.existsAsFile())
        return;

    // Settings are a few short paths: anything large or deep is not ours, and keeps the defaults.
    juce::var parsed;
    if (JsonDocumentReader::readFile (file, parsed, { 1024 * 1024, 8 }).failed())
        return;

    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

    const juce::ScopedLock sl (folderLock);
    // A missing key or an overlong path leaves its own folder unchanged, and the others still
    // load.
    juce::String* members[] = { &lastPresetDirectory, &lastThemeDirectory, &lastAudioDirectory };
    for (size_t i = 0; i < std::size (folderKeys); ++i)
        if (object->hasProperty (folderKeys[i]))
            if (const auto path = object->getProperty (folderKeys[i]).toString(); isStorableFolderPath (path))
                *members[i] = path;
}

juce::String SettingsManager::toJson() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    {
        // The lock covers just the copying of the three paths, so they come from one moment and
        // the text is built without holding up readers.
        const juce::ScopedLock sl (folderLock);
        object->setProperty (folderKeys[0], lastPresetDirectory);
        object->setProperty (folderKeys[1], lastThemeDirectory);
        object->setProperty (folderKeys[2], lastAudioDirectory);
    }
    return juce::JSON::toString (juce::var (object.release()), false);
}

void SettingsManager::saveSettings()
{
    file.getParentDirectory().createDirectory();
    writeFileSafely (file, toJson());
}

bool SettingsManager::setFolder (juce::String& member, const juce::String& path)
{
    if (! isStorableFolderPath (path))
        return false;
    {
        const juce::ScopedLock sl (folderLock);
        // An unchanged path ends here and costs no disk write.
        if (member == path)
            return false;
        member = path;
    }
    // Runs after the lock is released, so a slow disk doesn't block threads asking for a folder.
    saveSettings();
    return true;
}

void SettingsManager::setLastPresetDirectory (const juce::String& path) { setFolder (lastPresetDirectory, path); }
void SettingsManager::setLastThemeDirectory (const juce::String& path) { setFolder (lastThemeDirectory, path); }
void SettingsManager::setLastAudioDirectory (const juce::String& path) { setFolder (lastAudioDirectory, path); }

juce::String SettingsManager::getLastPresetDirectory() const
{
    const juce::ScopedLock sl (folderLock);
    return lastPresetDirectory;
}

juce::String SettingsManager::getLastThemeDirectory() const
{
    const juce::ScopedLock sl (folderLock);
    return lastThemeDirectory;
}

juce::String SettingsManager::getLastAudioDirectory() const
{
    const juce::ScopedLock sl (folderLock);
    return lastAudioDirectory;
}

float SettingsManager::getUiScaleValue() const noexcept
{
    static constexpr float scales[] = { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
    // Steps count from 1: step 4 gives 1.25. Anything outside 1 to 6, including the initial 0,
    // gives -1.
    return uiScaleStep >= 1 && uiScaleStep <= 6 ? scales[uiScaleStep - 1] : -1.0f;
}

bool SettingsManager::storeLooperMode (LooperMode mode) noexcept
{
    // The exchange stores and compares in one atomic step, so if two threads set the same new
    // mode, one of them sees the change.
    return looperMode.exchange (mode) != mode;
}

bool SettingsManager::storeDisplaySignalLevels (bool display) noexcept
{
    return displaySignalLevels.exchange (display) != display;
}

void SettingsManager::notifyLooperModeChanged (LooperMode mode)
{
    // The mode is captured by value, so a posted call delivers the announced mode even if another
    // is stored meanwhile. The callback is looked up when the call runs, and this object must
    // still exist then.
    onMessageThread ([this, mode]
                     {
                         if (onLooperModeChanged)
                             onLooperModeChanged (mode); });
}

void SettingsManager::notifySettingsChanged()
{
    onMessageThread ([this]
                     {
                         if (onSettingsChanged)
                             onSettingsChanged(); });
}
} // namespace zu
