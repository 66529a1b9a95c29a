#include <benchmark/benchmark.h>

#include "gui/modulation/ModulationReadout.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuLevelMeter.h"

#include <juce_events/juce_events.h>

#include <cmath>

// Paint costs of the kit's hot drawing, each beside a plain fillRect of the same area.
namespace
{
struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
    zuCustomLookAndFeel lf;
};

Gui& gui()
{
    static Gui instance;
    return instance;
}

void paintInto (juce::Image& image, juce::Component& c)
{
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
}

void BM_FillRectKnobArea (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::orange);
        g.fillRect (image.getBounds());
    }
}

void BM_RotaryKnobAllArcs (benchmark::State& state)
{
    auto& lf = gui().lf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&lf);
    knob.setName ("Threshold");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.4, juce::dontSendNotification);
    knob.getProperties().set ("randomizable", true);
    knob.getProperties().set ("hasModulation", true);
    knob.getProperties().set ("modulationModulatedNorm", 0.7);
    knob.setBounds (0, 0, 100, 100);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    for (auto _ : state)
        paintInto (image, knob);
    knob.setLookAndFeel (nullptr);
}

void BM_RangeKnobAllArcs (benchmark::State& state)
{
    zu::gui::TwoValueRotarySlider knob;
    knob.setLookAndFeel (&gui().lf);
    knob.setName ("Delay");
    knob.setValues (0.3, 0.7, false);
    knob.colourOuterSegments = true;
    knob.getProperties().set ("randomizable", true);
    knob.setLowModulationDisplay (true, 0.1f);
    knob.setHighModulationDisplay (true, 0.9f);
    knob.setBounds (0, 0, 100, 100);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    for (auto _ : state)
        paintInto (image, knob);
    knob.setLookAndFeel (nullptr);
}

void BM_FillRectHistoryArea (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 400, 60, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::darkgrey);
        g.fillRect (image.getBounds());
    }
}

// The modulator editor's readout with a full history (its chart is what the 30 Hz tick repaints).
void BM_ModulationHistory (benchmark::State& state)
{
    zu::gui::ModulationReadout readout;
    readout.setLookAndFeel (&gui().lf);
    readout.setBounds (0, 0, 485, 60);
    zu::gui::ModulationReading reading;
    reading.hasManager = true;
    for (int i = 0; i < zu::gui::ModulationReadout::historySize; ++i)
    {
        reading.normalisedModulation = std::sin ((float) i * 0.1f) * 0.3f;
        readout.showReading (reading);
    }
    juce::Image image (juce::Image::ARGB, 485, 60, true);
    for (auto _ : state)
        paintInto (image, readout);
    readout.setLookAndFeel (nullptr);
}

void BM_FillRectMeterArea (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 12, 120, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::green);
        g.fillRect (image.getBounds());
    }
}

void BM_LevelMeter (benchmark::State& state)
{
    zu::zuLevelMeter meter;
    meter.setLookAndFeel (&gui().lf);
    meter.setBounds (0, 0, 12, 120);
    meter.setLevel (-12.0f);
    juce::Image image (juce::Image::ARGB, 12, 120, true);
    for (auto _ : state)
        paintInto (image, meter);
    meter.setLookAndFeel (nullptr);
}

void BM_FillRectPanelArea (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::grey.withAlpha (0.5f));
        g.fillRect (image.getBounds());
    }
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
    lf.disabledOverlayDither = false;
}
} // namespace

BENCHMARK (BM_FillRectKnobArea);
BENCHMARK (BM_RotaryKnobAllArcs);
BENCHMARK (BM_RangeKnobAllArcs);
BENCHMARK (BM_FillRectHistoryArea);
BENCHMARK (BM_ModulationHistory);
BENCHMARK (BM_FillRectMeterArea);
BENCHMARK (BM_LevelMeter);
BENCHMARK (BM_FillRectPanelArea);
BENCHMARK (BM_DisabledOverlay)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
