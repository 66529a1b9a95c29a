#include "FuzzProcessor.h"
#include "gui/widgets/ThemeColours.h"

// The theme file, read by every editor at its start. What the theme editor saves must read back as
// the theme that was loaded.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zu::fuzz::FuzzProcessor::get(); // the temporary HOME
    const auto file = zu::gui::ThemeColours::getDefaultFile();
    file.getParentDirectory().createDirectory();
    zu::fuzz::require (file.replaceWithData (data, size), "theme file written");

    const zu::gui::ThemeColours loaded;
    zu::fuzz::require (loaded.saveToDefaultFile(), "theme saved");
    const zu::gui::ThemeColours reread;
    zu::fuzz::require (reread.toJsonText() == loaded.toJsonText(), "the saved theme reads back as the theme loaded");
    return 0;
}
