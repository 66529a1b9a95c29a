#pragma once

#include "core/ParameterIds.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/panels/tone/GraphicEQCurveGraph.h"

namespace zu::dsp
{
class GraphicEQ;
}

namespace zu::gui
{
class DesktopServices;

// The graphic EQ of an EQ slot: strength, Q, output, band count and analyser mode, the drawable
// response graph and "Load IR", which fits the band values to an impulse response. It lives in the
// slot's EQ selector, which carries the slot's enable switch, meters and disabled overlay, so the
// frame's own title, switch and meters stay hidden here.
class GraphicEQComponent : public EffectPanelFrame
{
public:
    // Without services the chooser is the desktop's own (DesktopServices::getDefault).
    explicit GraphicEQComponent (zuCustomLookAndFeel* lookAndFeel, DesktopServices* services = nullptr);
    ~GraphicEQComponent() override;

    void setup (dsp::GraphicEQ* effect, juce::AudioProcessorValueTreeState* store, const juce::String& geqPrefix, const juce::String& eqPrefix);

    // Every band value drawn anew, or all flat; neither restarts the crossfade.
    void randomizeBands();
    void resetBands();

    void randomizeParameters (float amount = 1.0f) override;
    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;

    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void visibilityChanged() override;
    // The spectrum copy, at 20 Hz while the panel shows.
    void timerCallback() override;

    // The click on "Load IR": an asynchronous chooser, then the match with the chosen file.
    void loadImpulseResponse();

    zuRandomizableSlider& strengthKnob;
    zuRandomizableSlider& filterQKnob;
    juce::TextButton loadIrButton;
    zuRandomizableComboBox& bandsCombo;
    GraphicEQCurveGraph curveGraph;
    zuRandomizableSlider& outputKnob;
    zuRandomizableComboBox fftModeCombo;

private:
    static constexpr int mediumKnob = 60, padding = 5;

    std::array<std::pair<zuRandomizableSlider*, const char*>, 3> knobs() { return { { { &strengthKnob, zu::ids::graphicEq::strength }, { &filterQKnob, zu::ids::graphicEq::q }, { &outputKnob, zu::ids::graphicEq::output } } }; }

    dsp::GraphicEQ* graphicEq = nullptr;
    juce::String geqPrefix;
    DesktopServices* desktopServices = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> fftModeAttachment;
    eqgraph::Spectrum preSpectrumBuffer {}, postSpectrumBuffer {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQComponent)
};
} // namespace zu::gui
