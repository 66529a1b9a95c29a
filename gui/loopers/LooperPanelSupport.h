#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/SettingsManager.h"
#include "gui/shell/DesktopServices.h"

#include <atomic>
#include <functional>

class zuTextButton;

// What the looper panels and the test player panel share: momentary parameter presses, the
// transport's host menu, the speed buttons, the time texts and the audio-file dialogs' rules.
namespace zu::gui::looperpanel
{
using TransportMenuCallback = std::function<void (juce::RangedAudioParameter*, juce::Point<int>)>;

// Sets the parameter to 1 now and back to 0 one message-loop turn later, so a click reaches the
// DSP as a rising edge just as automation or a mapped controller does.
void pulseParameter (juce::AudioProcessorValueTreeState* store, const juce::String& id);

// Left click pulses the parameter; Alt+click and right click open the host's menu for it instead.
void wireTransportButton (zuTextButton& button, const juce::String& id, juce::AudioProcessorValueTreeState* const& store, const TransportMenuCallback& menu);

// "m:ss" of the seconds truncated to whole seconds, negative as 0.
juce::String formatMinutesSeconds (double seconds);

// The half- and double-speed buttons' texts and colours for a speed index 0..4; others change nothing.
void showSpeed (juce::Button& halfSpeed, juce::Button& doubleSpeed, int speedIndex, juce::Colour fill, juce::Colour track);

// The stored last audio folder when it names one, else the fallback.
juce::File audioStartFolder (const SettingsManager& settings, const juce::File& fallback);
// Stores the folder and writes the settings file only when it differs from the stored one.
void rememberAudioFolder (SettingsManager& settings, const juce::File& folder);

// The file with a ".wav" extension; one that already has it, in any case, is kept as chosen.
juce::File withWavExtension (const juce::File& chosen);

// Forces ".wav" on a chosen save target. When that renames it onto a file that exists, which the
// chooser's own overwrite warning never saw, asks first; save runs only with a confirmed target.
void resolveWavTarget (DesktopServices& services, const juce::File& chosen, std::function<void (const juce::File&)> save);

// Tells once, when the DSP set the flag, that a recording ran out of memory and what was kept.
void reportRecordingOutOfMemory (DesktopServices& services, std::atomic<bool>& flag);
} // namespace zu::gui::looperpanel
