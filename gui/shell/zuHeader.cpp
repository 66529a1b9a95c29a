/*
 * Runs the editor's top strip: input gain with its two meters, the global modulation knobs, the
 * randomization strip, the action buttons, and the settings and About overlays. Knob and button
 * changes reach the modulation engine through the change handlers and, once attached, the
 * parameter store through attachments; a timer polls the level sources for the meters. The
 * manager, the store and the level sources arrive after construction through setters, so the
 * handlers check for them before use. Settings are mirrored here because the settings panel is
 * created at its first opening and has to be filled with values set earlier.
 */
#include "gui/shell/zuHeader.h"

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "gui/shell/LevelDb.h"
#include "gui/shell/MakerBrand.h"
#include "gui/shell/SettingsPanel.h"
#include "gui/shell/zuAbout.h"
#include "gui/shell/zuModalOverlay.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuDesktopTooltip.h"
#include "modulation/NoteValues.h"
#include "modulation/zuModulationManager.h"

#include <cmath>

namespace
{
constexpr const char* rateTooltip = "Global modulation rate\n(Shift+Right-click to randomize, Right-click to toggle randomizable)";
constexpr const char* noteTooltip = "Global note value - syncs rate to DAW tempo (Shift+Right-click to randomize)";
constexpr const char* smoothingTooltip = "Global modulation smoothing\n(Shift+Right-click to randomize, Right-click to toggle randomizable)";

// Drops the fraction and clamps to the note table, so 7.9 gives 7, -1 gives 0 and a value past the
// end gives the last entry.
int noteIndexOf (double value) { return juce::jlimit (0, zu::numNoteValues - 1, static_cast<int> (value)); }
} // namespace

zuHeader::zuHeader (zuCustomLookAndFeel* lookAndFeelToUse)
    : lf (lookAndFeelToUse)
{
    addAndMakeVisible (randomizationStrip);
    randomizationStrip.setLookAndFeelPointer (lf);
    // The three global knobs get the same tag in setRandomizationContext, and the two strings have
    // to stay equal.
    randomizationStrip.setRandomizationGroups ({ "global" });
    randomizationStrip.setAmountButtonWidth (81);

    setUpButtons();

    zu::gui::brand::setUpMakerLink (makerLink, openLink);
    makerLink.setColour (juce::HyperlinkButton::textColourId, lf->textColour);
    makerLink.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (makerLink);

    // Added without being shown; whoever runs the input learning switches its visibility.
    addChildComponent (learningLabel);
    learningLabel.setText ("learning...", juce::dontSendNotification);
    learningLabel.setJustificationType (juce::Justification::centred);
    learningLabel.setColour (juce::Label::textColourId, lf->textColour);
    learningLabel.setFont (lf->getDefaultFont());

    inputGainKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    inputGainKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    inputGainKnob.setName ("input");
    inputGainKnob.setMouseCursor (zu::gui::getPinchCursor());
    inputGainKnob.setTextValueSuffix (" dB");
    inputGainKnob.setTooltip ("Input gain - adjusts the signal level entering the effect chain");
    inputGainKnob.setLookAndFeel (lf);
    addAndMakeVisible (inputGainKnob);

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (gainedInputMeter);
    // Drives timerCallback, which feeds both meters.
    startTimerHz (30);

    if (const auto svg = zu::gui::getEmbeddedResource ("tempoSync.svg"); svg.data != nullptr)
        tempoSyncButton.setSvg (juce::String::fromUTF8 (svg.data, static_cast<int> (svg.size)));
    tempoSyncButton.normalColour = lf->textColour;
    tempoSyncButton.highlightColour = lf->randomizableColour;
    tempoSyncButton.onColour = lf->fillColour;
    tempoSyncButton.setSize (20, 20);
    tempoSyncButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    setUpGlobalKnob (rateKnob, "Rate", 99.0, 0.01, 7.83, " Hz", rateTooltip);
    // Has to follow setRange, because the skew is computed from the current range. Half of the
    // knob's travel then covers 0 to 5 Hz and the other half 5 to 99 Hz.
    rateKnob.setSkewFactorFromMidPoint (5.0);
    // While tempo sync is on, rate changes are kept from the engine; the note knob's handler has
    // the opposite condition, so one of the two is active at a time.
    rateKnob.onValueChange = [this]
    {
        if (modulationManager != nullptr && ! tempoSyncOn)
            modulationManager->getEngine().setGlobalRate (static_cast<float> (rateKnob.getValue()));
    };
    addAndMakeVisible (rateKnob);

    setUpGlobalKnob (noteValueKnob, "Note", 15.0, 1.0, 7.0, "", noteTooltip);
    noteValueKnob.onValueChange = [this]
    {
        if (modulationManager != nullptr && tempoSyncOn)
            modulationManager->getEngine().setGlobalNoteValueIndex (static_cast<int> (noteValueKnob.getValue()));
    };
    // The note knob shares its place with the rate knob, so it starts hidden and
    // showRateOrNoteKnob swaps the two.
    addChildComponent (noteValueKnob);

    // The button flips its state before onClick runs, so the handler reads the new state. The
    // parameter attachment also changes the toggle with a notification, so host automation passes
    // through the same handler.
    tempoSyncButton.setClickingTogglesState (true);
    tempoSyncButton.setTooltip ("Sync global rate to DAW tempo");
    tempoSyncButton.onClick = [this]
    { onTempoSyncClicked(); };
    addAndMakeVisible (tempoSyncButton);

    setUpGlobalKnob (smoothingKnob, "Smooth", 500.0, 1.0, 42.0, " ms", smoothingTooltip);
    smoothingKnob.onValueChange = [this]
    {
        if (modulationManager != nullptr)
            modulationManager->getEngine().setGlobalSmoothing (static_cast<float> (smoothingKnob.getValue()));
    };
    addAndMakeVisible (smoothingKnob);
}

// The attachments refer to the knobs and buttons and unregister from them when destroyed.
// Resetting them here, while the controls still exist, makes the teardown independent of the order
// in which the members are declared.
zuHeader::~zuHeader()
{
    stopTimer();
    rateAttachment.reset();
    smoothingAttachment.reset();
    noteValueAttachment.reset();
    tempoSyncAttachment.reset();
    tunerAttachment.reset();
    for (auto* knob : std::initializer_list<juce::Slider*> { &inputGainKnob, &rateKnob, &smoothingKnob, &noteValueKnob })
        knob->setLookAndFeel (nullptr);
}

// Gives all nine buttons their text, tooltip and cursor. Settings, about and tooltips also get
// their click handlers here; the others get none in this function.
void zuHeader::setUpButtons()
{
    const struct
    {
        juce::Button& button;
        const char* text;
        const char* tooltip;
    } rows[] {
        { undoButton, "undo", "Undo last change" },
        { redoButton, "redo", "Redo last undone change" },
        { saveButton, "save", "Save preset" },
        { loadButton, "load", "Load preset" },
        { settingsButton, "settings", "Plugin settings" },
        { aboutButton, "about", "About velmoric v2" },
        { tooltipsToggle, "tooltips", "Enable/disable tooltips" },
        { tunerButton, "tuner", "Toggle tuner (Alt+Click for DAW parameter menu)" },
        { learnButton, "learn", "Learn input level for 3 seconds and auto-set input gain" },
    };
    for (const auto& row : rows)
    {
        row.button.setButtonText (row.text);
        row.button.setTooltip (row.tooltip);
        row.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (row.button);
    }
    settingsButton.onClick = [this]
    { showSettingsPanel(); };
    aboutButton.onClick = [this]
    { showAboutBox(); };
    tooltipsToggle.setToggleState (true, juce::dontSendNotification);
    tooltipsToggle.onClick = [this]
    { onTooltipsToggled(); };
    // Lets the tuner button hold an on/off state, which attachParameters ties to the tuner
    // parameter.
    tunerButton.setClickingTogglesState (true);
}

// Shared setup for the rate, note and smoothing knobs. The range and text function set here hold
// until attachParameters, where a slider attachment replaces them with the parameter's own.
void zuHeader::setUpGlobalKnob (zuRandomizableSlider& knob, const char* name, double maximum, double step, double value, const char* suffix, const char* tooltip)
{
    knob.setName (name);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, lf->scaled (60.0f), lf->scaled (20.0f));
    // The range must come before the value, since setValue clips to the current range: with a
    // slider's initial 0 to 10, the smoothing default of 42 would become 10.
    knob.setRange (0.0, maximum, step);
    // The notification is delivered later from the message loop, so a handler assigned after this
    // function returns is still called, with the value the knob has by then.
    knob.setValue (value, juce::sendNotificationAsync);
    knob.defaultValue = value;
    knob.setTextValueSuffix (suffix);
    knob.setTooltip (tooltip);
    knob.setLookAndFeel (lf);
}

// The list is built once at the first call and lives until the program ends, so callers may keep
// the reference.
const juce::StringArray& zuHeader::getNoteValueNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray list;
        for (const auto* name : zu::noteValueNames)
            list.add (name);
        return list;
    }();
    return names;
}

// A null registry clears the strip's modulation manager and adds no knobs.
void zuHeader::setRandomizationContext (zu::RandomizationManager* registry, zu::RandomizableStateMap* map)
{
    randomizationStrip.setRandomizationManager (registry);
    randomizationStrip.setModulationManager (registry != nullptr ? registry->getModulationManager() : nullptr);
    for (auto* knob : { &rateKnob, &smoothingKnob, &noteValueKnob })
    {
        // The property is refreshed here after lockMap changes and in attachParameters after
        // parameterID changes, so the two functions can run in either order and the last refresh
        // sees both fields.
        knob->lockMap = map;
        knob->refreshRandomizableProperty();
        knob->groupTags = { "global" };
        if (registry != nullptr)
            registry->addSlider (knob);
    }
}

// Copies the engine's state into the controls. Notifications are off so that taking over the
// values does not send them back to the engine or the parameters. Null is accepted: the controls
// keep their values and the handlers stop forwarding.
void zuHeader::setModulationManager (zu::modulation::zuModulationManager* manager)
{
    modulationManager = manager;
    if (manager == nullptr)
        return;
    const auto& engine = manager->getEngine();
    rateKnob.setValue (engine.getGlobalRate(), juce::dontSendNotification);
    smoothingKnob.setValue (engine.getGlobalSmoothing(), juce::dontSendNotification);
    tempoSyncOn = engine.getGlobalTempoSync();
    tempoSyncButton.setToggleState (tempoSyncOn, juce::dontSendNotification);
    noteValueKnob.setValue (engine.getGlobalNoteValueIndex(), juce::dontSendNotification);
    showRateOrNoteKnob();
}

// Links the three global knobs, the tempo sync button and the tuner button to their parameters.
// Each attachment sets its control to the parameter's current value at once, and the store's undo
// manager makes later edits undoable.
void zuHeader::attachParameters (juce::AudioProcessorValueTreeState* store)
{
    parameterStore = store;
    const struct
    {
        zuRandomizableSlider& knob;
        const char* id;
        std::unique_ptr<juce::SliderParameterAttachment>& attachment;
    } knobs[] {
        { rateKnob, zu::ids::globalModulation::rate, rateAttachment },
        { smoothingKnob, zu::ids::globalModulation::smoothing, smoothingAttachment },
        { noteValueKnob, zu::ids::globalModulation::noteValue, noteValueAttachment },
    };
    // Done before the null check, so the knobs carry their IDs even without a store.
    for (const auto& row : knobs)
    {
        row.knob.parameterID = row.id;
        row.knob.refreshRandomizableProperty();
    }
    if (store == nullptr)
        return;

    // A parameter the store doesn't know is skipped and leaves its knob unattached.
    for (const auto& row : knobs)
        if (auto* parameter = store->getParameter (row.id))
            row.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, row.knob, store->undoManager);

    // After its attachment, whose own text function this replaces: the knob reads as note names.
    noteValueKnob.textFromValueFunction = [] (double value)
    { return zu::noteValueName (noteIndexOf (value)); };
    // The attachment has already written the text with its own function, so it must be rebuilt to
    // show a note name.
    noteValueKnob.updateText();

    if (auto* parameter = store->getParameter (zu::ids::globalModulation::tempoSync))
        tempoSyncAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, tempoSyncButton, store->undoManager);
    if (auto* parameter = store->getParameter (zu::ids::global::tunerEnabled))
        tunerAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, tunerButton, store->undoManager);
}

void zuHeader::setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback callback)
{
    hostMenuCallback = std::move (callback);
    for (auto* knob : { &rateKnob, &smoothingKnob, &noteValueKnob })
        knob->setHostParameterMenuCallback (hostMenuCallback);
    // Looks up hostMenuCallback at click time, unlike the knobs above, which are handed the
    // callback now and need this function called again to get another one.
    tunerButton.onAltClick = [this] (juce::Point<int> screenPosition)
    {
        if (hostMenuCallback)
            hostMenuCallback (zu::ids::global::tunerEnabled, screenPosition);
    };
}

// Either source may be empty; its meter then keeps the last level it was given.
void zuHeader::setLevelSources (std::function<float()> input, std::function<float()> gainedInput)
{
    inputLevelSource = std::move (input);
    gainedInputLevelSource = std::move (gainedInput);
}

void zuHeader::onTempoSyncClicked()
{
    tempoSyncOn = tempoSyncButton.getToggleState();
    if (modulationManager != nullptr)
    {
        auto& engine = modulationManager->getEngine();
        engine.setGlobalTempoSync (tempoSyncOn);
        // The note knob's handler ignores changes while sync is off, so the engine may hold an
        // older index. Sending it now makes the engine match the knob the user is about to see.
        if (tempoSyncOn)
            engine.setGlobalNoteValueIndex (static_cast<int> (noteValueKnob.getValue()));
    }
    showRateOrNoteKnob();
    resized();
}

void zuHeader::showRateOrNoteKnob()
{
    rateKnob.setVisible (! tempoSyncOn);
    noteValueKnob.setVisible (tempoSyncOn);
}

void zuHeader::onTooltipsToggled()
{
    // Switching off also hides a tip that is showing and forgets what it was shown for.
    if (tooltipWindow != nullptr)
        tooltipWindow->setTooltipsEnabled (tooltipsToggle.getToggleState());
}

// The setting is read on each tick, so a change shows at the next one, about 33 ms later at most
// when the message thread keeps up. While the meters are hidden the sources are not polled.
void zuHeader::timerCallback()
{
    const auto display = zu::SettingsManager::getInstance().getDisplaySignalLevels();
    inputMeter.setVisible (display);
    gainedInputMeter.setVisible (display);
    if (! display)
        return;
    if (inputLevelSource)
        inputMeter.setLevel (zu::gui::peakToMeterDb (inputLevelSource()));
    if (gainedInputLevelSource)
        gainedInputMeter.setLevel (zu::gui::peakToMeterDb (gainedInputLevelSource()));
}

// This setter and the five below follow one pattern: store the value in the mirror, then update
// the panel if it has been created. The panel is changed without a notification, because otherwise
// its change callback would send the value back to where it came from.
void zuHeader::setParameterArtEnabled (bool enabled)
{
    mirror.parameterArtEnabled = enabled;
    if (settingsPanel != nullptr)
        settingsPanel->parameterArtToggle.setToggleState (enabled, juce::dontSendNotification);
}

void zuHeader::setAdaaEnabled (bool enabled)
{
    mirror.adaaEnabled = enabled;
    if (settingsPanel != nullptr)
        settingsPanel->adaaToggle.setToggleState (enabled, juce::dontSendNotification);
}

void zuHeader::setLooperLargeIcons (bool large)
{
    mirror.looperLargeIcons = large;
    if (settingsPanel != nullptr)
        settingsPanel->largeIconsToggle.setToggleState (large, juce::dontSendNotification);
}

void zuHeader::setDisplaySignalLevels (bool display)
{
    mirror.displaySignalLevels = display;
    if (settingsPanel != nullptr)
        settingsPanel->signalLevelsToggle.setToggleState (display, juce::dontSendNotification);
}

void zuHeader::setOversamplingIndex (int index)
{
    mirror.oversamplingIndex = index;
    // Combo box IDs start at 1 because JUCE uses 0 for no selection, so index 2 selects ID 3.
    if (settingsPanel != nullptr)
        settingsPanel->oversamplingBox.setSelectedId (index + 1, juce::dontSendNotification);
}

void zuHeader::setLooperMode (int mode)
{
    mirror.looperMode = mode;
    // The same shift as for oversampling: mode 0 is ID 1.
    if (settingsPanel != nullptr)
        settingsPanel->looperModeBox.setSelectedId (mode + 1, juce::dontSendNotification);
}

// Runs the stored values through the setters again. The mirror is rewritten with what it already
// holds, and the panel, which must exist by now, receives it.
void zuHeader::syncSettingsPanelFromMirror()
{
    setParameterArtEnabled (mirror.parameterArtEnabled);
    setAdaaEnabled (mirror.adaaEnabled);
    setLooperLargeIcons (mirror.looperLargeIcons);
    setOversamplingIndex (mirror.oversamplingIndex);
    setDisplaySignalLevels (mirror.displaySignalLevels);
    setLooperMode (mirror.looperMode);
}

// Walks up the parents to the enclosing editor. Returns null while the header is not inside one,
// and the callers then skip resizing or attaching.
juce::AudioProcessorEditor* zuHeader::findEditor() const
{
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (parent))
            return editor;
    return nullptr;
}

// The panel and its overlay are created at the first opening and reused afterwards. The scale is
// passed in again at each opening, since it may have changed while the panel was closed.
void zuHeader::showSettingsPanel()
{
    if (settingsOverlay == nullptr)
    {
        settingsPanel = std::make_unique<SettingsPanel> (lf);
        // Captures the header's callback member by reference, not its current value. A callback
        // assigned after the panel was created is therefore used, and an empty one is ignored. The
        // header owns both the members and the panel, and the generic parameter lets one lambda
        // serve toggles and combo boxes alike.
        const auto forward = [] (auto& headerCallback)
        {
            return [&headerCallback] (auto value)
            {
                if (headerCallback)
                    headerCallback (value);
            };
        };
        settingsPanel->onLooperModeChanged = forward (onLooperModeChanged);
        settingsPanel->onParameterArtChanged = forward (onParameterArtChanged);
        settingsPanel->onAdaaChanged = forward (onAdaaChanged);
        settingsPanel->onLooperLargeIconsChanged = forward (onLooperLargeIconsChanged);
        settingsPanel->onOversamplingChanged = forward (onOversamplingChanged);
        settingsPanel->onDisplaySignalLevelsChanged = forward (onDisplaySignalLevelsChanged);
        // The scale is not forwarded like the other settings; the header applies it itself.
        settingsPanel->onUiScaleChanged = [this] (float scale)
        { applyUiScale (scale); };

        settingsOverlay = std::make_unique<zuModalOverlay>();
        settingsOverlay->getScale = [this]
        { return lf->uiScale; };
        settingsOverlay->onClickOutside = [this]
        {
            // The panel stays inside the hidden overlay for the next opening.
            settingsOverlay->setVisible (false);
            settingsOverlay->stopTracking();
            if (auto* parent = settingsOverlay->getParentComponent())
                parent->removeChildComponent (settingsOverlay.get());
        };
        // The overlay gets a raw pointer, and settingsPanel keeps the ownership.
        settingsOverlay->setContent (settingsPanel.get(), SettingsPanel::baseWidth, SettingsPanel::baseHeight);
        // Brings in whatever was set while there was no panel to show it.
        syncSettingsPanelFromMirror();
    }

    settingsPanel->showUiScale (lf->uiScale, uiScaleBeyondScreen);
    settingsOverlay->scale = lf->uiScale;
    settingsOverlay->recoverTracked();
    settingsOverlay->layoutContent();
    // Attached last, so the overlay enters the editor with its content already laid out.
    if (auto* editor = findEditor())
        settingsOverlay->attachTo (editor);
}

void zuHeader::applyUiScale (float scale)
{
    // Set before the editor is resized, because the layout code that setSize triggers reads the
    // scale from here.
    lf->uiScale = juce::jmax (scale, 0.5f);
    // The editor's own resize handling derives and stores the scale from the new size. Halves go to
    // the even neighbour (75 % is 1050 x 698, 125 % is 1750 x 1162).
    if (auto* editor = findEditor())
        editor->setSize (static_cast<int> (std::lrint (1400.0 * scale)), static_cast<int> (std::lrint (930.0 * scale)));
    // The overlay keeps its own copy of the scale, so an open settings panel has to be given the
    // new one and laid out again.
    if (settingsOverlay != nullptr)
    {
        settingsOverlay->scale = scale;
        settingsOverlay->recoverTracked();
        settingsOverlay->layoutContent();
    }
}

// Remembers the scale the user asked for next to the one in effect, so that a panel opened later
// can show both.
void zuHeader::setUiScaleChosenBeyondScreen (float chosen)
{
    uiScaleBeyondScreen = chosen;
    if (settingsPanel != nullptr)
        settingsPanel->showUiScale (lf->uiScale, chosen);
}

// Works like the settings overlay, except that the box itself is hidden on closing and shown again
// here; it also starts out hidden after its construction.
void zuHeader::showAboutBox()
{
    if (aboutOverlay == nullptr)
    {
        aboutBox = std::make_unique<zuAbout> (lf);
        aboutOverlay = std::make_unique<zuModalOverlay>();
        aboutOverlay->getScale = [this]
        { return lf->uiScale; };
        aboutOverlay->onClickOutside = [this]
        {
            aboutBox->setVisible (false);
            aboutOverlay->setVisible (false);
            aboutOverlay->stopTracking();
            if (auto* parent = aboutOverlay->getParentComponent())
                parent->removeChildComponent (aboutOverlay.get());
        };
        aboutOverlay->setContent (aboutBox.get(), zuAbout::baseWidth, zuAbout::baseHeight);
    }

    // JUCE calls resized() when the size changes, but the box's fonts follow the UI scale, so it
    // is called directly to pick up a new scale.
    aboutBox->resized();
    aboutBox->repaint();
    aboutOverlay->scale = lf->uiScale;
    aboutOverlay->recoverTracked();
    aboutOverlay->layoutContent();
    aboutBox->setVisible (true);
    aboutBox->toFront (true);
    if (auto* editor = findEditor())
        aboutOverlay->attachTo (editor);
}

// Creates the typeface at first use and keeps it for later paints and layouts. A null result is
// not remembered, so the next call tries again.
const juce::Typeface::Ptr& zuHeader::getTitleTypeface()
{
    if (titleTypeface == nullptr)
        titleTypeface = zu::gui::brand::makeTitleTypeface();
    return titleTypeface;
}

void zuHeader::paint (juce::Graphics& g)
{
    const auto s = lf->uiScale;
    g.setColour (lf->fillColour);
    g.setFont (zu::gui::brand::titleFont (getTitleTypeface(), 56.0f * s));
    // The text is aligned to the right in a box that ends at the margin: with unscaled numbers and
    // a width of 1400 it spans x = 590 to 1390. The negative top lifts the large type towards the
    // upper edge.
    g.drawText ("velmoric v2", juce::Rectangle<int> (getWidth() - lf->scaled (800.0f) - lf->scaled (10.0f), -lf->scaled (7.0f), lf->scaled (800.0f), lf->scaled (64.0f)), juce::Justification::topRight, false);
}

// Places the controls from left to right, each x building on the one before, so widening one part
// moves all that follow. With unscaled numbers the gain knob is at 15, learn at 85, tuner at 150,
// the rate knob at 220, smoothing at 296 and the randomization strip at 366.
void zuHeader::resized()
{
    const auto k1 = [this] (float k)
    { return lf->scaled (k); };
    const auto B = static_cast<int> (lf->uiScale * lf->smallButtonSize);
    const auto top = 2 * k1 (5.0f);
    const auto knobSize = k1 (60.0f);
    const auto buttonWidth = k1 (60.0f);

    makerLink.setFont (zu::gui::brand::titleFont (getTitleTypeface(), 22.0f * lf->uiScale), false, juce::Justification::centred);

    inputMeter.setBounds (k1 (10.0f), top, k1 (3.0f), k1 (60.0f) - k1 (10.0f));
    const auto k = k1 (3.0f) + k1 (2.0f) + k1 (10.0f);
    inputGainKnob.setBounds (k, k1 (5.0f), knobSize, knobSize);
    inputGainKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, k1 (80.0f), k1 (20.0f));
    const auto g = k + knobSize + k1 (2.0f);
    gainedInputMeter.setBounds (g, top, k1 (3.0f), k1 (60.0f) - k1 (10.0f));
    const auto c = g + k1 (3.0f) + k1 (5.0f);
    learnButton.setBounds (c, top, buttonWidth, B);
    learningLabel.setFont (lf->getDefaultFont());
    learningLabel.setBounds (c, top + B + k1 (2.0f), buttonWidth, k1 (16.0f));
    const auto t = c + k1 (5.0f) + buttonWidth;
    tunerButton.setBounds (t, top, buttonWidth, B);
    // knobSize stands in for the tuner button's width here. Both are k1 (60), so changing
    // buttonWidth alone would shift the gap before the rate knob.
    const auto r = t + 2 * k1 (5.0f) + knobSize;
    rateKnob.setBounds (r, k1 (5.0f), knobSize, knobSize);
    noteValueKnob.setBounds (r, k1 (5.0f), knobSize, knobSize);
    // The sync button overlaps the right edge of the knob's square by 8 units: the knob spans 220
    // to 280 and the button starts at 272.
    const auto u = r + knobSize - k1 (8.0f);
    tempoSyncButton.setBounds (u, (knobSize - k1 (20.0f)) / 2 + k1 (10.0f) + k1 (5.0f), k1 (20.0f), k1 (20.0f));
    const auto m = u + k1 (20.0f) + k1 (4.0f);
    smoothingKnob.setBounds (m, k1 (5.0f), knobSize, knobSize);
    const auto q = m + knobSize + 2 * k1 (5.0f);
    // The strip reports its own width, so the position of save, load, settings, about and the
    // tooltips toggle depends on it.
    const auto stripWidth = randomizationStrip.getRequiredWidth();
    randomizationStrip.setBounds (q, top, stripWidth, B);
    const auto p = q + stripWidth + 2 * k1 (5.0f);
    saveButton.setBounds (p, top, buttonWidth, B);
    loadButton.setBounds (p + (k1 (5.0f) + buttonWidth), top, buttonWidth, B);
    const auto e = p + 2 * (k1 (5.0f) + buttonWidth);
    settingsButton.setBounds (e, top, buttonWidth + k1 (15.0f), B);
    const auto a = e + k1 (5.0f) + buttonWidth + k1 (15.0f);
    aboutButton.setBounds (a, top, buttonWidth, B);
    tooltipsToggle.setBounds (a + buttonWidth + k1 (5.0f) + k1 (10.0f), top, 2 * buttonWidth, B);
    // Undo and redo go under the randomization strip, starting at the same x.
    const auto secondRow = top + B + k1 (3.0f);
    undoButton.setBounds (q, secondRow, buttonWidth, B);
    redoButton.setBounds (q + k1 (5.0f) + buttonWidth, secondRow, buttonWidth, B);
    // Measured from the right edge like the painted title, so both end at the same margin whatever
    // the width.
    makerLink.setBounds (getWidth() - k1 (10.0f) - k1 (225.0f), k1 (37.0f), k1 (225.0f), k1 (22.0f));
}

// The two controls hold copies of the text colour from construction, so a theme change has to set
// it again. The painted title reads its colour in paint() and just needs the repaint.
void zuHeader::lookAndFeelChanged()
{
    makerLink.setColour (juce::HyperlinkButton::textColourId, lf->textColour);
    learningLabel.setColour (juce::Label::textColourId, lf->textColour);
    repaint();
}
