/*
 * Builds the delay's panel from the shared effect frame plus three parts the frame does not own:
 * the tempo control, the filter control and the spillover button. The frame looks after the
 * controls added through addSlider, so the overrides here call the frame and also carry the same
 * step to the extra parts. setup() stores the parameter store that reset and randomization wiring
 * read, so it has to run before them for defaults to be found.
 */
#include "gui/panels/post/DelayComponent.h"

#include "core/ParameterIds.h"
#include "dsp/StereoDelay.h"
#include "gui/panels/post/ReverbDelayCommon.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    namespace dl = ids::delay;

    constexpr float spilloverHeight = 22.0f;
} // namespace

// feedbackKnob and mixKnob refer to sliders the frame owns, since styleKnob returns the slider it
// was given. They are added in the order the class declares them, feedback before mix, whatever
// the order of this list.
DelayComponent::DelayComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "delay", "delay", true, dl::enabled })
    , tempo (lf, zu::TempoSyncControl::delayTimeMode)
    , feedbackKnob (reverbDelay::styleKnob (addSlider (dl::feedback), "Feedback", "Feedback amount - controls delay repeats (0 to 1)"))
    , mixKnob (reverbDelay::styleKnob (addSlider (dl::mix), "Mix", "Dry/wet mix (0 to 1)"))
    , hpLp (lf)
{
    enableButton.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (tempo);
    addAndMakeVisible (hpLp);
    reverbDelay::styleSpillover (spilloverButton, "Spillover - delay tail continues naturally when switching slots");
    addAndMakeVisible (spilloverButton);
    finishConstruction();
}

DelayComponent::~DelayComponent()
{
    stopTimer();
    // The attachment refers to spilloverButton, so it is released while the button still exists.
    spilloverAttachment.reset();
}

void DelayComponent::setup (zu::dsp::StereoDelay* delay, juce::AudioProcessorValueTreeState* store)
{
    setupFrame (delay, store);
    // The IDs are positional: left and right time, left and right note value, then sync and link.
    // Two swapped entries would still compile and tie a knob to the wrong parameter.
    tempo.setup (store, { dl::leftTime, dl::rightTime, dl::leftNoteValue, dl::rightNoteValue, dl::tempoSync, dl::timeLinked }, []
                 { return fixedTempo; });
    hpLp.bind (store, "delay");

    reverbDelay::bindSpillover (spilloverButton, spilloverAttachment, store, dl::spillover);
}

// The pairs must agree with the first four IDs given to tempo.setup(), or a knob would be
// registered under a parameter it does not control.
std::array<std::pair<zuRandomizableSlider*, const char*>, 4> DelayComponent::tempoKnobs()
{
    return { { { &tempo.getLeftValueKnob(), dl::leftTime },
               { &tempo.getRightValueKnob(), dl::rightTime },
               { &tempo.getLeftNoteKnob(), dl::leftNoteValue },
               { &tempo.getRightNoteKnob(), dl::rightNoteValue } } };
}

void DelayComponent::resetParametersToDefaults()
{
    if (parameterStore == nullptr)
        return;
    tempo.resetToDefaults();
    EffectPanelFrame::resetParametersToDefaults();
    hpLp.resetToDefaults();
}

void DelayComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    const juce::StringArray tags { "global", "delay" };
    for (const auto& [knob, id] : tempoKnobs())
    {
        knob->lockMap = map;
        knob->parameterID = id;
        knob->refreshRandomizableProperty();
        // Parameters hold their default normalized to 0..1, while the slider works in real units,
        // hence the conversion. Without a store the knob is still registered but keeps the default
        // it had.
        if (parameterStore != nullptr)
            if (auto* parameter = parameterStore->getParameter (id))
                knob->defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        knob->groupTags = tags;
        registry->addSlider (knob);
    }

    hpLp.wireRandomization (map, registry, tags);
    // Only the editor's global randomize and reset may switch the delay on or off.
    enableButton.groupTags = { "global" };
}

void DelayComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    for (const auto& [knob, id] : tempoKnobs())
    {
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
        sliderParameterHook (*knob, id);
    }
    for (auto* knob : { &feedbackKnob, &mixKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    hpLp.configureControls();
    sliderParameterHook (hpLp.qKnob, dl::filterQ);
}

void DelayComponent::resized()
{
    const auto s = [this] (float k)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (k) : static_cast<int> (k); };
    const auto knob = s (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const auto m = s (reverbDelay::margin);
    const auto top = s (reverbDelay::controlTop);
    const auto tempoWidth = zu::TempoSyncControl::getPreferredBounds (lookAndFeel).getWidth();
    const auto filter = HpLpControl::getPreferredSize (lookAndFeel);

    layoutFrame();
    // Without a look-and-feel, m is 5, top 40 and knob 60: tempo starts at x = 10, feedback at 10
    // + tempoWidth, the filter at 70 + tempoWidth, and the mix knob 5 pixels after the filter
    // ends. Spillover lands at (20, 105).
    tempo.setBounds (2 * m, top, tempoWidth, knob);
    feedbackKnob.setBounds (2 * m + tempoWidth, top, knob, knob);
    hpLp.setBounds (filter.withPosition (2 * m + tempoWidth + knob, top));
    mixKnob.setBounds (knob + tempoWidth + 3 * m + filter.getWidth(), top, knob, knob);
    spilloverButton.setBounds (2 * m + s (reverbDelay::spilloverIndent), top + knob + m, s (reverbDelay::spilloverWidth), s (spilloverHeight));
}
} // namespace zu::gui
