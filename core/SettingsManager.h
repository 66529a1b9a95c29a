#pragma once

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>

namespace zu
{
// The per-user settings that are not part of a plug-in state: the last folders the user chose
// (persisted in a small JSON file) and a few in-memory values shared by every processor and
// editor of the process.
class SettingsManager
{
public:
    using UIScaleFactor = int;
    using LooperMode = int;

    static SettingsManager& getInstance();

    // A store on its own file, for tests; the process uses getInstance.
    explicit SettingsManager (juce::File settingsFile);

    static juce::File getDefaultSettingsFile();

    void loadSettings();
    void saveSettings();

    // Longer folder paths (from a state or a chooser) are ignored, so the settings file always
    // stays far below its own read cap and reads back.
    static constexpr int maxFolderPathLength = 4096;
    static bool isStorableFolderPath (const juce::String& path) noexcept { return path.length() <= maxFolderPathLength; }

    void setLastPresetDirectory (const juce::String& path);
    void setLastThemeDirectory (const juce::String& path);
    void setLastAudioDirectory (const juce::String& path);
    juce::String getLastPresetDirectory() const;
    juce::String getLastThemeDirectory() const;
    juce::String getLastAudioDirectory() const;

    float getUiScaleValue() const noexcept;

    LooperMode getLooperMode() const noexcept { return looperMode.load (std::memory_order_relaxed); }
    bool getDisplaySignalLevels() const noexcept { return displaySignalLevels.load(); }

    // Store a new looper mode or display flag; return whether it changed. The processor then fires
    // the callbacks through the two notify functions, which always run them on the message thread.
    bool storeLooperMode (LooperMode mode) noexcept;
    bool storeDisplaySignalLevels (bool display) noexcept;
    void notifyLooperModeChanged (LooperMode mode);
    void notifySettingsChanged();

    std::function<void()> onSettingsChanged;
    std::function<void (bool)> onPerformanceMetricsChanged;
    std::function<void (UIScaleFactor)> onUIScaleChanged;
    std::function<void (LooperMode)> onLooperModeChanged;

    bool showPerformanceMetrics = false;
    UIScaleFactor uiScaleStep = 0;

private:
    bool setFolder (juce::String& member, const juce::String& path);
    juce::String toJson() const;

    const juce::File file;
    juce::String lastPresetDirectory, lastThemeDirectory, lastAudioDirectory;
    // Restores on host threads write the folders while the message thread reads them.
    mutable juce::CriticalSection folderLock;
    std::atomic<LooperMode> looperMode { 1 };
    std::atomic<bool> displaySignalLevels { true };
};
} // namespace zu
