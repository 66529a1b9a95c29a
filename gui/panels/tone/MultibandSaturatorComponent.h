#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/panels/tone/WaveshaperCurveEditor.h"

#include <array>

namespace zu::dsp
{
class MultibandSaturator;
}

namespace zu::gui
{
// The Tone tab's panel of the three-band amplifier: the crossover, four knobs per band, the two
// stage mixes and the waveshaper curve editor. Its strip acts inside the amplifier's own transition
// fade, so the new values and curve land while the output is silent.
class MultibandSaturatorComponent : public EffectPanelFrame
{
public:
    struct BandControls
    {
        juce::GroupComponent group;
        zuRandomizableSlider* asymKnob = nullptr;
        zuRandomizableSlider* saturationKnob = nullptr;
        zuRandomizableSlider* wetKnob = nullptr;
        zuRandomizableSlider* dryKnob = nullptr;

        std::array<zuRandomizableSlider*, 4> knobs() const { return { asymKnob, saturationKnob, wetKnob, dryKnob }; }
    };

    explicit MultibandSaturatorComponent (zuCustomLookAndFeel* lookAndFeel);
    ~MultibandSaturatorComponent() override;

    void setup (dsp::MultibandSaturator* saturator, juce::AudioProcessorValueTreeState* store);

    // The crossover and the band knobs only: enable, the stage mixes and the curve are left alone,
    // so the editor's global reset keeps them too.
    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override { return { "global", "saturator", "tone" }; }
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    // The fourteen knobs, bands low to high (Asym, Saturation, Wet, Dry each), then Sat and WS.
    std::vector<zuRandomizableSlider*> getKnobs() const;

    TwoValueRotarySlider& crossoverKnob;
    std::array<BandControls, 3> bands;
    juce::GroupComponent typeGroup;
    zuRandomizableSlider* satMixKnob = nullptr;
    zuRandomizableSlider* wsMixKnob = nullptr;
    std::unique_ptr<WaveshaperCurveEditor> curveEditor;

private:
    void installFadeWrapper();
    void loadDefaultCurve();
    void pickRandomCurve();

    dsp::MultibandSaturator* saturator = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandSaturatorComponent)
};
} // namespace zu::gui
