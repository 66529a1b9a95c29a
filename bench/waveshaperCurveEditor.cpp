#include "GuiBench.h"

#include "dsp/WaveshaperCurve.h"
#include "gui/panels/tone/WaveshaperCurveEditor.h"

// The curve editor builds its 1025-point path on every paint: its paint at the amplifier panel's
// sizes for scales 1 and 2, beside a plain fill of the same area (BM_FillRect/width/height), and
// the heaviest smoothing click beside a single pass.
namespace
{
using namespace zu::bench;

void BM_FillRect (benchmark::State& state)
{
    fillRectRepeatedly (state, (int) state.range (0), (int) state.range (1), juce::Colours::grey);
}

void BM_CurveEditorPaint (benchmark::State& state)
{
    const int width = (int) state.range (0), height = (int) state.range (1);
    zu::dsp::WaveshaperCurve curve;
    curve.loadPreset (17);
    zu::gui::WaveshaperCurveEditor editor (&gui().lf);
    editor.setLookAndFeel (&gui().lf);
    editor.setSize (width, height);
    editor.setCurve (&curve);
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    editor.setLookAndFeel (nullptr);
}

void BM_CurveSmoothing (benchmark::State& state)
{
    zu::dsp::WaveshaperCurve curve;
    for (auto _ : state)
    {
        curve.loadPreset (2);
        curve.smooth ((int) state.range (0));
        benchmark::DoNotOptimize (curve.table[512]);
    }
}
} // namespace

BENCHMARK (BM_FillRect)->Args ({ 210, 90 })->Args ({ 420, 180 });
BENCHMARK (BM_CurveEditorPaint)->Args ({ 210, 90 })->Args ({ 420, 180 });
BENCHMARK (BM_CurveSmoothing)->Arg (1)->Arg (9999)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
