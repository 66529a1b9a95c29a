#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/loopers/AdvancedLooperComponent.h"
#include "gui/loopers/LooperComponent.h"
#include "gui/panels/post/LimiterComponent.h"
#include "gui/visual/VisualizerComponent.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/zuLevelMeter.h"

class ZuEffectAudioProcessor;
class zuCustomLookAndFeel;

namespace zu::dsp
{
class Looper;
class AdvancedLooper;
} // namespace zu::dsp

namespace zu::gui
{
using LooperPanel = LooperComponent;
using AdvancedLooperPanel = AdvancedLooperComponent;
using LimiterPanel = LimiterComponent;

// The strip along the bottom of the editor: the active looper panel and the limiter panel in the
// order the chain runs them with a swap button between, the looper's meters, the visualiser (which
// can take the whole strip) and the performance readout.
class BottomSection : public juce::Component,
                      private juce::Timer
{
public:
    using ParameterMenuCallback = std::function<void (juce::RangedAudioParameter*, juce::Point<int>)>;

    static constexpr int baseHeight = 250;

    explicit BottomSection (zuCustomLookAndFeel* lookAndFeelToUse);
    ~BottomSection() override;

    void setProcessor (ZuEffectAudioProcessor& processor);
    void setHostParameterMenuCallback (ParameterMenuCallback callback);
    void randomizeLimiter (float amount = 1.0f);
    void resetLimiter();
    void setCpuFigures (float percent, double milliseconds);
    void setGuiFigures (double framesPerSecond, double milliseconds);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void lookAndFeelChanged() override;
    // Driven directly by tests instead of waiting for the 30 Hz tick.
    void timerCallback() override;

    bool isSetUp() const noexcept { return setUp; }
    bool isVisualizerMaximised() const noexcept { return visualizerMaximised; }
    bool isSwapped() const;
    // The looper panel the settings store's looper mode selects (1 advanced, else simple).
    static bool advancedModeSelected();

    LooperPanel& getLooperPanel() noexcept { return looperPanel; }
    AdvancedLooperPanel& getAdvancedLooperPanel() noexcept { return advancedLooperPanel; }
    LimiterPanel& getLimiterPanel() noexcept { return limiterPanel; }
    VisualizerComponent& getVisualizer() noexcept { return visualizer; }
    juce::Button& getSwapButton() noexcept { return swapButton; }
    zu::zuLevelMeter& getInputMeter() noexcept { return inputMeter; }
    zu::zuLevelMeter& getOutputMeter() noexcept { return outputMeter; }
    juce::Label& getPerformanceLabel() noexcept { return performanceLabel; }

private:
    void showLooperPanelForMode (int mode);
    void swapPositions();
    void rewritePerformanceText();
    juce::Component& activeLooperPanel();

    zuCustomLookAndFeel* lf;
    bool setUp = false;
    bool visualizerMaximised = false;
    ParameterMenuCallback hostMenuCallback;
    LooperPanel looperPanel;
    AdvancedLooperPanel advancedLooperPanel;
    LimiterPanel limiterPanel;
    VisualizerComponent visualizer;
    zu::gui::SvgIconButton swapButton { "swap" };
    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    zu::zuLevelMeter inputMeter, outputMeter;
    zu::dsp::Looper* looper = nullptr;
    zu::dsp::AdvancedLooper* advancedLooper = nullptr;
    juce::Label performanceLabel;
    float cpuPercent = 0.0f;
    double cpuMilliseconds = 0.0;
    double paintRate = 0.0;
    double paintMilliseconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomSection)
};
} // namespace zu::gui
