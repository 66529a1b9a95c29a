/*
 * Polls modulation on a timer and passes the readings to registered readouts. watch starts the
 * timer with the first readout and unwatch stops it with the last. read is static and stateless,
 * so a reading can also be taken without a monitor. The manager and the parameter store are raw
 * pointers, so both must outlive the monitor.
 */
#include "gui/modulation/ModulationMonitor.h"

#include "modulation/zuModulationManager.h"

#include <map>

namespace zu::gui
{
namespace
{
    constexpr int maximumTextLength = 64;
}

ModulationMonitor::ModulationMonitor (modulation::zuModulationManager* modulationManager, juce::AudioProcessorValueTreeState* store)
    : manager (modulationManager), parameters (store)
{
}

ModulationMonitor::~ModulationMonitor()
{
    stopTimer();
}

void ModulationMonitor::watch (ModulationReadout& readout)
{
    // A second watch of the same readout is ignored; otherwise it would get two readings per tick
    // and its chart would run at double speed.
    for (const auto& r : readouts)
        if (r.getComponent() == &readout)
            return;
    readouts.emplace_back (&readout);
    if (! isTimerRunning())
        startTimerHz (refreshHz);
}

void ModulationMonitor::unwatch (ModulationReadout& readout)
{
    // Pointers to deleted readouts are swept out here too.
    readouts.erase (std::remove_if (readouts.begin(), readouts.end(), [&readout] (const auto& r)
                                    { return r == nullptr || r.getComponent() == &readout; }),
                    readouts.end());
    if (readouts.empty())
        stopTimer();
}

ModulationReading ModulationMonitor::read (modulation::zuModulationManager* manager, juce::AudioProcessorValueTreeState* parameters, const juce::String& parameterID)
{
    ModulationReading reading;
    reading.hasManager = manager != nullptr;
    auto* parameter = parameters != nullptr ? parameters->getParameter (parameterID) : nullptr;
    reading.hasParameter = parameter != nullptr;
    if (manager == nullptr)
        return reading;

    if (parameter != nullptr)
    {
        const auto modulated = manager->getModulatedValue (parameterID);
        // getText expects a normalised value, so the modulated value is mapped back first: 120 in
        // a linear range of 20 to 220 becomes 0.5. The clamp keeps the text inside the parameter's
        // range.
        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getNormalisableRange().convertTo0to1 (modulated));
        reading.baseText = "Base: " + parameter->getText (parameter->getValue(), maximumTextLength);
        reading.modText = "Mod: " + parameter->getText (normalised, maximumTextLength);
    }
    reading.normalisedModulation = manager->getNormalisedModulation (parameterID);
    return reading;
}

void ModulationMonitor::timerCallback()
{
    // This has to come first, because the loop below dereferences each pointer unchecked.
    readouts.erase (std::remove (readouts.begin(), readouts.end(), nullptr), readouts.end());

    std::map<juce::String, ModulationReading> readings;
    for (auto& readout : readouts)
    {
        const auto& id = readout->getParameterID();
        auto it = readings.find (id);
        if (it == readings.end())
            it = readings.emplace (id, read (manager, parameters, id)).first;
        readout->showReading (it->second);
    }
}
} // namespace zu::gui
