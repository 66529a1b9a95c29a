#include <benchmark/benchmark.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "gui/widgets/ThemeColours.h"
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

// The main editor: opening it up to its first paint, and painting it whole with every tab built,
// each beside a plain fill of the same image (BM_FillWindow) as the baseline of the run.
namespace
{
struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
    ZuEffectAudioProcessor processor;
};

Gui& gui()
{
    static Gui instance;
    return instance;
}

void BM_FillWindow (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, (int) (1400 * scale), (int) (930 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::grey);
    }
}

void BM_OpenToFirstPaint (benchmark::State& state)
{
    auto& processor = gui().processor;
    processor.uiScale = 1.0f;
    juce::Image image (juce::Image::ARGB, 1400, 930, true);
    for (auto _ : state)
    {
        ZuEffectAudioProcessorEditor editor (processor);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        state.PauseTiming();
        zu::test::pumpMessages();
        state.ResumeTiming();
    }
}

void BM_PaintEverythingBuilt (benchmark::State& state)
{
    auto& processor = gui().processor;
    processor.uiScale = (float) state.range (0) / 100.0f;
    ZuEffectAudioProcessorEditor editor (processor);
    zu::test::pumpMessages();
    editor.buildPreTab();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
}

// One 30 ms tick of the editor's update timer at steady state (tabs built, nothing changing).
void BM_UpdateTimerTick (benchmark::State& state)
{
    auto& processor = gui().processor;
    processor.uiScale = 1.0f;
    ZuEffectAudioProcessorEditor editor (processor);
    zu::test::pumpMessages();
    editor.updateTimer.stopTimer();
    for (auto _ : state)
        editor.updateTimer.timerCallback();
}

// One theme change through the theme record's fan-out, reaching every built component, and the
// full repaint that follows; BM_PaintEverythingBuilt is the same paint without the change.
void BM_ReThemeEverythingBuilt (benchmark::State& state)
{
    auto& processor = gui().processor;
    processor.uiScale = (float) state.range (0) / 100.0f;
    ZuEffectAudioProcessorEditor editor (processor);
    zu::test::pumpMessages();
    editor.buildPreTab();
    auto& theme = zu::gui::ThemeColours::getInstance();
    const auto original = theme.backgroundColour;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    bool flip = false;
    for (auto _ : state)
    {
        flip = ! flip;
        theme.backgroundColour = flip ? original.contrasting (0.2f) : original;
        theme.onChange();
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    theme.backgroundColour = original;
    theme.onChange();
}
} // namespace

BENCHMARK (BM_FillWindow)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenToFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintEverythingBuilt)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReThemeEverythingBuilt)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_UpdateTimerTick)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
