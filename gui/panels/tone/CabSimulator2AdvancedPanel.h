#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/RandomizableStates.h"
#include "gui/widgets/RandomizableControl.h"
#include "gui/widgets/zuExpandablePanelHost.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

#include <array>

class zuCustomLookAndFeel;

namespace zu
{
class RandomizationManager;
}

namespace zu::dsp
{
class CabSimulator2;
}

namespace zu::gui
{
// The cabinet's voicing EQ in a floating panel: low shelf, nine peaks and high shelf, three knobs
// each in an 11 x 3 grid. It draws its own frame and title; while it is closed the cabinet panel's
// custom randomization target stands in for its knobs.
class CabSimulator2AdvancedPanel : public juce::Component, public zu::zuExpandablePanelHost::ConnectionLineInterface
{
public:
    static constexpr int numColumns = 11;
    static constexpr int numKnobs = 3 * numColumns;

    explicit CabSimulator2AdvancedPanel (zuCustomLookAndFeel* lookAndFeel);
    ~CabSimulator2AdvancedPanel() override;

    // Column c (0 low shelf, 1..9 peaks, 10 high shelf), row r (0 Freq, 1 Gain, 2 Q).
    static juce::String getParameterId (int column, int row);
    // The 33 IDs in knob order: low shelf, peaks 1..9, high shelf, each Freq, Gain, Q.
    static const juce::StringArray& getParameterIds();
    static juce::String getColumnLabel (int column);

    void setup (dsp::CabSimulator2* cabinet, juce::AudioProcessorValueTreeState* store);
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry);
    void setHostParameterMenuCallback (const HostParameterMenuCallback& callback);

    void setJoinHeight (int height) override { joinHeight = height; }
    void setShowDisabledOverlay (bool show) override;
    void setJoinWidth (int) override {}
    void updateSizeForScale() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Knob of column c, row r; getKnob (i) walks the knob order.
    zuRandomizableSlider& getKnob (int column, int row) noexcept;
    zuRandomizableSlider& getKnob (int index) noexcept { return getKnob (index / 3, index % 3); }
    int getJoinHeight() const noexcept { return joinHeight; }
    bool isShowingDisabledOverlay() const noexcept { return showDisabledOverlay; }

    ParameterRandomizableStates* parameterRandomizableStates = nullptr;
    zu::zuRandomizationControlStrip randomizationStrip;
    std::array<zuRandomizableSlider, 3> lowShelfKnobs;
    std::array<zuRandomizableSlider, 9> peakFreqKnobs, peakGainKnobs, peakQKnobs;
    std::array<zuRandomizableSlider, 3> highShelfKnobs;

private:
    float scale() const noexcept;
    int stripHeight() const noexcept;
    void resetKnobsToDefaults();

    zuCustomLookAndFeel* lookAndFeel = nullptr;
    dsp::CabSimulator2* cabinet = nullptr;
    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    RandomizableStateMap* stateMap = nullptr;
    RandomizationManager* randomizationManager = nullptr;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    int joinHeight = 0;
    bool showDisabledOverlay = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSimulator2AdvancedPanel)
};
} // namespace zu::gui
