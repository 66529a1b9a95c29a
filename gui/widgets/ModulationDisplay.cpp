#include "gui/widgets/ModulationDisplay.h"
#include "gui/widgets/zuRandomizableSlider.h"

namespace zu::gui
{
void ModulationDisplay::add (zuRandomizableSlider& slider)
{
    if (contains (slider))
        return;
    sliders.push_back (&slider);
    if (! isTimerRunning())
        startTimerHz (30);
}

void ModulationDisplay::remove (zuRandomizableSlider& slider)
{
    sliders.erase (std::remove (sliders.begin(), sliders.end(), &slider), sliders.end());
    if (sliders.empty())
        stopTimer();
}

bool ModulationDisplay::contains (const zuRandomizableSlider& slider) const
{
    return std::find (sliders.begin(), sliders.end(), &slider) != sliders.end();
}

void ModulationDisplay::timerCallback()
{
    // By index: a refresh may hide a slider, which takes it off the list.
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->refreshModulationDisplay();
}
} // namespace zu::gui
