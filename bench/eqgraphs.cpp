/*
 * Loads one processor and its two EQ panels with dense curves and spectra, then times their paint
 * code drawing into offscreen images. The fixture is built on first use and shared by the
 * benchmarks, so each one sets the scale before it reads a size or makes an image. The graph
 * benchmarks also report their pixel count, which lets their times be set against the fill of the
 * same area.
 */
#include <benchmark/benchmark.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/tone/GraphicEQComponent.h"
#include "gui/panels/tone/ParametricEQComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <juce_events/juce_events.h>

#include <cmath>

// Full repaints of the two EQ graphs at their heaviest (32 parametric bands with both spectra,
// 121 graphic bands with both spectra), at UI scale 1 and 2, each beside a plain fill of the same
// area (BM_FillGraphArea/kind/scale: kind 0 the parametric plot, 1 the graphic graph).
namespace
{
struct Fixture
{
    Fixture()
    {
        auto* params = &processor.parameters;
        // Takes values in the parameter's own units and converts them, because
        // setValueNotifyingHost expects 0 to 1.
        auto set = [params] (const juce::String& id, float value)
        {
            auto* parameter = params->getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        set ("eq1Enabled", 1.0f);
        set ("eq1FFTMode", 3.0f);
        set ("eq1Mode", 1.0f);
        set ("geq1Bands", 4.0f);
        // Eight types, repeated four times over the 32 bands.
        constexpr int types[] { 8, 3, 9, 8, 4, 7, 8, 11 };
        for (int i = 0; i < 32; ++i)
        {
            const auto n = juce::String (i);
            set ("peq1Type" + n, (float) types[i % 8]);
            // Steps of 0.3 octave, from 25 Hz to about 15.8 kHz at band 31.
            set ("peq1Freq" + n, 25.0f * std::pow (2.0f, (float) i * 0.3f));
            set ("peq1Gain" + n, std::sin ((float) i) * 0.8f);
            set ("peq1Q" + n, 0.2f + 0.025f * (float) i);
        }
        set ("peq1NumBands", 32.0f);
        // No message loop runs here, so a pending asynchronous update is carried out by hand
        // before the bands are randomised.
        processor.effectChain.graphicEq1.handleUpdateNowIfNeeded();
        processor.effectChain.graphicEq1.randomizeBands();

        // The address difference is the element's index: levels fall in a straight line from -20
        // at the first, through -40 halfway, to just above -60 at the last.
        for (auto& level : spectrum)
            level = -20.0f - 40.0f * (float) (&level - spectrum.data()) / (float) spectrum.size();

        parametric.setup (&processor.effectChain.parametricEq1, &processor.parameters, "peq1", "eq1");
        graphic.setup (&processor.effectChain.graphicEq1, &processor.parameters, "geq1", "eq1");
        graphic.curveGraph.preSpectrum = spectrum;
        graphic.curveGraph.postSpectrum = spectrum;
        graphic.curveGraph.spectrumMode = 3;

        // Audio through the chain gives the parametric EQ its own spectra to copy.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (1);
        // 40 blocks of 512 samples are about 0.43 s of noise between -0.25 and 0.25. The buffer is
        // refilled each time because processBlock works in place.
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock (buffer, midi);
        }
        // Called by hand as no timer fires without a message loop, and after the audio so that
        // there are spectra to fetch.
        parametric.timerCallback();
    }

    // The sizes are whole pixels: 1155 x 140 at scale 1, 2310 x 280 at scale 2. The look-and-feel
    // gets its scale first because setSize lays out a resized panel at once.
    void setScale (float scale)
    {
        lf.uiScale = scale;
        for (juce::Component* panel : { static_cast<juce::Component*> (&parametric), static_cast<juce::Component*> (&graphic) })
            panel->setSize ((int) (1155 * scale), (int) (140 * scale));
    }

    // Member order matters: JUCE must be up before the look-and-feel, processor and panels are
    // built, and the panels keep the address of lf. Destruction runs in reverse, so JUCE goes
    // last.
    juce::ScopedJuceInitialiser_GUI init;
    zuCustomLookAndFeel lf;
    ZuEffectAudioProcessor processor;
    zu::gui::ParametricEQComponent parametric { &lf };
    zu::gui::GraphicEQComponent graphic { &lf };
    zu::gui::eqgraph::Spectrum spectrum {};
};

// Built at the first call, which the benchmarks make ahead of their timed loops, so setup stays
// out of the figures.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

float scaleOf (const benchmark::State& state)
{
    return (float) state.range (0);
}

// The plot with a fresh dB range, as a band change repaints it.
void BM_ParametricGraph (benchmark::State& state)
{
    auto& f = fixture();
    f.setScale (scaleOf (state));
    const auto area = f.parametric.getRepaintArea();
    juce::Image image (juce::Image::ARGB, f.parametric.getWidth(), f.parametric.getHeight(), true);
    for (auto _ : state)
    {
        // The knob does not move; its handler is called directly, and its cost is part of the
        // figure.
        f.parametric.strengthKnob.onValueChange();
        juce::Graphics g (image);
        // The image covers the whole panel, so the clip limits drawing to the area that the pixel
        // counter reports.
        g.reduceClipRegion (area);
        f.parametric.paintOverChildren (g);
    }
    state.counters["pixels"] = (double) area.getWidth() * area.getHeight();
}

// Calls the graph's own paint directly, so neither the surrounding panel nor child components are
// drawn.
void BM_GraphicGraph (benchmark::State& state)
{
    auto& f = fixture();
    f.setScale (scaleOf (state));
    auto& graph = f.graphic.curveGraph;
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        graph.paint (g);
    }
    state.counters["pixels"] = (double) graph.getWidth() * graph.getHeight();
}

void BM_FillGraphArea (benchmark::State& state)
{
    auto& f = fixture();
    // The scale is the second argument here, after the kind, so scaleOf, which reads the first,
    // does not fit.
    f.setScale ((float) state.range (1));
    const auto area = state.range (0) == 0 ? f.parametric.getRepaintArea() : f.graphic.curveGraph.getLocalBounds();
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Half transparent, so that the fill has to blend with the pixels below instead of just
        // overwriting them.
        g.setColour (juce::Colours::grey.withAlpha (0.5f));
        g.fillRect (image.getBounds());
    }
}
} // namespace

BENCHMARK (BM_ParametricGraph)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GraphicGraph)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FillGraphArea)->Args ({ 0, 1 })->Args ({ 0, 2 })->Args ({ 1, 1 })->Args ({ 1, 2 })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
