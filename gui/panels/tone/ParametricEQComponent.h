#pragma once

#include "core/ParameterUndoRecorder.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/panels/tone/GraphicEQCurveGraph.h"
#include "gui/widgets/zuComboBox.h"

#include <optional>

namespace zu::dsp
{
class ParametricEQ;
}

namespace zu::gui
{
class ParametricEQBandEditorPanel;

// The parametric EQ of an EQ slot: every used band is a numbered node on the response graph
// (drag: frequency and gain; wheel: Q; double-click: add or remove), with the global controls, a
// band list and the floating band editor of the selected band. Every band edit goes through the
// parameter store; the effect object is read for drawing, hit testing and the spectra. It lives in
// the slot's EQ selector, which carries the slot's switch, meters and disabled overlay.
class ParametricEQComponent : public EffectPanelFrame
{
public:
    explicit ParametricEQComponent (zuCustomLookAndFeel* lookAndFeel);
    ~ParametricEQComponent() override;

    void setup (dsp::ParametricEQ* effect, juce::AudioProcessorValueTreeState* store, const juce::String& peqPrefix, const juce::String& eqPrefix);

    // Sets peqPrefix + field + band through the host; a parameter the store lacks is skipped.
    void setBandParameter (int band, const juce::String& field, float value);

    // The amount scales only the modulation randomisation, when the strip's toggle asks for it.
    void randomizeBands (float amount);
    // Leaves an empty EQ: all 32 bands and their modulation back to default, NumBands 0.
    void resetBands();
    void randomizeSelectedBand();
    void resetSelectedBand();
    void deleteSelectedBand();
    void removeBand (int index);
    void resetBandModulation (int band);

    void setDisabled (bool disabled);
    void selectBand (int index);
    int getSelectedBand() const noexcept { return selectedBand; }
    int hitTestNode (int px, int py) const;
    void refreshBandList();
    void updateBandEditor();
    ParametricEQBandEditorPanel* getBandEditor() const;
    dsp::ParametricEQ* getParametricEQ() const noexcept { return parametricEq; }

    float computeDbRange() const;
    juce::uint64 computeBandStateSignature() const;
    juce::Rectangle<int> getRepaintArea() const;
    juce::Rectangle<int> getGraphArea() const noexcept { return graphArea; }
    float getDbRange() const noexcept { return dbRange; }
    // The node's centre with the range in use, in this component's coordinates.
    juce::Point<float> getNodePosition (int band) const;

    void randomizeParameters (float amount = 1.0f) override;
    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void setModulationManager (modulation::zuModulationManager* manager) override;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    // Spectrum copy and change detection, at 30 Hz while the panel shows.
    void timerCallback() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // Band randomisation draws from this seed's sequence; system random otherwise.
    void setRandomSeed (juce::int64 seed) { seededRandom.emplace (seed); }

    zuRandomizableComboBox fftModeCombo;
    zuRandomizableSlider& outputKnob;
    zuRandomizableSlider& strengthKnob;
    zuRandomizableSlider& globalQKnob;
    zuComboBox bandList;
    juce::TextButton deleteBandButton;
    zu::zuExpandablePanelHost bandEditorHost;

private:
    void beginNodeGestures (int band);
    void endNodeGestures();
    float frequencyToX (float frequency) const noexcept;
    float xToFrequency (float px) const noexcept;
    float dbToY (float db, float range) const noexcept;
    float yToDb (float py, float range) const noexcept;
    // The band gain (-1..1) that puts a node at the pointer's height on the given range.
    float gainAt (float py, float range) const;
    int nodeRadius() const noexcept;
    void setNumBands (int count);
    bool isUnlocked (const juce::String& parameterID) const;
    juce::String bandId (const char* field, int band) const { return peqPrefix + field + juce::String (band); }
    // Fresh random values for the band's unlocked fields; afterField runs after Freq, Q and Gain.
    void randomizeBandValues (int band, const std::function<void (const juce::String&)>& afterField = {}, float amount = 1.0f);
    void defaultBandValues (int band);
    // The modulation draw after each band field, when this panel's strip asks for it.
    std::function<void (const juce::String&)> bandModulationStep (float amount);
    modulation::zuModulationManager* bandModulationManager() const;
    void repaintGraph() { repaint (getRepaintArea()); }
    void paintGrid (juce::Graphics&, float range) const;
    void paintResponse (juce::Graphics&, float range) const;
    void paintNodes (juce::Graphics&, float range) const;
    juce::Random& random() { return seededRandom.has_value() ? *seededRandom : juce::Random::getSystemRandom(); }

    dsp::ParametricEQ* parametricEq = nullptr;
    juce::String peqPrefix;
    bool isDisabled = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> fftModeAttachment;
    juce::Rectangle<int> graphArea;
    eqgraph::Spectrum preSpectrum {}, postSpectrum {};
    bool spectrumShown = false;
    int draggedBand = -1, hoveredBand = -1, selectedBand = -1;
    // The node drag's Freq and Gain gestures, and its undo step.
    std::vector<juce::RangedAudioParameter*> dragGestures;
    core::ParameterUndoRecorder::EditHold dragEdit;
    bool isDragging = false;
    float dbRange = 48.0f;
    float frozenDbRange = 0.0f;
    bool dbRangeDirty = true;
    juce::uint64 bandStateSignature = 0;
    std::optional<juce::Random> seededRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricEQComponent)
};
} // namespace zu::gui
