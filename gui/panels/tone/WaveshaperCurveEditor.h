#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ParameterUndoRecorder.h"
#include "core/RandomizableStates.h"
#include "gui/widgets/zuGradientButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"

class zuCustomLookAndFeel;

namespace zu::dsp
{
class WaveshaperCurve;
}

namespace zu::gui
{
// Shows the amplifier's 1025-point transfer curve and edits it in place: freehand drawing in the
// square plot, a preset box and a smoothing button. It keeps no copy of the curve between paints,
// so every paint draws the table the audio thread plays from.
class WaveshaperCurveEditor : public juce::Component
{
public:
    explicit WaveshaperCurveEditor (zuCustomLookAndFeel* lookAndFeel);
    ~WaveshaperCurveEditor() override;

    void setCurve (dsp::WaveshaperCurve* curveToEdit);
    void refreshFromCurve();
    void setRandomizationContext (RandomizableStateMap* map);

    // Brings the preset box in line with the curve (to "Custom" after a drawn edit).
    void afterEdit();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Curve coordinates (-1..1 both ways, y up) of a pixel, clamped to the plot's edges.
    juce::Point<float> toCurve (juce::Point<int> pixel) const;
    // Number of smoothing passes a click at `amount` (0 left end .. 1 right end) asks for.
    static int smoothingPasses (float amount);

    dsp::WaveshaperCurve* getCurve() const noexcept { return curve; }
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    bool isDrawingStroke() const noexcept { return isDrawing; }

    zuRandomizableComboBox presetCombo;
    zuGradientButton smoothButton;
    // Opens the undo step a stroke or a choice here is (the owning panel knows the processor).
    std::function<core::ParameterUndoRecorder::EditHold()> holdEdit;

private:
    core::ParameterUndoRecorder::EditHold openEdit() const;
    void presetChosen();
    void smoothClicked (float amount);
    void selectCurrentPreset();

    dsp::WaveshaperCurve* curve = nullptr;
    core::ParameterUndoRecorder::EditHold strokeEdit;
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    juce::MouseCursor drawCursor;
    bool isDrawing = false;
    float lastX = 0.0f, lastY = 0.0f;
    juce::Rectangle<int> plotArea;
    RandomizableStateMap* stateMap = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveshaperCurveEditor)
};
} // namespace zu::gui
