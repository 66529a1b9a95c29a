#pragma once

#include "core/ParameterUndoRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class zuCustomLookAndFeel;

namespace zu::dsp
{
class GraphicEQ;
}

namespace zu::gui
{
class EffectPanelFrame;

// What the graphic and the parametric EQ graphs share: the log frequency axis, the dB ladder,
// the spectrum drawing and the pen cursor.
namespace eqgraph
{
    constexpr int spectrumBins = 1024;
    using Spectrum = std::array<float, spectrumBins>;

    float frequencyToX (float frequency, float x, float w) noexcept;
    // t is the normalised horizontal position, clamped to 0..1.
    float positionToFrequency (float t) noexcept;
    // The first of 6, 12, 24, ... 512 that holds |peak|, else 1024.
    float dbRangeFor (float peak) noexcept;

    // The filled and stroked spectrum over (x, y, w, h), bins at sampleRate / 2048 Hz.
    void drawSpectrum (juce::Graphics&, const Spectrum& levels, double sampleRate, juce::Rectangle<float> area, juce::Colour colour);

    // The EQ panels sit inside their slot's selector, which draws the frame, switch and meters.
    void hideSlotFrame (EffectPanelFrame&);
} // namespace eqgraph

// The graphic EQ's response over 20 Hz .. 20 kHz on an automatic dB scale, with the pre and post
// spectra; dragging draws the band values at the pointer's height while the scale stays frozen.
class GraphicEQCurveGraph : public juce::Component
{
public:
    GraphicEQCurveGraph();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    dsp::GraphicEQ* effect = nullptr;
    bool isDragging = false;
    float dbRange = 6.0f;
    float frozenDbRange = 0.0f;
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    // Opens the undo step a drag over the bands is (the owning panel knows the processor).
    std::function<core::ParameterUndoRecorder::EditHold()> holdEdit;
    eqgraph::Spectrum preSpectrum {}, postSpectrum {};
    int spectrumMode = 0;

    static constexpr int curvePoints = 256;
    // The response approximation in dB at the curve's points, from the effect's current values.
    void computeResponse (std::array<float, curvePoints>& response) const;
    // The band the pointer sets and the value it gets, as mouseDown and mouseDrag apply them.
    void applyPosition (juce::Point<float> position);

private:
    core::ParameterUndoRecorder::EditHold dragEdit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQCurveGraph)
};
} // namespace zu::gui
