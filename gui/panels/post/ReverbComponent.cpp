/*
 * Builds the reverb's panel from the shared effect frame, with a filter control and a spillover
 * button added beside the frame's four knobs. The frame handles the knobs; the overrides here
 * extend reset, randomization and configuration to the filter, which the frame does not know. The
 * spillover button is bound to its parameter but left out of those steps. setup() must come before
 * a reset, which does nothing without a store.
 */
#include "gui/panels/post/ReverbComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Reverb.h"
#include "gui/panels/post/ReverbDelayCommon.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    namespace rv = ids::reverb;
} // namespace

// The knobs are created by the frame and only referenced here. addSlider runs in member
// declaration order, which is also the order the frame binds them in: size, damping, width, mix.
ReverbComponent::ReverbComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "reverb", "reverb", true, rv::enabled })
    , sizeKnob (reverbDelay::styleKnob (addSlider (rv::roomSize), "Size", "Size of the reverb room - larger values create longer reverb tails (0 to 1)"))
    , dampingKnob (reverbDelay::styleKnob (addSlider (rv::damping), "Damping", "High frequency damping - controls brightness of reverb tail (0 to 1)"))
    , widthKnob (reverbDelay::styleKnob (addSlider (rv::width), "Width", "Stereo width - controls spatial spread of reverb (0 to 1)"))
    , mixKnob (reverbDelay::styleKnob (addSlider (rv::mix), "Mix", "Dry/wet mix - 0 = dry only, 1 = wet only (equal power crossfade)"))
    , hpLp (lf)
{
    addAndMakeVisible (hpLp);
    reverbDelay::styleSpillover (spilloverButton, "Spillover - reverb tail continues naturally when switching slots");
    addAndMakeVisible (spilloverButton);
    finishConstruction();
}

ReverbComponent::~ReverbComponent()
{
    stopTimer();
    // Detaches the parameter from spilloverButton before the button is destroyed.
    spilloverAttachment.reset();
}

void ReverbComponent::setup (zu::dsp::Reverb* reverb, juce::AudioProcessorValueTreeState* store)
{
    setupFrame (reverb, store);

    // Drops any earlier attachment first, so setup() can be called again with another store. With
    // a null store the button stays unattached but still gets its ID.
    reverbDelay::bindSpillover (spilloverButton, spilloverAttachment, store, rv::spillover);

    hpLp.bind (store, "reverb");
}

void ReverbComponent::resetParametersToDefaults()
{
    if (parameterStore == nullptr)
        return;
    EffectPanelFrame::resetParametersToDefaults();
    // The filter's knobs were not added through the frame, so the frame's reset passes them by.
    hpLp.resetToDefaults();
}

void ReverbComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // The frame's call comes first, so the enable toggle's tags set at the end cannot be
    // overwritten by it. A null map or registry still reaches the frame but skips the filter.
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    hpLp.wireRandomization (map, registry, { "global", "reverb" });
    // Only the editor's global randomize and reset may switch the reverb on or off.
    enableButton.groupTags = { "global" };
}

void ReverbComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    for (auto* knob : { &sizeKnob, &dampingKnob, &widthKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
    mixKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    hpLp.configureControls();
    // The Q knob lives inside the filter control, so it is handed to the hook here with its ID.
    sliderParameterHook (hpLp.qKnob, rv::filterQ);
}

void ReverbComponent::resized()
{
    const auto s = [this] (float k)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (k) : static_cast<int> (k); };
    const auto knob = s (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const auto small = s (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 22.0f);
    const auto m = s (reverbDelay::margin);
    const auto top = s (reverbDelay::controlTop);
    const auto filter = HpLpControl::getPreferredSize (lookAndFeel);

    layoutFrame();
    sizeKnob.setBounds (2 * m, top, knob, knob);
    dampingKnob.setBounds (knob + 3 * m, top, knob, knob);
    widthKnob.setBounds (2 * knob + 4 * m, top, knob, knob);
    // Without a look-and-feel the knobs start at x = 10, 75 and 140, and the filter at 3 * 60 + 4
    // * 5 = 200, directly where the width knob ends. The mix knob follows 5 pixels after the
    // filter, and spillover sits at (15, 105).
    hpLp.setBounds (filter.withPosition (3 * knob + 4 * m, top));
    mixKnob.setBounds (3 * knob + 5 * m + filter.getWidth(), top, knob, knob);
    spilloverButton.setBounds (m + s (reverbDelay::spilloverIndent), knob + top + m, s (reverbDelay::spilloverWidth), small);
}
} // namespace zu::gui
