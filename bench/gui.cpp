/*
 * Times how long single widgets take to paint into an offscreen image. Each widget is first put
 * into a state that gives it much to draw, then handed to paintRepeatedly, which sizes it, lends
 * it the shared look-and-feel and paints it in the timed loop. The disabled overlay belongs to the
 * look-and-feel itself and is drawn without a component. As gui() is shared between benchmarks,
 * what one changes there it puts back.
 */
#include "GuiBench.h"

#include "gui/modulation/ModulationReadout.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuLevelMeter.h"

#include <cmath>

// Paint costs of the kit's hot drawing, each beside a plain fillRect of the same area
// (BM_FillRect/width/height).
namespace
{
using namespace zu::bench;

void BM_FillRect (benchmark::State& state)
{
    fillRectRepeatedly (state, (int) state.range (0), (int) state.range (1), juce::Colours::grey.withAlpha (0.5f));
}

// Paints the whole component, on the program's look-and-feel, into an image of its size.
void paintRepeatedly (benchmark::State& state, juce::Component& c, int width, int height)
{
    c.setLookAndFeel (&gui().lf);
    c.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Child components are painted too, so a slider's text box counts in its figure.
        c.paintEntireComponent (g, true);
    }
    // Detached before returning, so that the component keeps no link to a look-and-feel it does
    // not own.
    c.setLookAndFeel (nullptr);
}

void BM_RotaryKnobAllArcs (benchmark::State& state)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setName ("Threshold");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.4, juce::dontSendNotification);
    knob.getProperties().set ("randomizable", true);
    knob.getProperties().set ("hasModulation", true);
    // Set apart from the knob's own 0.4, so the modulated position does not fall on the value.
    knob.getProperties().set ("modulationModulatedNorm", 0.7);
    paintRepeatedly (state, knob, 100, 100);
}

void BM_RangeKnobAllArcs (benchmark::State& state)
{
    zu::gui::TwoValueRotarySlider knob;
    knob.setName ("Delay");
    knob.setValues (0.3, 0.7, false);
    knob.colourOuterSegments = true;
    knob.getProperties().set ("randomizable", true);
    // The modulated ends, 0.1 and 0.9, lie outside the range 0.3 to 0.7, so neither coincides with
    // a set value.
    knob.setLowModulationDisplay (true, 0.1f);
    knob.setHighModulationDisplay (true, 0.9f);
    paintRepeatedly (state, knob, 100, 100);
}

void BM_LevelMeter (benchmark::State& state)
{
    zu::zuLevelMeter meter;
    meter.setLevel (-12.0f);
    paintRepeatedly (state, meter, 12, 120);
}

// The modulator editor's readout with a full history; its 400 x 60 chart is what the 30 Hz tick
// repaints.
void BM_ModulationHistory (benchmark::State& state)
{
    zu::gui::ModulationReadout readout;
    zu::gui::ModulationReading reading;
    reading.hasManager = true;
    // One reading per history place. The sine repeats about every 63 readings and stays within 0.3
    // of zero, so the chart has a moving curve to draw.
    for (int i = 0; i < zu::gui::ModulationReadout::historySize; ++i)
    {
        reading.normalisedModulation = std::sin ((float) i * 0.1f) * 0.3f;
        readout.showReading (reading);
    }
    paintRepeatedly (state, readout, 485, 60);
}

void BM_DisabledOverlay (benchmark::State& state)
{
    auto& lf = gui().lf;
    lf.disabledOverlayDither = state.range (0) != 0;
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        lf.drawDisabledOverlay (g, image.getBounds());
    }
    // The look-and-feel is shared, so the switch must not stay on for later benchmarks.
    lf.disabledOverlayDither = false;
}
} // namespace

// The sizes pair with the drawings here: the knobs, the level meter, the history chart and the
// disabled overlay.
BENCHMARK (BM_FillRect)->Args ({ 100, 100 })->Args ({ 12, 120 })->Args ({ 400, 60 })->Args ({ 400, 300 });
BENCHMARK (BM_RotaryKnobAllArcs);
BENCHMARK (BM_RangeKnobAllArcs);
BENCHMARK (BM_LevelMeter);
BENCHMARK (BM_ModulationHistory);
BENCHMARK (BM_DisabledOverlay)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
