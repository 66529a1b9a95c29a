/*
 * Places a high-/low-pass control inside an effect panel and passes each stage of the panel's life
 * to both. The frame looks after the enable toggle and the effect, the control after the filter's
 * parameters. setup binds the two to the same store and prefix, and a reset does nothing until
 * that has happened.
 */
#include "gui/panels/tone/HpLpComponent.h"

#include "core/ParameterIds.h"
#include "dsp/HpLpFilter.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    constexpr float inset = 4.0f;
    constexpr float controlX = 5.0f, controlY = 40.0f;
} // namespace

HpLpComponent::HpLpComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "filter", "filter" }), hpLp (lf)
{
    enableButton.setTooltip ("Enable/disable HP/LP filter");
    addAndMakeVisible (hpLp);
    finishConstruction();
}

HpLpComponent::~HpLpComponent()
{
    // Both callbacks are stopped while the whole panel still exists; a pending update would
    // otherwise call into a destroyed object.
    stopTimer();
    cancelPendingUpdate();
}

void HpLpComponent::setup (zu::dsp::HpLpFilter* filter, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    setupFrame (filter, store, idPrefix);
    hpLp.bind (store, idPrefix);
}

void HpLpComponent::resetParametersToDefaults()
{
    if (getEffect() == nullptr || parameterStore == nullptr)
        return;
    hpLp.resetToDefaults();
    // The frame's only control here is the enable toggle.
    EffectPanelFrame::resetParametersToDefaults();
}

juce::StringArray HpLpComponent::getRandomizationGroups() const
{
    return { "global", getGroup(), "tone" };
}

void HpLpComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // The base goes first, so the toggle's tags assigned at the end are the ones that stay.
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    hpLp.wireRandomization (map, registry, { "global", "effects", getGroup(), "tone" });
    // No word of the panel's own: its strip leaves the filter on or off.
    enableButton.groupTags = { "global", "tone" };
}

void HpLpComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    hpLp.configureControls();
    sliderParameterHook (hpLp.qKnob, hpLp.getParameterId (ids::hpLp::filterQ));
}

void HpLpComponent::resized()
{
    // Without a look and feel, sizes are used unscaled: the button is 22 and the header 4 + 22 + 4
    // = 30 pixels high.
    const auto s = [this] (float k)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (k) : static_cast<int> (k); };
    const auto b = s (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 22.0f);

    // This panel's toggle sits nearer the corner than the frame's usual place.
    layoutFrame (s (inset) + b + s (inset));
    enableButton.setBounds (s (inset), s (inset), b, b);
    // The control decides its own size; the panel only places it and does not stretch it.
    hpLp.setBounds (HpLpControl::getPreferredSize (lookAndFeel).withPosition (s (controlX), s (controlY)));
}
} // namespace zu::gui
