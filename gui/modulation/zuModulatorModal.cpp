/*
 * Edits one parameter's modulation through a local settings record. The constructor builds the
 * controls and binds them to fields; setTarget then supplies the manager, loads the record and
 * starts the readout's monitor. A user edit writes one field and calls apply, which sends the
 * whole record to the manager. Resets and randomizers work the other way: they change the record,
 * then refreshControls shows it silently before a single apply. The centre slider stands apart, as
 * it edits the parameter itself through an attachment.
 */
#include "gui/modulation/zuModulatorModal.h"

#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "modulation/NoteValues.h"
#include "modulation/zuModulationManager.h"

namespace zu::gui
{
namespace
{
    using Settings = modulation::ModulationSettings;

    // Stored waveform values are zero-based positions in the waveform box's list, where "Chaos" is
    // item ID 8 and "Perlin" is 9. Reordering that list means changing these as well.
    constexpr int chaosWaveform = 7;
    constexpr int perlinWaveform = 8;
    // Exclusive upper bound for the random pick, so it must match the number of items in the
    // waveform box.
    constexpr int numWaveforms = 9;
    // Must match the length of combineItems, for the same reason.
    constexpr int numCombineModes = 5;

    const juce::StringArray& combineItems()
    {
        // The order fixes the stored mode: "-" has item ID 2 and is therefore mode 1. The last
        // three are built from code points because juce::String's plain char constructor takes
        // only ASCII.
        static const juce::StringArray items { "+", "-", juce::String::charToString (0x00D7), juce::String::charToString (0x00F7), juce::String::charToString (0x00F8) };
        return items;
    }

    juce::NormalisableRange<double> linear (double start, double end, double step)
    {
        return { start, end, step };
    }

    // A skew below 1 gives the low end more knob travel: for 0 to 9 with skew 0.5, the half-way
    // position is 9 times 0.5 squared, or 2.25.
    juce::NormalisableRange<double> skewed (double start, double end, double step, double skew)
    {
        return { start, end, step, skew };
    }
} // namespace

// A slider and the float field it edits; the note slider's whole number is handled on its own.
struct zuModulatorModal::SliderField
{
    zuRandomizableSlider* slider;
    // A pointer to member lets one loop bind or load sliders that edit different fields.
    float Settings::*field;
};

// A combo box edits field = item ID - 1.
struct zuModulatorModal::BoxField
{
    zuRandomizableComboBox* box;
    int Settings::*field;
};

zuModulatorModal::zuModulatorModal (zuCustomLookAndFeel* lf)
    : lookAndFeel (lf)
{
    buildHeader();
    buildSections();
    bindFields();
    getProperties().set ("useBackgroundColour", true);
    setLookAndFeel (lookAndFeel);
    setSize (scaled (baseWidth), scaled (baseHeight));
    // Comes last because setUpSlider and setUpBox left their own defaults in the controls, while
    // the record decides what must be shown.
    refreshControls();
}

zuModulatorModal::~zuModulatorModal()
{
    // The timer and the attachment are stopped while the controls they use still exist, whatever
    // the order of the members.
    monitor.reset();
    centreAttachment.reset();
    // A component must let go of its look-and-feel before that object is destroyed.
    setLookAndFeel (nullptr);
}

float zuModulatorModal::getScale() const noexcept
{
    return lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
}

int zuModulatorModal::scaled (float length) const noexcept
{
    // Truncates towards zero: 22 at scale 1.25 is 27.5 and becomes 27.
    return static_cast<int> (length * getScale());
}

void zuModulatorModal::buildHeader()
{
    titleLabel.setJustificationType (juce::Justification::centred);
    if (lookAndFeel != nullptr)
    {
        titleLabel.setFont (lookAndFeel->getDefaultFont().withHeight (16.0f * getScale()));
        titleLabel.setColour (juce::Label::textColourId, lookAndFeel->groupTitleBarTextColour);
    }
    addAndMakeVisible (titleLabel);

    // The editor acts on its own settings record: the strips get no registry, their amount is
    // unused and their modulation toggle reaches nothing.
    randomizationStrip.setLookAndFeelPointer (lookAndFeel);
    randomizationStrip.setRandomizationGroups ({ "modulation" });
    randomizationStrip.setOnReset ([this]
                                   { fullReset(); });
    randomizationStrip.setOnRandomize ([this] (float)
                                       { fullRandomize(); });
    addAndMakeVisible (randomizationStrip);

    copyButton.setTooltip ("Copy modulation settings");
    pasteButton.setTooltip ("Paste modulation settings");
    closeButton.setTooltip ("Close modulation editor");
    copyButton.onClick = [this]
    { copy(); };
    pasteButton.onClick = [this]
    { paste(); };
    // The modal never closes itself; it only asks its owner to.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    // There is no manager yet, so nothing can be pasted. setTarget and copy enable the button
    // later.
    pasteButton.setEnabled (false);
    for (auto* b : { &copyButton, &pasteButton, &closeButton })
        addAndMakeVisible (*b);

    // The name, key and range are placeholders until setTarget puts in the parameter's own. A step
    // of 0 means no snapping.
    setUpSlider (centreSlider, {}, {}, linear (0.0, 1.0, 0.0), 0.0, "Center value: the base parameter value around which modulation oscillates", 60);
    addAndMakeVisible (readout);
}

void zuModulatorModal::buildSections()
{
    lfoGroup.setTextLabelPosition (juce::Justification::centredLeft);
    envGroup.setTextLabelPosition (juce::Justification::centredLeft);
    addAndMakeVisible (lfoGroup);
    addAndMakeVisible (envGroup);

    // The section strips call the partial resets and randomizers, which leave the other section's
    // fields alone; the header strip calls the full ones.
    lfoStrip.setLookAndFeelPointer (lookAndFeel);
    lfoStrip.setRandomizationGroups ({ "modulation-lfo" });
    lfoStrip.setOnReset ([this]
                         { resetLfo(); });
    lfoStrip.setOnRandomize ([this] (float)
                             { randomizeLfo(); });
    envStrip.setLookAndFeelPointer (lookAndFeel);
    envStrip.setRandomizationGroups ({ "modulation-env" });
    envStrip.setOnReset ([this]
                         { resetEnvelope(); });
    envStrip.setOnRandomize ([this] (float)
                             { randomizeEnvelope(); });
    addAndMakeVisible (lfoStrip);
    addAndMakeVisible (envStrip);

    setUpToggle (lfoEnableToggle, "MOD_LFO_ENABLE", "Enable/disable LFO modulation");
    setUpSlider (rateSlider, "Rate", "MOD_RATE", linear (0.0, 1.0, 0.01), 0.5, "LFO speed: controls how fast the modulation oscillates");
    // The note slider has no key and is missing from sliderFields, because its field is an
    // integer. It is therefore bound and refreshed by separate lines, and no randomizer changes
    // it.
    setUpSlider (noteSlider, "Note", {}, linear (0.0, 15.0, 1.0), 7.0, "Note value - syncs LFO rate to DAW tempo");
    noteSlider.textFromValueFunction = [] (double v)
    { return noteValueName (juce::roundToInt (v)); };
    noteSlider.valueFromTextFunction = [] (const juce::String& t)
    { return (double) noteValueIndexFromText (t); };
    // setUpSlider already filled the text box with a plain number, before the text functions
    // existed, so the text has to be made again.
    noteSlider.updateText();

    const auto icon = getEmbeddedResource ("tempoSync.svg");
    syncButton.setSvg (juce::String::fromUTF8 (icon.data, (int) icon.size));
    // The button must latch, because its click handler stores the toggle state as the tempo sync
    // setting.
    syncButton.setClickingTogglesState (true);
    syncButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    syncButton.setTooltip ("Sync LFO rate to DAW tempo");
    addAndMakeVisible (syncButton);

    setUpSlider (depthSlider, "Depth", "MOD_LFO_DEPTH", linear (0.0, 1.0, 0.01), 0.5, "LFO depth: amount of modulation applied to the parameter");
    setUpBox (waveformBox, { "Sin", "Tri", "Saw", "Rmp", "Sqr", "S&H", "Smth", "Chaos", "Perlin" }, "MOD_WAVEFORM", "LFO waveform shape");
    setUpSlider (smoothSlider, "Smooth", "MOD_SMOOTHING", linear (0.0, 1.0, 0.01), 0.0, "Smoothing: reduces abrupt changes in modulation output");
    setUpSlider (phaseSlider, "Phase", "MOD_PHASE", linear (0.0, 1.0, 0.01), 0.0, "Phase offset: shifts the starting point of the LFO cycle");
    setUpSlider (chaosSlider, "Chaos", "MOD_CHAOS_AMOUNT", linear (0.0, 1.0, 0.01), 0.5, "Chaos amount: 0=periodic, 1=fully chaotic");
    setUpSlider (detailSlider, "Detail", "MOD_PERLIN_OCTAVES", linear (0.0, 1.0, 0.01), 0.5, "Perlin detail: 0=smooth, 1=detailed (more octaves)");
    setUpSlider (seedSlider, "Seed", "MOD_PERLIN_OFFSET", linear (0.0, 99.0, 1.0), 0.0, "Perlin seed: generates unique noise patterns (0-99)");
    setUpBox (lfoCombineBox, combineItems(), "MOD_LFO_COMBINE", "How LFO combines with other modulation sources");

    setUpToggle (envEnableToggle, "MOD_ENV_ENABLE", "Enable/disable envelope follower modulation");
    setUpSlider (attackSlider, "Attack", "MOD_ENV_ATTACK", linear (1.0, 100.0, 0.1), 10.0, "Attack: how quickly envelope responds to level increases (ms)");
    setUpSlider (releaseSlider, "Release", "MOD_ENV_RELEASE", skewed (10.0, 1000.0, 1.0, 0.5), 100.0, "Release: how quickly envelope responds to level decreases (ms)");
    setUpSlider (thresholdSlider, "Thresh", "MOD_ENV_THRESHOLD", linear (0.0, 1.0, 0.01), 0.0, "Threshold: minimum signal level required for envelope to activate");
    setUpSlider (amountSlider, "Amount", "MOD_ENV_AMOUNT", skewed (0.0, 9.0, 0.01, 0.5), 1.0, "Amount: multiplier for envelope effect (higher = more dramatic)");
    setUpBox (sourceBox, { "Input", "Player" }, "MOD_ENV_SOURCE", "Source: which audio signal to follow for envelope");
    invertToggle.setTooltip ("Invert envelope: loud = low, quiet = high");
    addAndMakeVisible (invertToggle);
    setUpBox (envCombineBox, combineItems(), "MOD_ENV_COMBINE", "How envelope combines with other modulation sources");
}

void zuModulatorModal::setUpSlider (zuRandomizableSlider& slider, const juce::String& label, const juce::String& key, juce::NormalisableRange<double> range, double defaultValue, const juce::String& tooltip, int textBoxWidth)
{
    slider.setName (label);
    slider.parameterID = key;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, scaled ((float) textBoxWidth), scaled (16.0f));
    // The range has to precede the value: a new juce::Slider spans 0 to 10, so the release default
    // of 100 would be cut to 10.
    slider.setNormalisableRange (range);
    slider.defaultValue = defaultValue;
    slider.setValue (defaultValue, juce::dontSendNotification);
    slider.setTooltip (tooltip);
    addAndMakeVisible (slider);
}

void zuModulatorModal::setUpBox (zuRandomizableComboBox& box, const juce::StringArray& items, const juce::String& key, const juce::String& tooltip)
{
    // Item IDs start at 1 because juce::ComboBox reserves 0 for no selection; this is why stored
    // values are the ID minus one.
    box.addItemList (items, 1);
    box.parameterID = key;
    box.defaultItemId = 1;
    box.setSelectedId (1, juce::dontSendNotification);
    box.setTooltip (tooltip);
    addAndMakeVisible (box);
}

void zuModulatorModal::setUpToggle (RandomizableToggleButton& toggle, const juce::String& key, const juce::String& tooltip)
{
    toggle.key = key;
    toggle.setTooltip (tooltip);
    addAndMakeVisible (toggle);
}

// The one table of float controls, walked by bindFields, setTarget and refreshControls. A slider
// added here is bound, loaded and given the lock map, but still needs its own setup and position.
std::vector<zuModulatorModal::SliderField> zuModulatorModal::sliderFields()
{
    return { { &rateSlider, &Settings::rate },
             { &depthSlider, &Settings::lfoDepth },
             { &smoothSlider, &Settings::smoothing },
             { &phaseSlider, &Settings::phase },
             { &chaosSlider, &Settings::chaosAmount },
             { &detailSlider, &Settings::perlinOctaves },
             { &seedSlider, &Settings::perlinOffset },
             { &attackSlider, &Settings::envAttackMs },
             { &releaseSlider, &Settings::envReleaseMs },
             { &thresholdSlider, &Settings::envThreshold },
             { &amountSlider, &Settings::envAmount } };
}

std::vector<zuModulatorModal::BoxField> zuModulatorModal::boxFields()
{
    return { { &waveformBox, &Settings::waveform },
             { &lfoCombineBox, &Settings::lfoCombineMode },
             { &sourceBox, &Settings::envSource },
             { &envCombineBox, &Settings::envCombineMode } };
}

// The buttons have different types, so they meet at juce::Button. That base has no lock map, which
// is why setTarget names the two lockable toggles itself.
std::vector<std::pair<juce::Button*, bool Settings::*>> zuModulatorModal::toggleFields()
{
    return { { &lfoEnableToggle, &Settings::lfoEnabled },
             { &envEnableToggle, &Settings::envEnabled },
             { &syncButton, &Settings::tempoSync },
             { &invertToggle, &Settings::envInvert } };
}

void zuModulatorModal::bindFields()
{
    for (auto [slider, field] : sliderFields())
        slider->onValueChange = [this, slider = slider, field = field]
        {
            settings.*field = static_cast<float> (slider->getValue());
            apply();
        };
    noteSlider.onValueChange = [this]
    {
        // Rounding and clamping keep the index inside the note table.
        settings.noteValueIndex = juce::jlimit (0, numNoteValues - 1, juce::roundToInt (noteSlider.getValue()));
        apply();
    };
    for (auto [box, field] : boxFields())
        box->onChange = [this, box = box, field = field]
        {
            // Without this check, an empty selection with ID 0 would be stored as -1.
            if (box->getSelectedId() <= 0)
                return;
            settings.*field = box->getSelectedId() - 1;
            // Of the boxes, only the waveform decides which sliders are shown.
            if (box == &waveformBox)
                applyVisibility();
            apply();
        };
    for (auto [button, field] : toggleFields())
        button->onClick = [this, button = button, field = field]
        {
            // JUCE flips the toggle state before it calls onClick, so this reads the new state.
            settings.*field = button->getToggleState();
            if (button == &syncButton)
                applyVisibility();
            apply();
            // The disabled overlay is painted by this component, so it must be redrawn when a
            // section is switched.
            repaint();
        };
}

void zuModulatorModal::setTarget (const juce::String& id, const juce::String& name, modulation::zuModulationManager* manager, RandomizableStateMap* lockMap, juce::AudioProcessorValueTreeState* store)
{
    parameterID = id;
    displayName = name;
    modulationManager = manager;
    stateMap = lockMap;
    parameters = store;
    // The old attachment still ties the centre slider to the previous parameter, so it goes before
    // the slider gets a new range and value.
    centreAttachment.reset();

    for (auto& f : sliderFields())
    {
        f.slider->lockMap = stateMap;
        f.slider->refreshRandomizableProperty();
    }
    for (auto& f : boxFields())
    {
        f.box->lockMap = stateMap;
        f.box->updateRandomizableProperty();
    }
    for (auto* toggle : { &lfoEnableToggle, &envEnableToggle })
    {
        toggle->lockMap = stateMap;
        toggle->updateRandomizableProperty();
    }
    // Its refresh waits until further down, after parameterID has been updated.
    centreSlider.lockMap = stateMap;

    if (auto* parameter = parameters != nullptr ? parameters->getParameter (parameterID) : nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        centreSlider.setNormalisableRange ({ (double) range.start, (double) range.end, (double) range.interval, (double) range.skew, range.symmetricSkew });
        centreSlider.parameterID = parameterID;
        centreSlider.setName (displayName);
        // getDefaultValue is normalised while the slider works in the parameter's units: 0.5 in a
        // linear range of 20 to 220 gives 120.
        centreSlider.defaultValue = range.convertFrom0to1 (parameter->getDefaultValue());
        // Creating the attachment also moves the slider to the parameter's current value. If the
        // parameter is not found the pointer stays null, which randomizeCentre checks.
        centreAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*parameters, parameterID, centreSlider);
        if (modulationManager != nullptr)
            modulationManager->addDisplaySlider (&centreSlider);
    }
    centreSlider.refreshRandomizableProperty();

    // Without a manager the record keeps its previous contents, and later edits stay local because
    // apply returns early.
    if (modulationManager != nullptr)
        settings = modulationManager->getSettings (parameterID);
    titleLabel.setText (displayName + " Mod", juce::dontSendNotification);
    refreshControls();
    // The clipboard lives in the manager, so Paste can be available before this editor has copied
    // anything.
    pasteButton.setEnabled (modulationManager != nullptr && modulationManager->hasClipboardSettings());

    // The readout gets its new ID before it is watched, so the new monitor's first tick already
    // reads the right parameter. Replacing the monitor also ends the old timer.
    readout.setTarget (parameterID);
    monitor = std::make_unique<ModulationMonitor> (modulationManager, parameters);
    monitor->watch (readout);
    // Picks up a scale that has changed since construction.
    setSize (scaled (baseWidth), scaled (baseHeight));
}

void zuModulatorModal::refreshControls()
{
    for (auto [slider, field] : sliderFields())
        slider->setValue (settings.*field, juce::dontSendNotification);
    noteSlider.setValue (settings.noteValueIndex, juce::dontSendNotification);
    // Undoes the minus one applied when a selection is stored.
    for (auto [box, field] : boxFields())
        box->setSelectedId (settings.*field + 1, juce::dontSendNotification);
    for (auto [button, field] : toggleFields())
        button->setToggleState (settings.*field, juce::dontSendNotification);
    applyVisibility();
    repaint();
}

void zuModulatorModal::applyVisibility()
{
    // Rate and note occupy the same spot, so exactly one of them is visible.
    rateSlider.setVisible (! settings.tempoSync);
    noteSlider.setVisible (settings.tempoSync);
    chaosSlider.setVisible (settings.waveform == chaosWaveform);
    detailSlider.setVisible (settings.waveform == perlinWaveform);
    seedSlider.setVisible (settings.waveform == perlinWaveform);
    resized();
}

void zuModulatorModal::apply()
{
    if (modulationManager == nullptr)
        return;
    // The whole record is sent even when a single field has changed, so it must be complete and
    // current before this call.
    modulationManager->setSettings (parameterID, settings);
    if (onSettingsChanged)
        onSettingsChanged();
}

void zuModulatorModal::copy()
{
    if (modulationManager == nullptr)
        return;
    // The manager copies its own stored settings, not the local record; the two agree because
    // edits are applied at once.
    modulationManager->copySettings (parameterID);
    pasteButton.setEnabled (true);
}

void zuModulatorModal::paste()
{
    // The button's enabled state is updated only by setTarget and copy, so the clipboard is
    // checked again here.
    if (modulationManager == nullptr || ! modulationManager->hasClipboardSettings())
        return;
    modulationManager->pasteSettings (parameterID);
    // The paste happens inside the manager, so the record is read back from it instead of being
    // sent through apply.
    settings = modulationManager->getSettings (parameterID);
    refreshControls();
}

// A missing lock map or an empty key counts as unlocked. The keys used by the randomizers repeat
// those given to the controls in buildSections, so the two must be changed together.
bool zuModulatorModal::isUnlocked (const juce::String& key) const
{
    return stateMap == nullptr || key.isEmpty() || isRandomizable (*stateMap, key);
}

// Restores the complete record, including the enable switches, tempo sync and note value that
// resetLfo leaves alone. Locks are not consulted by the resets.
void zuModulatorModal::fullReset()
{
    if (auto* parameter = parameters != nullptr ? parameters->getParameter (parameterID) : nullptr)
        centreSlider.setValue (parameter->getNormalisableRange().convertFrom0to1 (parameter->getDefaultValue()), juce::sendNotificationSync);
    settings = {};
    refreshControls();
    apply();
}

void zuModulatorModal::randomizeCentre (juce::Random& random)
{
    // The random number is a position along the knob, so a skewed range is sampled evenly by
    // travel and not by value. Without an attachment the slider's range belongs to no current
    // parameter, so it is left alone.
    if (centreAttachment != nullptr && isUnlocked (parameterID))
        centreSlider.setValue (centreSlider.proportionOfLengthToValue (random.nextDouble()), juce::sendNotificationSync);
}

// Shared by the full and the section randomizer. It only changes the record; the caller must
// refresh the controls and apply. The generator comes in by reference, so the draws continue the
// caller's sequence.
void zuModulatorModal::randomizeLfoCore (juce::Random& random)
{
    auto r = [&random]
    { return random.nextFloat(); };
    if (isUnlocked ("MOD_LFO_DEPTH"))
        settings.lfoDepth = 0.1f + 0.9f * r();
    if (isUnlocked ("MOD_RATE"))
        settings.rate = r();
    if (isUnlocked ("MOD_WAVEFORM"))
        settings.waveform = random.nextInt (numWaveforms);
    if (isUnlocked ("MOD_SMOOTHING"))
        settings.smoothing = r() * r();
    if (isUnlocked ("MOD_PHASE"))
        settings.phase = r();
}

// Follows the same contract as randomizeLfoCore: the record changes here, while refreshing and
// applying are left to the caller.
void zuModulatorModal::randomizeEnvelopeCore (juce::Random& random)
{
    auto r = [&random]
    { return random.nextFloat(); };
    if (isUnlocked ("MOD_ENV_ATTACK"))
        settings.envAttackMs = 1.0f + 99.0f * r();
    if (isUnlocked ("MOD_ENV_RELEASE"))
        settings.envReleaseMs = 10.0f + 990.0f * r();
    if (isUnlocked ("MOD_ENV_THRESHOLD"))
        settings.envThreshold = 0.5f * r();
    if (isUnlocked ("MOD_ENV_AMOUNT"))
        settings.envAmount = 0.5f + 3.5f * r();
    if (isUnlocked ("MOD_ENV_SOURCE"))
        settings.envSource = random.nextInt (2);
}

void zuModulatorModal::fullRandomize()
{
    auto random = makeRandom();
    auto r = [&random]
    { return random.nextFloat(); };
    randomizeCentre (random);
    // The switches are drawn independently, so both sections end up off in about 21 of 100 cases
    // (0.3 times 0.7).
    settings.lfoEnabled = r() < 0.7f;
    settings.envEnabled = r() < 0.3f;
    randomizeLfoCore (random);
    randomizeEnvelopeCore (random);
    // One refresh and one apply follow all the changes, so the manager receives a single finished
    // record and no intermediate states.
    refreshControls();
    apply();
}

void zuModulatorModal::resetLfo()
{
    const Settings defaults;
    // The list can hold only members of one type, so the integer fields are restored separately
    // below. The enable switch, tempo sync and note value are left as they are.
    for (auto field : { &Settings::rate, &Settings::lfoDepth, &Settings::smoothing, &Settings::phase, &Settings::chaosAmount, &Settings::perlinOctaves, &Settings::perlinOffset })
        settings.*field = defaults.*field;
    settings.lfoCombineMode = defaults.lfoCombineMode;
    settings.waveform = defaults.waveform;
    refreshControls();
    apply();
}

void zuModulatorModal::randomizeLfo()
{
    auto random = makeRandom();
    auto r = [&random]
    { return random.nextFloat(); };
    randomizeLfoCore (random);
    // The chaos, detail and combine settings are drawn only here; fullRandomize leaves them
    // unchanged.
    if (isUnlocked ("MOD_CHAOS_AMOUNT"))
        settings.chaosAmount = r();
    if (isUnlocked ("MOD_PERLIN_OCTAVES"))
        settings.perlinOctaves = r();
    if (isUnlocked ("MOD_PERLIN_OFFSET"))
        settings.perlinOffset = r();
    if (isUnlocked ("MOD_LFO_COMBINE"))
        settings.lfoCombineMode = random.nextInt (numCombineModes);
    refreshControls();
    apply();
}

void zuModulatorModal::resetEnvelope()
{
    const Settings defaults;
    // envEnabled is left out on purpose of scope: a section reset restores the values but does not
    // switch the envelope on or off.
    for (auto field : { &Settings::envAttackMs, &Settings::envReleaseMs, &Settings::envThreshold, &Settings::envAmount })
        settings.*field = defaults.*field;
    settings.envSource = defaults.envSource;
    settings.envInvert = defaults.envInvert;
    settings.envCombineMode = defaults.envCombineMode;
    refreshControls();
    apply();
}

void zuModulatorModal::randomizeEnvelope()
{
    auto random = makeRandom();
    randomizeEnvelopeCore (random);
    // The invert toggle was given no key in buildSections, so there is no lock to ask about.
    settings.envInvert = random.nextBool();
    if (isUnlocked ("MOD_ENV_COMBINE"))
        settings.envCombineMode = random.nextInt (numCombineModes);
    refreshControls();
    apply();
}

void zuModulatorModal::resized()
{
    const auto s = getScale();
    // Each length is scaled and truncated on its own, so neighbouring edges can differ by a pixel
    // at fractional scales.
    auto px = [s] (float v)
    { return static_cast<int> (v * s); };
    const auto w = getWidth();

    const auto header = px (30.0f);
    const auto button = px (22.0f);
    const auto buttonY = (header - button) / 2;
    const auto stripW = randomizationStrip.getRequiredWidth();
    // The strip is as tall as its buttons (it lays out at 24 pixels without a look-and-feel).
    const auto stripH = static_cast<int> (s * (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 24.0f));
    randomizationStrip.setBounds (px (5.0f), (header - stripH) / 2, stripW, stripH);
    copyButton.setBounds (randomizationStrip.getRight() + px (5.0f), buttonY, px (60.0f), button);
    pasteButton.setBounds (copyButton.getRight() + px (5.0f), buttonY, px (60.0f), button);
    // At scale 1 the title starts at stripW + 140 and is w - stripW - 175 wide. It ends at w - 35,
    // which leaves 5 pixels before the close button.
    titleLabel.setBounds (pasteButton.getRight() + px (5.0f), 0, w - px (30.0f) - px (120.0f) - stripW - px (25.0f), header);
    closeButton.setBounds (w - px (30.0f), buttonY, px (25.0f), button);

    const auto knob = px (60.0f);
    centreSlider.setBounds (px (5.0f), px (45.0f), knob, knob);
    readout.setBounds (px (70.0f), px (45.0f), w - px (75.0f), knob);

    // The top is passed unscaled. At scale 1 the groups cover y 125 to 265 and 270 to 410, 5
    // pixels apart.
    auto placeSection = [&] (juce::GroupComponent& group, juce::Component& toggle, zu::zuRandomizationControlStrip& strip, float top)
    {
        group.setBounds (px (5.0f), px (top), w - px (10.0f), px (140.0f));
        toggle.setBounds (px (9.0f), px (top + 3.0f), button, button);
        // Centres the strip on the toggle: a 24 pixel strip beside a 22 pixel toggle starts one
        // pixel higher.
        strip.setBounds (px (36.0f), toggle.getY() + (button - stripH) / 2, strip.getRequiredWidth(), stripH);
    };

    placeSection (lfoGroup, lfoEnableToggle, lfoStrip, 125.0f);
    const auto lfoKnobs = px (167.0f);
    // Rate and note share one position, as do chaos and detail, because applyVisibility shows only
    // one of each pair at a time.
    for (auto [slider, x] : { std::pair { &rateSlider, 13.0f }, { &noteSlider, 13.0f }, { &depthSlider, 90.0f }, { &smoothSlider, 155.0f }, { &phaseSlider, 220.0f }, { &chaosSlider, 285.0f }, { &detailSlider, 285.0f }, { &seedSlider, 350.0f } })
        slider->setBounds (px (x), lfoKnobs, knob, knob);
    syncButton.setBounds (px (65.0f), px (197.0f), px (20.0f), px (20.0f));
    waveformBox.setBounds (px (13.0f), px (235.0f), px (75.0f), button);
    // Aligned to the right edge: the box ends 13 pixels from it at scale 1, matching the left
    // inset.
    lfoCombineBox.setBounds (w - px (61.0f), px (235.0f), px (48.0f), button);

    placeSection (envGroup, envEnableToggle, envStrip, 270.0f);
    const auto envKnobs = px (312.0f);
    // Knobs are 60 wide and 65 apart, which leaves 5 pixels between them.
    for (auto [slider, x] : { std::pair { &attackSlider, 13.0f }, { &releaseSlider, 78.0f }, { &thresholdSlider, 143.0f }, { &amountSlider, 208.0f } })
        slider->setBounds (px (x), envKnobs, knob, knob);
    sourceBox.setBounds (px (13.0f), px (380.0f), px (90.0f), button);
    invertToggle.setBounds (px (108.0f), px (380.0f), px (65.0f), button);
    envCombineBox.setBounds (w - px (61.0f), px (380.0f), px (48.0f), button);
}

// Runs after the children have painted, so the overlay dims the controls of a disabled section. It
// is only paint and blocks no clicks, so the enable toggle beneath it still works.
void zuModulatorModal::paintOverChildren (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;
    if (! lfoEnableToggle.getToggleState())
        lookAndFeel->drawDisabledOverlay (g, lfoGroup.getBounds());
    if (! envEnableToggle.getToggleState())
        lookAndFeel->drawDisabledOverlay (g, envGroup.getBounds());
}

void zuModulatorModal::mouseDown (const juce::MouseEvent& e)
{
    auto* box = findParentComponentOfClass<juce::CallOutBox>();
    // Dragging works only inside a call-out box and only from the 30 pixel header.
    if (box == nullptr || e.getPosition().y >= scaled (30.0f))
        return;
    // Screen coordinates are needed because the component moves along with the box, which would
    // shift positions measured relative to it.
    dragStartMouse = e.getScreenPosition();
    dragStartBox = box->getPosition();
    dragging = true;
}

void zuModulatorModal::mouseDrag (const juce::MouseEvent& e)
{
    // Ignores drags that began below the header, for which no start points were recorded.
    if (! dragging)
        return;
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->setTopLeftPosition (dragStartBox + (e.getScreenPosition() - dragStartMouse));
}

void zuModulatorModal::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
} // namespace zu::gui
