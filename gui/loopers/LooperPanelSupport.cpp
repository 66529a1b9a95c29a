/*
 * Turns clicks on transport buttons into short parameter pulses and holds the small rules the
 * audio panels share for time texts, speed buttons, folders and save names. The functions keep no
 * state of their own: they work on the store, settings and services passed in. Anything answered
 * later, such as the second half of a pulse or a replace question, carries its own copies of what
 * it needs.
 */
#include "gui/loopers/LooperPanelSupport.h"

#include "gui/widgets/zuTextButton.h"

namespace zu::gui::looperpanel
{
namespace
{
    // Takes a normalised value from 0 to 1 and does nothing for an unknown ID.
    void setParameter (juce::AudioProcessorValueTreeState& store, const juce::String& id, float value)
    {
        if (auto* parameter = store.getParameter (id))
            parameter->setValueNotifyingHost (value);
    }
} // namespace

void pulseParameter (juce::AudioProcessorValueTreeState* store, const juce::String& id)
{
    if (store == nullptr || store->getParameter (id) == nullptr)
        return;
    setParameter (*store, id, 1.0f);
    // The store belongs to the processor, which outlives every panel; the ID is looked up again.
    juce::MessageManager::callAsync ([store, id]
                                     { setParameter (*store, id, 0.0f); });
}

// Captures store and menu by reference and only the ID by value. The caller's pointer and callback
// must therefore outlive the button's handlers, so pass members, not locals or temporaries.
void wireTransportButton (zuTextButton& button, const juce::String& id, juce::AudioProcessorValueTreeState* const& store, const TransportMenuCallback& menu)
{
    button.onClick = [&store, id]
    { pulseParameter (store, id); };
    auto openMenu = [&store, &menu, id] (juce::Point<int> screenPosition)
    {
        if (! menu || store == nullptr)
            return;
        if (auto* parameter = store->getParameter (id))
            menu (parameter, screenPosition);
    };
    button.onRightClickAt = openMenu;
    button.onAltClick = openMenu;
}

juce::String formatMinutesSeconds (double seconds)
{
    // Minutes do not roll over into hours: 75.9 gives "1:15" and 3605 gives "60:05".
    const int whole = std::max ((int) seconds, 0);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

void showSpeed (juce::Button& halfSpeed, juce::Button& doubleSpeed, int speedIndex, juce::Colour fill, juce::Colour track)
{
    struct Row
    {
        const char *halfText, *doubleText;
        float halfFill, doubleFill; // alpha of the fill colour, 0 for the track colour
    };
    // Indexed by speedIndex, with the middle row as the unfilled one. Each step outwards shifts
    // both texts and raises the fill: index 3 shows x1 and x2 with the right button at half alpha,
    // index 4 shows x2 and x4 at full alpha.
    static constexpr Row rows[] {
        { "/4", "/2", 1.0f, 0.0f },
        { "/2", "x1", 0.5f, 0.0f },
        { "/2", "x2", 0.0f, 0.0f },
        { "x1", "x2", 0.0f, 0.5f },
        { "x2", "x4", 0.0f, 1.0f },
    };
    if (speedIndex < 0 || speedIndex >= (int) std::size (rows))
        return;
    const auto& row = rows[speedIndex];
    auto colour = [&] (float alpha)
    { return alpha > 0.0f ? fill.withAlpha (alpha) : track; };
    halfSpeed.setButtonText (row.halfText);
    halfSpeed.setColour (juce::TextButton::buttonColourId, colour (row.halfFill));
    doubleSpeed.setButtonText (row.doubleText);
    doubleSpeed.setColour (juce::TextButton::buttonColourId, colour (row.doubleFill));
}

juce::File audioStartFolder (const SettingsManager& settings, const juce::File& fallback)
{
    const auto stored = settings.getLastAudioDirectory();
    // The order matters: juce::File expects an absolute path, so the text is tested before a File
    // is built from it.
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).isDirectory())
        return juce::File (stored);
    return fallback;
}

void rememberAudioFolder (SettingsManager& settings, const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path == settings.getLastAudioDirectory())
        return;
    settings.setLastAudioDirectory (path);
    settings.saveSettings();
}

juce::File withWavExtension (const juce::File& chosen)
{
    // Replaces an existing extension instead of appending, so "take.mp3" becomes "take.wav", as
    // does plain "take".
    return chosen.hasFileExtension ("wav") ? chosen : chosen.withFileExtension ("wav");
}

void resolveWavTarget (DesktopServices& services, const juce::File& chosen, std::function<void (const juce::File&)> save)
{
    const auto target = withWavExtension (chosen);
    // An unchanged name was already seen by the file chooser, so asking here would ask twice; a
    // renamed one that does not exist yet has nothing to replace.
    if (target == chosen || ! target.exists())
    {
        save (target);
        return;
    }

    DesktopServices::Question question;
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.title = "Replace File";
    question.message = "\"" + target.getFileName() + "\" already exists.\nDo you want to replace it?";
    question.confirmText = "Replace";
    question.cancelText = "Cancel";
    // The answer may arrive after this function returns, so the lambda owns the target and the
    // save function. On cancel, save is dropped without being called.
    services.ask (question, [target, save = std::move (save)] (bool confirmed)
                  {
                      if (confirmed)
                          save (target); });
}

void reportRecordingOutOfMemory (DesktopServices& services, std::atomic<bool>& flag)
{
    // Reads and clears in one atomic step, so a flag raised by another thread between the two
    // cannot be lost.
    if (flag.exchange (false))
        services.tell ({ juce::MessageBoxIconType::WarningIcon, "Recording Stopped", "Recording stopped: out of memory. What was recorded is kept." });
}
} // namespace zu::gui::looperpanel
