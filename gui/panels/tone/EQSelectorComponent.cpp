/*
 * Holds a graphic and a parametric EQ panel for one slot and shows the one that the mode selects.
 * setup() runs once: it creates and binds both panels, ties the mode box and the enable switch to
 * the slot's parameters, and sets isSetUp at the end. After that a change of the mode box goes
 * through modeChanged(), which swaps the visible panel, and randomize and reset calls are passed
 * to the panel in use. A timer feeds the meters from the EQ that belongs to the current mode.
 */
#include "gui/panels/tone/EQSelectorComponent.h"

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/tone/GraphicEQComponent.h"
#include "gui/panels/tone/ParametricEQComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    float eqLevelInDecibels (float peak)
    {
        // A peak of 1 gives 0 dB and 0.5 about -6 dB; silence gives the floor of -100 dB instead
        // of minus infinity.
        return juce::Decibels::gainToDecibels (peak, -100.0f);
    }

    // The steps every EQ panel of a slot goes through after it is set up.
    template <typename Panel>
    void wirePanel (Panel& panel, ZuEffectAudioProcessor& processor)
    {
        panel.parameterRandomizableStates = &processor.parameterRandomizableStates;
        panel.configureControls();
        panel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
        panel.setModulationManager (&processor.modulationManager);
    }
} // namespace

EQSelectorComponent::EQSelectorComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { {}, {}, false })
{
    // Set on this component so that its children inherit it; the destructor clears it again, since
    // a component must not keep a look and feel that may go away before it.
    setLookAndFeel (lf);
    setOpaque (false);

    enableButton.setButtonText ("EQ");
    enableButton.setTooltip ("Enable/disable EQ processing");
    enableButton.setClickingTogglesState (true);
    enableButton.onClick = [this]
    { enableClicked(); };

    modeCombo.addItem ("Graphic EQ", 1);
    modeCombo.addItem ("Parametric EQ", 2);
    // Selected without a notification, so a starting value does not count as a change by the user.
    modeCombo.setSelectedId (1, juce::dontSendNotification);
    modeCombo.defaultItemId = 1;
    modeCombo.setTooltip ("Switch between Graphic EQ and Parametric EQ modes");
    modeCombo.onChange = [this]
    { modeChanged(); };
    addAndMakeVisible (modeCombo);
    finishConstruction();
}

EQSelectorComponent::~EQSelectorComponent()
{
    stopTimer();
    setLookAndFeel (nullptr);
    parametricPanel.reset();
    graphicPanel.reset();
    // Released here, while the combo box it listens to still exists.
    modeAttachment.reset();
}

void EQSelectorComponent::setup (ZuEffectAudioProcessor& processor, const juce::String& idPrefix, const juce::String& geqPrefix, const juce::String& peqPrefix, dsp::GraphicEQ* graphic, dsp::ParametricEQ* parametric)
{
    // Later calls change nothing, so the prefixes and EQ objects of the first call stay for the
    // life of the selector.
    if (isSetUp)
        return;

    auto& store = processor.parameters;
    eqPrefix = idPrefix;
    graphicEq = graphic;
    parametricEq = parametric;

    graphicPanel = std::make_unique<GraphicEQComponent> (lookAndFeel);
    // Added hidden; updateVisibility() shows the right one once the mode is known.
    addChildComponent (*graphicPanel);
    graphicPanel->setup (graphic, &store, geqPrefix, eqPrefix);
    wirePanel (*graphicPanel, processor);

    parametricPanel = std::make_unique<ParametricEQComponent> (lookAndFeel);
    addChildComponent (*parametricPanel);
    parametricPanel->setup (parametric, &store, peqPrefix, eqPrefix);
    wirePanel (*parametricPanel, processor);

    const auto enabledId = eqPrefix + zu::ids::eqSlot::enabled;
    enableButton.parameterID = enabledId;
    enableButton.refreshRandomizableProperty();
    enableButton.groupTags = { "global", "tone" };
    enableButton.defaultState = false;
    enableButton.lockMap = &processor.randomizableStates;
    enableButton.refreshRandomizableProperty();

    // The frame binds the switch; the mode switch is the selector's own.
    setupFrame (nullptr, &store, eqPrefix);
    modeAttachment.reset();
    auto* modeParameter = store.getParameter (eqPrefix + zu::ids::eqSlot::mode);
    if (modeParameter != nullptr)
    {
        modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (store, eqPrefix + zu::ids::eqSlot::mode, modeCombo);
        // Read straight from the parameter because modeChanged() ignores the combo box until
        // isSetUp is true. The parameter counts from 0 and the item IDs from 1: value 1 is item 2,
        // "Parametric EQ".
        mode = static_cast<int> (modeParameter->convertFrom0to1 (modeParameter->getValue()));
    }
    // Brings the parametric panel's disabled state in line with the switch before the first click.
    if (store.getParameter (enabledId) != nullptr)
        enableClicked();

    // From here on both panels exist, which is why the methods that test this flag use them
    // without a null check.
    isSetUp = true;
    updateVisibility();
    modeCombo.toFront (false);
    enableButton.toFront (false);
    modeCombo.toFront (false);
    resized();
}

void EQSelectorComponent::setupSecondSlot (ZuEffectAudioProcessor& processor, const juce::String& idPrefix, const juce::String& geqPrefix, const juce::String& peqPrefix)
{
    setup (processor, idPrefix, geqPrefix, peqPrefix, &processor.effectChain.graphicEq2, &processor.effectChain.parametricEq2);
}

void EQSelectorComponent::updateVisibility()
{
    if (graphicPanel != nullptr)
        graphicPanel->setVisible (mode == 0);
    // A mode other than 0 or 1 would hide both panels.
    if (parametricPanel != nullptr)
        parametricPanel->setVisible (mode == 1);
    // Keeps the box above the panels, which were added after it; false means it does not take the
    // keyboard focus.
    modeCombo.toFront (false);
}

void EQSelectorComponent::modeChanged()
{
    const int id = modeCombo.getSelectedId();
    // ID 0 is an empty selection, and mode + 1 is the item already in use, so neither causes a new
    // layout. In mode 0, picking item 2 passes the test and sets mode 1.
    if (id <= 0 || id == mode + 1 || ! isSetUp)
        return;
    mode = id - 1;
    updateVisibility();
    resized();
}

void EQSelectorComponent::enableClicked()
{
    const bool enabled = enableButton.getToggleState();
    if (graphicPanel != nullptr)
        graphicPanel->repaint();
    // The parametric panel is told the state outright, whereas the graphic panel is just asked to
    // repaint.
    if (parametricPanel != nullptr)
        parametricPanel->setDisabled (! enabled);
    repaint();
}

void EQSelectorComponent::randomizeGraphicBands()
{
    // This method and the three band methods after it do nothing unless their own EQ is the
    // current mode, so the hidden panel's bands stay as they are.
    if (isSetUp && mode == 0)
        graphicPanel->randomizeBands();
}

void EQSelectorComponent::resetGraphicBands()
{
    if (isSetUp && mode == 0)
        graphicPanel->resetBands();
}

void EQSelectorComponent::randomizeParametricBands (float amount)
{
    if (isSetUp && mode == 1)
        parametricPanel->randomizeBands (amount);
}

void EQSelectorComponent::resetParametricBands()
{
    if (isSetUp && mode == 1)
        parametricPanel->resetBands();
}

void EQSelectorComponent::randomizeParameters (float amount)
{
    if (! isSetUp)
        return;
    // The amount goes on to the visible panel, and the settings of the other EQ are not touched.
    if (mode == 0)
        graphicPanel->randomizeParameters (amount);
    else if (mode == 1)
        parametricPanel->randomizeParameters (amount);
}

void EQSelectorComponent::resetParametersToDefaults()
{
    if (! isSetUp)
        return;
    if (mode == 0)
        graphicPanel->resetParametersToDefaults();
    else if (mode == 1)
        parametricPanel->resetParametersToDefaults();
}

juce::StringArray EQSelectorComponent::getRandomizationGroups() const
{
    // The slot's prefix serves as a group name, which lets two slots be randomized separately. It
    // is assigned in setup(), so the groups are complete from then on.
    return { eqPrefix, "tone" };
}

void EQSelectorComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // Calls RandomizableEffectComponent by name, so whatever EffectPanelFrame does in its own
    // version is passed over; the enable button is therefore registered here.
    RandomizableEffectComponent::setRandomizationContext (map, registry);
    if (registry != nullptr)
        registry->addButton (&enableButton);
    // The context is passed on even when it is null, and to both panels, so that the hidden one is
    // ready when the mode changes.
    if (graphicPanel != nullptr)
        graphicPanel->setRandomizationContext (map, registry);
    if (parametricPanel != nullptr)
        parametricPanel->setRandomizationContext (map, registry);
}

void EQSelectorComponent::configureControls()
{
    buttonParameterHook (enableButton, eqPrefix + zu::ids::eqSlot::enabled);
}

void EQSelectorComponent::resized()
{
    // The look and feel is used without a test, so the selector has to be built with one.
    const auto& lf = *lookAndFeel;
    const int width = getWidth(), height = getHeight();
    layoutFrame();
    modeCombo.setBounds (width - lf.scaled (120.0f) - lf.scaled (4.0f), lf.scaled (4.0f), lf.scaled (120.0f), lf.scaled (lf.smallButtonSize));

    const int pad = lf.scaled (5.0f);
    // With a width of 500 and a pad of 5 the panels run from 5 to 490. The inner and outer limits
    // keep the width from going negative while the component is still narrower than its padding.
    // Both panels get the bounds, so a mode change finds the other one already sized.
    const juce::Rectangle<int> panelBounds { pad, 0, juce::jmax (0, juce::jmax (0, width - pad) - pad - pad), height };
    for (juce::Component* panel : { static_cast<juce::Component*> (graphicPanel.get()), static_cast<juce::Component*> (parametricPanel.get()) })
        if (panel != nullptr)
            panel->setBounds (panelBounds);
    // The panels take the full height, so the meters are raised above them.
    inputMeter.toFront (false);
    outputMeter.toFront (false);
}

void EQSelectorComponent::timerCallback()
{
    const bool display = SettingsManager::getInstance().getDisplaySignalLevels();
    inputMeter.setVisible (display);
    outputMeter.setVisible (display);
    // Switches metering for both EQs of the slot, not just the visible one, so peaks are already
    // being measured when the mode changes.
    for (dsp::EffectContract* slotEffect : { static_cast<dsp::EffectContract*> (graphicEq), static_cast<dsp::EffectContract*> (parametricEq) })
        if (slotEffect != nullptr)
            slotEffect->meteringEnabled.exchange (display);
    if (! display)
        return;

    dsp::EffectContract* shown = nullptr;
    if (mode == 0)
        shown = graphicEq;
    else if (mode == 1)
        shown = parametricEq;
    if (shown == nullptr)
    {
        // With no EQ object behind the current mode, the meters drop to a fixed low level and do
        // not hold their last reading.
        inputMeter.setLevel (-60.0f);
        outputMeter.setLevel (-60.0f);
        return;
    }
    // Relaxed loads are enough: the two peaks are independent readings for display, and no other
    // data depends on their order.
    inputMeter.setLevel (eqLevelInDecibels (shown->inputPeak.load (std::memory_order_relaxed)));
    outputMeter.setLevel (eqLevelInDecibels (shown->outputPeak.load (std::memory_order_relaxed)));
}
} // namespace zu::gui
