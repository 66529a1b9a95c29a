#pragma once

#include "gui/modulation/ModulationReadout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu::gui
{
// One 30 Hz timer for every modulation readout: each tick reads each watched parameter once (the
// only place that asks the engine, under its spin lock) and hands the reading to every readout
// showing that parameter. Readouts are held by safe pointers, so a closed editor needs no goodbye.
class ModulationMonitor : private juce::Timer
{
public:
    static constexpr int refreshHz = 30;

    ModulationMonitor (modulation::zuModulationManager* manager, juce::AudioProcessorValueTreeState* parameters);
    ~ModulationMonitor() override;

    void watch (ModulationReadout& readout);
    void unwatch (ModulationReadout& readout);
    int getNumWatched() const noexcept { return static_cast<int> (readouts.size()); }

    // What a tick reads for one parameter.
    static ModulationReading read (modulation::zuModulationManager* manager, juce::AudioProcessorValueTreeState* parameters, const juce::String& parameterID);

    // One tick; public so that tests and owners can drive it without waiting.
    void timerCallback() override;

private:
    modulation::zuModulationManager* manager = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::vector<juce::Component::SafePointer<ModulationReadout>> readouts;

    JUCE_DECLARE_NON_COPYABLE (ModulationMonitor)
};
} // namespace zu::gui
