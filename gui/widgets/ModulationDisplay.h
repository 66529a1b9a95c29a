#pragma once

#include <juce_events/juce_events.h>

#include <vector>

class zuRandomizableSlider;

namespace zu::gui
{
// The one 30 Hz timer behind the modulation display of every visible randomizable slider that
// has a modulation-value function. Shared through juce::SharedResourcePointer; it runs only while
// some slider is listed. Message thread only.
class ModulationDisplay : private juce::Timer
{
public:
    ModulationDisplay() = default;
    ~ModulationDisplay() override { stopTimer(); }

    void add (zuRandomizableSlider& slider);
    void remove (zuRandomizableSlider& slider);
    bool contains (const zuRandomizableSlider& slider) const;
    size_t size() const noexcept { return sliders.size(); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    // One refresh of every listed slider; public so that tests tick it themselves.
    void timerCallback() override;

private:
    std::vector<zuRandomizableSlider*> sliders;
};
} // namespace zu::gui
