#include "FuzzProcessor.h"
#include "core/SettingsManager.h"

// The per-user settings file, read by the process-wide store. Its save is the store's own: what it
// writes back must read the same.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& harness = zu::fuzz::FuzzProcessor::get();
    auto& settings = zu::SettingsManager::getInstance();
    const auto file = zu::SettingsManager::getDefaultSettingsFile();
    file.getParentDirectory().createDirectory();
    zu::fuzz::require (file.replaceWithData (data, size), "settings file written");

    settings.loadSettings();
    settings.saveSettings();
    const zu::SettingsManager reread (file);
    zu::fuzz::require (reread.getLastPresetDirectory() == settings.getLastPresetDirectory()
                           && reread.getLastThemeDirectory() == settings.getLastThemeDirectory()
                           && reread.getLastAudioDirectory() == settings.getLastAudioDirectory(),
                       "saved settings read back the same");

    harness.play();
    return 0;
}
