#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/widgets/zuCustomLookAndFeel.h"

// What the paint benchmarks share: JUCE's GUI started once per program with the program's
// look-and-feel, and a plain fill of the measured area as the baseline.
namespace zu::bench
{
struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
    zuCustomLookAndFeel lf;
};

inline Gui& gui()
{
    static Gui instance;
    return instance;
}

// Fills an image of the given size with one colour, over and over.
inline void fillRectRepeatedly (benchmark::State& state, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRect (image.getBounds());
    }
}
} // namespace zu::bench
