#include "GuiBench.h"

#include "core/ZuEffectAudioProcessor.h"
#include "gui/visual/FlowLineEngine.h"
#include "gui/visual/ParameterArtComponent.h"
#include "gui/visual/VisualizerComponent.h"

#include <chrono>
#include <cmath>
#include <thread>

// Costs of the visualiser's render work, the flow-line pass, the parameter-art paint and the
// threads' shutdown, each beside a plain baseline of the same size.
namespace
{
using namespace zu::bench;

constexpr double batchesPerSecond = 33.0;

// Share of one core at 33 batches per second, in percent (printed with a seconds unit, as the
// other benchmarks' core shares are).
void reportBatchCoreShare (benchmark::State& state)
{
    state.counters["core_percent"] = benchmark::Counter (1.0 / batchesPerSecond / 100.0,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<float> sineBatch (double cyclesPerSample)
{
    std::vector<float> out (zu::gui::VisualizerComponent::maxSamples);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (double) i);
    return out;
}

void BM_CopyScopeBatch (benchmark::State& state)
{
    const auto left = sineBatch (0.01), right = sineBatch (0.02);
    std::vector<float> a (left.size()), b (right.size());
    for (auto _ : state)
    {
        std::copy (left.begin(), left.end(), a.begin());
        std::copy (right.begin(), right.end(), b.begin());
        benchmark::DoNotOptimize (a.data());
        benchmark::ClobberMemory();
    }
    reportBatchCoreShare (state);
}

// One batch at FFT size 16384: push, then both spectra and both spectrogram columns. The render
// thread may take the batch first; then the loop waits for it, so each iteration is one batch.
void renderBatches (benchmark::State& state, int mode)
{
    zu::gui::VisualizerComponent v (gui().lf);
    v.setSize (1380, 235);
    juce::Image image (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
    {
        juce::Graphics g (image);
        v.paint (g); // lays out the panes
    }
    const auto panePoint = v.getLeftPane().getCentre().toFloat();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), panePoint, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &v, &v, juce::Time(), panePoint, juce::Time(), 1, false);
    while (v.getDisplayMode() != mode)
        v.mouseDown (press);

    const auto left = sineBatch (0.013), right = sineBatch (0.021);
    std::vector<float> localLeft (left.size()), localRight (right.size());
    for (auto _ : state)
    {
        const auto before = v.getRenderedBatchCount();
        v.pushSamples (left.data(), right.data(), (int) left.size());
        if (! v.renderPendingBatch (localLeft.data(), localRight.data()))
            while (v.getRenderedBatchCount() <= before)
                std::this_thread::yield();
    }
    reportBatchCoreShare (state);
}

void BM_VisualizerBatchSpectrum16384 (benchmark::State& state) { renderBatches (state, zu::gui::VisualizerComponent::spectrum); }
void BM_VisualizerBatchSpectrogram16384 (benchmark::State& state) { renderBatches (state, zu::gui::VisualizerComponent::spectrogram); }

zu::gui::ArtFrameState editorFrame()
{
    zu::gui::ArtFrameState st;
    st.area = { 10.0f, 0.0f, 1380.0f, 925.0f };
    st.pivot = st.area.getCentre();
    st.scale = 1.6f;
    st.rotation = 0.4f;
    st.rotationCos = std::cos (0.4f);
    st.rotationSin = std::sin (0.4f);
    st.offsetX = 120.0f;
    st.offsetY = -80.0f;
    return st;
}

void BM_RenderFlowLinesDefaults (benchmark::State& state)
{
    const zu::gui::FlowLineEngine engine;
    const auto st = editorFrame();
    zu::gui::FlowLineBuffer buffer;
    for (auto _ : state)
        benchmark::DoNotOptimize (engine.renderFlowLines (st, buffer));
    state.SetLabel (std::to_string (buffer.lines.size()) + " lines");
}

// Every range at its most expensive end: 999 lines of 999 steps through nine octaves of cellular noise.
void BM_RenderFlowLinesWorst (benchmark::State& state)
{
    const zu::gui::FlowLineEngine engine;
    auto st = editorFrame();
    auto& fs = st.settings;
    fs.lineCount = 999;
    fs.stepsMin = fs.stepsMax = 999;
    fs.octavesMin = fs.octavesMax = 9;
    fs.noiseAlgorithm = 5;
    fs.traceDirection = 2;
    zu::gui::FlowLineBuffer buffer;
    for (auto _ : state)
        benchmark::DoNotOptimize (engine.renderFlowLines (st, buffer));
}

void BM_FillRectEditorArea (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    fillRectRepeatedly (state, 1400 * scale, 930 * scale, juce::Colours::orange);
}

struct RenderingView : zu::gui::ParameterArtComponent
{
    using ParameterArtComponent::ParameterArtComponent;
    bool shouldRender() const override { return true; }
};

// The view over the whole editor with the real parameter layout, lines ready, panels to avoid.
void BM_ParameterArtPaint (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    auto& lf = gui().lf;
    lf.uiScale = (float) scale;
    ZuEffectAudioProcessor processor;
    RenderingView view (lf);
    view.setSize (1400 * scale, 930 * scale);
    view.setValueTreeState (&processor.parameters);
    view.setPanelAreas ({ { 20 * scale, 120 * scale, 400 * scale, 300 * scale }, { 700 * scale, 500 * scale, 600 * scale, 250 * scale } });
    const auto passes = view.getCompletedPasses();
    view.timerCallback();
    while (view.getCompletedPasses() <= passes)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
    }
    lf.uiScale = 1.0f;
}

template <typename Make>
void measureDestruction (benchmark::State& state, Make&& make)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto object = make();
        std::this_thread::sleep_for (std::chrono::milliseconds (3)); // the thread is inside its loop
        state.ResumeTiming();
        object.reset();
    }
}

void BM_VisualizerDestructorJoin (benchmark::State& state)
{
    measureDestruction (state, []
                        { return std::make_unique<zu::gui::VisualizerComponent> (gui().lf); });
}

// The worker in the middle of a worst-case pass: the exit flag is read between lines.
void BM_ParameterArtDestructorJoinDuringPass (benchmark::State& state)
{
    static ZuEffectAudioProcessor processor;
    measureDestruction (state, []
                        {
        auto view = std::make_unique<RenderingView> (gui().lf);
        view->setSize (1400, 930);
        view->setValueTreeState (&processor.parameters);
        auto& fs = view->getSettings();
        fs.lineCount = 999;
        fs.stepsMin = fs.stepsMax = 999;
        fs.octavesMin = fs.octavesMax = 9;
        view->timerCallback();
        return view; });
}
} // namespace

BENCHMARK (BM_CopyScopeBatch);
BENCHMARK (BM_VisualizerBatchSpectrum16384)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_VisualizerBatchSpectrogram16384)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RenderFlowLinesDefaults)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderFlowLinesWorst)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_FillRectEditorArea)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParameterArtPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VisualizerDestructorJoin)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_ParameterArtDestructorJoinDuringPass)->Unit (benchmark::kMillisecond)->Iterations (10);

BENCHMARK_MAIN();
