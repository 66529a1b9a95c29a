/*
 * Ties one graphic EQ's knobs, band count and analyser choice to its effect and keeps the response
 * graph in step with them. setup hands the effect to both the panel and the graph; until then the
 * handlers skip the effect and at most repaint. Control changes only ask for a repaint, because
 * the graph works out its curve from the effect each time it paints. Spectra take another path: a
 * timer copies them from the effect into two member buffers and from there into the graph. Band
 * values are reset and randomized on the effect itself, while the knobs and combo go through the
 * randomization manager's groups.
 */
#include "gui/panels/tone/GraphicEQComponent.h"

#include "dsp/GraphicEQ.h"
#include "gui/shell/DesktopServices.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Leaves the text box alone; configureControls sets its place and size later.
    void makeKnob (zuRandomizableSlider& knob, const juce::String& name, const juce::String& suffix, const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setName (name);
        knob.setTextValueSuffix (suffix);
        knob.setNumDecimalPlacesToDisplay (1);
        knob.setTooltip (tooltip);
    }
} // namespace

GraphicEQComponent::GraphicEQComponent (zuCustomLookAndFeel* lf, DesktopServices* services)
    : EffectPanelFrame (lf, { {}, "geq2", true }), strengthKnob (addSlider (zu::ids::graphicEq::strength)), filterQKnob (addSlider (zu::ids::graphicEq::q)), bandsCombo (addComboBox (zu::ids::graphicEq::bands)), outputKnob (addSlider (zu::ids::graphicEq::output)), desktopServices (services)
{
    eqgraph::hideSlotFrame (*this);
    // Polling starts in visibilityChanged, so no timer runs for a panel that has not been shown.
    stopTimer();

    // The strip's buttons change band values without moving a knob, so no onValueChange fires and
    // the graph must be repainted here.
    auto& panelStrip = *getStrip();
    panelStrip.setOnReset ([this]
                           {
                          if (graphicEq != nullptr)
                              graphicEq->resetBands();
                          curveGraph.repaint(); });
    panelStrip.setOnRandomize ([this] (float amount)
                               {
                              if (graphicEq != nullptr)
                                  graphicEq->randomizeBandsBy (amount);
                              curveGraph.repaint(); });

    makeKnob (strengthKnob, "Strength", " dB", "EQ curve intensity (0-48 dB)");
    strengthKnob.onValueChange = [this]
    { curveGraph.repaint(); };
    makeKnob (filterQKnob, "Q", {}, "Filter Q factor (0.5-10)");
    filterQKnob.onValueChange = [this]
    { curveGraph.repaint(); };

    loadIrButton.setButtonText ("Load IR");
    loadIrButton.setTooltip ("Load IR file and match its frequency response");
    loadIrButton.onClick = [this]
    { loadImpulseResponse(); };
    addAndMakeVisible (loadIrButton);

    bandsCombo.addItemList ({ "10", "15", "31", "61", "121" }, 1);
    bandsCombo.setTooltip ("Number of EQ bands (ISO 266 standard)");
    bandsCombo.onChange = [this]
    {
        if (graphicEq != nullptr)
            curveGraph.repaint();
    };

    curveGraph.lookAndFeel = lookAndFeel;
    addAndMakeVisible (curveGraph);

    makeKnob (outputKnob, "Output", " dB", "Output gain (-48 to +48 dB)");

    fftModeCombo.addItemList ({ "Off", "Pre", "Post", "Both" }, 1);
    // "Off" stands until setup attaches the parameter. Setting it silently keeps construction from
    // looking like a user's choice.
    fftModeCombo.setSelectedId (1, juce::dontSendNotification);
    fftModeCombo.defaultItemId = 1;
    fftModeCombo.setTooltip ("FFT spectrum analyzer: Off, Pre-EQ, Post-EQ, or Both");
    addAndMakeVisible (fftModeCombo);
}

GraphicEQComponent::~GraphicEQComponent()
{
    // The timer and the attachment go first, while the graph and the combo they write to still
    // exist.
    stopTimer();
    fftModeAttachment.reset();
}

void GraphicEQComponent::setup (dsp::GraphicEQ* effectObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix, const juce::String& eqPrefix)
{
    // The panel and the graph both keep this bare pointer without owning it, so the effect must
    // outlive them or be replaced through another setup call.
    graphicEq = effectObject;
    geqPrefix = idPrefix;
    curveGraph.effect = effectObject;
    // Called at the start of each drag, not here, so the store must still be alive then.
    curveGraph.holdEdit = [store]
    { return core::holdUserEdit (store); };
    setupFrame (effectObject, store, idPrefix);

    // The old attachment goes before a new one is made, so a repeated setup never leaves the combo
    // tied to two parameters.
    fftModeAttachment.reset();
    // The analyser mode belongs to the slot, so its id is built on the slot's prefix, or on this
    // EQ's own when that is empty. If the store has no such parameter, the combo stays unattached.
    const auto fftId = (eqPrefix.isNotEmpty() ? eqPrefix : idPrefix) + zu::ids::eqSlot::fftMode;
    if (store != nullptr && store->getParameter (fftId) != nullptr)
        fftModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (*store, fftId, fftModeCombo);
}

void GraphicEQComponent::randomizeBands()
{
    if (graphicEq != nullptr)
        graphicEq->randomizeBands();
    curveGraph.repaint();
}

void GraphicEQComponent::resetBands()
{
    if (graphicEq != nullptr)
        graphicEq->resetBands();
    curveGraph.repaint();
}

void GraphicEQComponent::randomizeParameters (float amount)
{
    if (graphicEq != nullptr)
    {
        // An amount of 1 or more draws the bands anew; a smaller one, say 0.3, is passed on to
        // randomizeBandsBy. The knobs and the combo follow through their groups below.
        if (amount >= 1.0f)
            graphicEq->randomizeBands();
        else
            graphicEq->randomizeBandsBy (amount);
    }
    if (randomizationManager != nullptr)
        randomizationManager->randomizeGroups (getRandomizationGroups(), amount);
    curveGraph.repaint();
}

void GraphicEQComponent::resetParametersToDefaults()
{
    if (graphicEq != nullptr)
        graphicEq->resetBands();
    // Only this EQ's own group: the global reset reaches every other panel through its own reset,
    // and some of them (amplifier, cabinet) keep controls that "global" alone would reach.
    if (randomizationManager != nullptr)
        randomizationManager->resetGroups ({ getGroup() });
    curveGraph.repaint();
}

juce::StringArray GraphicEQComponent::getRandomizationGroups() const
{
    return { "global", getGroup(), "tone" };
}

void GraphicEQComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    RandomizableEffectComponent::setRandomizationContext (map, registry);
    // With either pointer null the base has still received both, but nothing here is wired or
    // registered.
    if (map == nullptr || registry == nullptr)
        return;

    connectStrip (*registry);

    const auto tags = getRandomizationGroups();
    for (const auto& [knob, suffix] : knobs())
        wireSlider (*knob, getParameterId (suffix), tags);

    bandsCombo.lockMap = map;
    bandsCombo.updateRandomizableProperty();
    bandsCombo.parameterID = getParameterId (zu::ids::graphicEq::bands);
    bandsCombo.updateRandomizableProperty();
    bandsCombo.groupTags = tags;
    // Ids count from 1 in the order the items were added, so 3 is "31".
    bandsCombo.defaultItemId = 3;
    registry->addComboBox (&bandsCombo);
}

void GraphicEQComponent::configureControls()
{
    for (const auto& [knob, suffix] : knobs())
    {
        sliderParameterHook (*knob, getParameterId (suffix));
        // The false leaves the text boxes editable. Their 50 by 16 size is not scaled, unlike the
        // bounds in resized.
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 16);
    }
}

void GraphicEQComponent::resized()
{
    // Needs a look and feel, since every size is scaled through it.
    const auto& lf = *lookAndFeel;
    const int knob = lf.scaled (mediumKnob), pad = lf.scaled (padding), button = lf.scaled (lf.smallButtonSize);
    const int width = getWidth();

    layoutFrame (lf.scaled (4.0f) + lf.scaled (30.0f));
    strengthKnob.setBounds (pad, lf.scaled (40.0f), knob, knob);
    filterQKnob.setBounds (knob + pad + pad, lf.scaled (40.0f), knob, knob);
    loadIrButton.setBounds (pad, knob + lf.scaled (40.0f), knob, button);
    bandsCombo.setBounds (pad + knob + pad, knob + lf.scaled (40.0f), lf.scaled (70.0f), button);
    outputKnob.setBounds (width - knob - pad, lf.scaled (40.0f), knob, knob);
    fftModeCombo.setBounds (width - pad - lf.scaled (70.0f), knob + lf.scaled (40.0f), lf.scaled (70.0f), button);
    // The graph takes what the three knob columns leave. With unscaled sizes and a width of 600 it
    // starts at 60 + 60 + 25 = 145 and is 600 - 180 - 40 = 380 wide, ending at 525, 10 pixels
    // short of the output knob at 535.
    curveGraph.setBounds (knob + knob + 5 * pad, lf.scaled (40.0f), width - 3 * knob - 8 * pad, lf.scaled (100.0f));
}

void GraphicEQComponent::visibilityChanged()
{
    // isVisible reports this component's own flag, not its parents', so the timer stops only when
    // the panel itself is hidden.
    if (isVisible())
        startTimerHz (20);
    else
        stopTimer();
}

void GraphicEQComponent::timerCallback()
{
    // With the analyser off the graph's copies are emptied, so the last trace does not stay frozen
    // on screen.
    if (graphicEq == nullptr || ! graphicEq->isSpectrumEnabled())
    {
        curveGraph.preSpectrum.fill (0.0f);
        curveGraph.postSpectrum.fill (0.0f);
        curveGraph.spectrumMode = 0;
        curveGraph.repaint();
        return;
    }

    const int mode = graphicEq->getSpectrumMode();
    // One new side is enough to update the graph. The other side's buffer still holds its previous
    // copy, so in "Both" mode neither trace drops out while it waits for new data.
    bool fresh = false;
    if (graphicEq->hasNewPreSpectrum())
    {
        graphicEq->copyPreSpectrum (preSpectrumBuffer.data());
        graphicEq->clearNewPreSpectrum();
        fresh = true;
    }
    if (graphicEq->hasNewPostSpectrum())
    {
        graphicEq->copyPostSpectrum (postSpectrumBuffer.data());
        graphicEq->clearNewPostSpectrum();
        fresh = true;
    }
    // Without new data the graph keeps its picture, and a changed mode reaches it together with
    // the next spectrum.
    if (! fresh)
        return;

    curveGraph.preSpectrum = preSpectrumBuffer;
    curveGraph.postSpectrum = postSpectrumBuffer;
    curveGraph.spectrumMode = mode;
    curveGraph.repaint();
}

void GraphicEQComponent::loadImpulseResponse()
{
    if (graphicEq == nullptr)
        return;

    DesktopServices::FileRequest request;
    request.title = "Select IR File";
    request.startFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    request.patterns = "*.wav;*.aiff;*.aif;*.flac";
    auto& services = desktopServices != nullptr ? *desktopServices : DesktopServices::getDefault();
    // The chooser answers later, when the panel may be gone, so the callback holds a SafePointer
    // instead of this and checks the effect again.
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<GraphicEQComponent> (this)] (const juce::File& file)
                         {
                             // A cancelled chooser or a file that cannot be matched leaves the bands.
                             if (safeThis == nullptr || safeThis->graphicEq == nullptr || ! file.existsAsFile())
                                 return;
                             safeThis->graphicEq->matchImpulseResponse (file);
                             safeThis->curveGraph.repaint(); });
}
} // namespace zu::gui
