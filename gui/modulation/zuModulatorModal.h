/*
 * Declares a component that holds a working copy of one parameter's ModulationSettings and the
 * widgets that edit it. A caller names the parameter through setTarget, together with the manager,
 * lock map and parameter store to work with. The three field-table functions pair widgets with
 * members of the settings record, so code can loop over the controls instead of naming them one by
 * one. The LFO and envelope sections have their own reset and randomize entry points beside the
 * full ones.
 */
#pragma once

#include "gui/modulation/ModulationMonitor.h"
#include "gui/modulation/ModulationReadout.h"
#include "gui/widgets/RandomizableToggleButton.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"
#include "modulation/ModulationSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class zuCustomLookAndFeel;

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu::gui
{
// The call-out editor of one parameter's modulation: every control writes its field of the
// manager's record at once, so the sound follows the knobs. Shows the parameter as a centre knob,
// its live readout and history, and offers copy, paste, reset and randomize, each section with its
// own lock-aware pair.
class zuModulatorModal : public juce::Component
{
public:
    static constexpr int baseWidth = 580;
    static constexpr int baseHeight = 452;

    explicit zuModulatorModal (zuCustomLookAndFeel* lookAndFeel);
    ~zuModulatorModal() override;

    // Both callbacks start empty, and calling an empty std::function throws
    // std::bad_function_call, so test them before a call.
    std::function<void()> onSettingsChanged;
    std::function<void()> onClose;

    // Each randomize draws from one generator made here; randomly seeded unless a test seeds it.
    std::function<juce::Random()> makeRandom = []
    { return juce::Random(); };

    void setTarget (const juce::String& parameterID, const juce::String& displayName, modulation::zuModulationManager* manager, RandomizableStateMap* lockMap, juce::AudioProcessorValueTreeState* parameters);

    // Returns a reference to the member, not a snapshot: it shows later edits and is valid only
    // while the modal exists.
    const modulation::ModulationSettings& getSettings() const noexcept { return settings; }
    const juce::String& getParameterID() const noexcept { return parameterID; }
    ModulationReadout& getReadout() noexcept { return readout; }
    // The 30 Hz timer behind the readout; null until a target is set.
    ModulationMonitor* getMonitor() noexcept { return monitor.get(); }

    void fullReset();
    void fullRandomize();
    void resetLfo();
    void randomizeLfo();
    void resetEnvelope();
    void randomizeEnvelope();
    void copy();
    void paste();

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override {}

    juce::Label titleLabel;
    zu::zuRandomizationControlStrip randomizationStrip;
    juce::TextButton copyButton { "Copy" }, pasteButton { "Paste" }, closeButton { "x" };
    zuRandomizableSlider centreSlider;
    ModulationReadout readout;
    juce::GroupComponent lfoGroup { {}, "       LFO" }, envGroup { {}, "       Signal Env" };
    zu::zuRandomizationControlStrip lfoStrip;
    RandomizableToggleButton lfoEnableToggle;
    zuRandomizableSlider rateSlider, noteSlider;
    SvgIconButton syncButton { "tempoSync" };
    zuRandomizableSlider depthSlider;
    zuRandomizableComboBox waveformBox;
    zuRandomizableSlider smoothSlider, phaseSlider, chaosSlider, detailSlider, seedSlider;
    zuRandomizableComboBox lfoCombineBox;
    zu::zuRandomizationControlStrip envStrip;
    RandomizableToggleButton envEnableToggle;
    zuRandomizableSlider attackSlider, releaseSlider, thresholdSlider, amountSlider;
    zuRandomizableComboBox sourceBox;
    juce::ToggleButton invertToggle { "1-env" };
    zuRandomizableComboBox envCombineBox;

private:
    // The two row types are only declared here, which is enough for the std::vector return types
    // below. Their full definitions must be visible wherever sliderFields() or boxFields() is
    // defined or called.
    struct SliderField;
    struct BoxField;

    float getScale() const noexcept;
    int scaled (float length) const noexcept;
    void buildHeader();
    void buildSections();
    void setUpSlider (zuRandomizableSlider&, const juce::String& label, const juce::String& key, juce::NormalisableRange<double> range, double defaultValue, const juce::String& tooltip, int textBoxWidth = 50);
    void setUpBox (zuRandomizableComboBox&, const juce::StringArray& items, const juce::String& key, const juce::String& tooltip);
    void setUpToggle (RandomizableToggleButton&, const juce::String& key, const juce::String& tooltip);
    void bindFields();
    std::vector<SliderField> sliderFields();
    std::vector<BoxField> boxFields();
    // Pairs each button with a pointer to a bool member of ModulationSettings, so the same entry
    // can read or write the field of whichever record it is applied to, as in settings.*member.
    std::vector<std::pair<juce::Button*, bool modulation::ModulationSettings::*>> toggleFields();

    void refreshControls();
    void applyVisibility();
    void apply();
    bool isUnlocked (const juce::String& key) const;
    // The generator comes in by reference so that successive helpers continue one sequence;
    // passing a copy would make them repeat the same draws. With a fixed seed the results
    // therefore depend on the order of the calls.
    void randomizeCentre (juce::Random&);
    // The fields the full and the section randomize share.
    void randomizeLfoCore (juce::Random&);
    void randomizeEnvelopeCore (juce::Random&);

    zuCustomLookAndFeel* lookAndFeel = nullptr;
    juce::String parameterID, displayName;
    modulation::zuModulationManager* modulationManager = nullptr;
    RandomizableStateMap* stateMap = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    modulation::ModulationSettings settings;
    // Declared after centreSlider, so it is destroyed first: members go in reverse order, and the
    // attachment must still find its slider when it detaches. The monitor below stands in the same
    // order to the readout.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> centreAttachment;
    std::unique_ptr<ModulationMonitor> monitor;

    juce::Point<int> dragStartMouse, dragStartBox;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuModulatorModal)
};
} // namespace zu::gui
