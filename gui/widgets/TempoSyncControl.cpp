/*
 * Shows a left/right pair of knobs as plain times or rates, or as note values while synced, and
 * converts between the two with the host tempo. The constructor wires the handlers, and setup()
 * must then bind the knobs and buttons to parameters before a change can reach the host. A knob
 * move or button click enters through a change handler, which may convert the value, write the
 * matching time or rate, and copy it to the partner knob when linked. The flags inSetup, synced,
 * linked and copying decide which of these steps run, so that one change does not set off a chain
 * of others.
 */
#include "gui/widgets/TempoSyncControl.h"

#include "gui/widgets/EmbeddedResources.h"
#include "modulation/NoteValues.h"

namespace zu
{
namespace
{
    constexpr double minimumSyncedTime = 1.0;
    constexpr double maximumSyncedTime = 5000.0;
    constexpr float buttonSize = 20.0f;
    constexpr float knobGap = 10.0f;
    constexpr float buttonGap = 2.0f;

    int noteIndexOf (double sliderValue)
    {
        // Casting NaN or infinity to int is undefined, so those become index 0. Other values lose
        // their fraction and are then clamped: 3.9 gives 3 and -2 gives 0.
        return std::isfinite (sliderValue) ? juce::jlimit (0, numNoteValues - 1, static_cast<int> (sliderValue)) : 0;
    }

    juce::String embeddedSvg (const char* fileName)
    {
        const auto resource = gui::getEmbeddedResource (fileName);
        return resource.data != nullptr ? juce::String::fromUTF8 (resource.data, static_cast<int> (resource.size)) : juce::String();
    }

    void styleKnob (zuRandomizableSlider& knob, const juce::String& name, const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setName (name);
        knob.setTooltip (tooltip);
    }

    void showNoteNames (zuRandomizableSlider& knob)
    {
        knob.textFromValueFunction = [] (double value)
        { return noteValueName (noteIndexOf (value)); };
        // Assigning the function does not redraw the text box by itself, so the text already shown
        // is rebuilt here.
        knob.updateText();
    }

    void styleButton (gui::SvgIconButton& button, const char* icon, const juce::String& tooltip, const zuCustomLookAndFeel* lookAndFeel)
    {
        button.setSize (static_cast<int> (buttonSize), static_cast<int> (buttonSize));
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The toggle state flips before onClick runs, which is why syncChanged() and linkChanged()
        // can read the new state straight from the button.
        button.setClickingTogglesState (true);
        button.setTooltip (tooltip);
        button.setSvg (embeddedSvg (icon));
        if (lookAndFeel != nullptr)
        {
            button.normalColour = lookAndFeel->textColour;
            button.highlightColour = lookAndFeel->randomizableColour;
            button.onColour = lookAndFeel->fillColour;
        }
    }
} // namespace

// Delay times start linked and rates start unlinked; setup() replaces that with the link
// parameter's state when there is one. The note knobs are added hidden, because the control starts
// unsynced.
TempoSyncControl::TempoSyncControl (zuCustomLookAndFeel* lookAndFeelToUse, int controlMode)
    : mode (controlMode), lookAndFeel (lookAndFeelToUse), linked (controlMode == delayTimeMode)
{
    const auto delay = isDelayTime();
    styleKnob (leftValueKnob, delay ? "L Time" : "L Rate", delay ? "Left channel delay time" : "Left channel LFO rate");
    styleKnob (rightValueKnob, delay ? "R Time" : "R Rate", delay ? "Right channel delay time" : "Right channel LFO rate");
    for (auto* knob : { &leftValueKnob, &rightValueKnob })
    {
        knob->setTextValueSuffix (delay ? " ms" : " Hz");
        addAndMakeVisible (*knob);
    }

    styleKnob (leftNoteKnob, "L Note", "Left channel note value - syncs to DAW tempo");
    styleKnob (rightNoteKnob, "R Note", "Right channel note value - syncs to DAW tempo");
    for (auto* knob : { &leftNoteKnob, &rightNoteKnob })
    {
        // This range holds only until setup() attaches a parameter, whose own range then replaces
        // it.
        knob->setRange (0.0, numNoteValues - 1, 1.0);
        showNoteNames (*knob);
        addChildComponent (*knob);
    }

    styleButton (linkButton, "link.svg", delay ? "Link/unlink left and right delay times" : "Link/unlink left and right rates", lookAndFeel);
    styleButton (syncButton, "tempoSync.svg", delay ? "Enable tempo sync - delay time syncs to DAW tempo" : "Enable tempo sync - LFO rate syncs to DAW tempo", lookAndFeel);
    // The button has to show the starting value of linked, which was set apart from it.
    linkButton.setToggleState (linked, juce::dontSendNotification);
    addAndMakeVisible (linkButton);
    addAndMakeVisible (syncButton);

    syncButton.onClick = [this]
    { syncChanged(); };
    linkButton.onClick = [this]
    { linkChanged(); };
    // The handlers read the IDs through this when they run, so they see the ones setup() stores
    // later. They also fire when an attachment moves a knob, not just when the user does.
    leftNoteKnob.onValueChange = [this]
    { noteChanged (leftNoteKnob, rightNoteKnob, leftValueID); };
    rightNoteKnob.onValueChange = [this]
    { noteChanged (rightNoteKnob, leftNoteKnob, rightValueID); };
    leftValueKnob.onValueChange = [this]
    { valueChanged (leftValueKnob, rightValueKnob); };
    rightValueKnob.onValueChange = [this]
    { valueChanged (rightValueKnob, leftValueKnob); };
    // The hold lasts from drag start to drag end, so the partner and time parameters written by
    // the change handlers in between fall inside it.
    for (auto* knob : { &leftValueKnob, &rightValueKnob, &leftNoteKnob, &rightNoteKnob })
    {
        knob->onDragStart = [this]
        { dragEdit = core::holdUserEdit (parameters); };
        knob->onDragEnd = [this]
        { dragEdit.reset(); };
    }
}

TempoSyncControl::~TempoSyncControl() = default;

void TempoSyncControl::setup (juce::AudioProcessorValueTreeState* store, const ParameterIds& ids, std::function<double()> tempo)
{
    // Attaching pushes each parameter's value into its knob or button, which can fire the handlers
    // above. The flag keeps them from converting or copying, and it returns to its former value
    // however setup() is left.
    const juce::ScopedValueSetter<bool> settingUp (inSetup, true);
    parameters = store;
    tempoSource = std::move (tempo);

    leftValueID = ids.leftValue;
    rightValueID = ids.rightValue;

    const auto attachSlider = [this] (std::unique_ptr<juce::SliderParameterAttachment>& attachment, zuRandomizableSlider& knob, const juce::String& id)
    {
        // The old attachment must go first: it would otherwise still listen to the knob and write
        // the new parameter's starting value into the old parameter. An ID that finds no parameter
        // leaves the knob unattached, and a null store ends the same way, since parameters is used
        // only after a parameter was found.
        attachment.reset();
        if (auto* parameter = findParameter (id))
            attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, parameters->undoManager);
    };
    attachSlider (leftValueAttachment, leftValueKnob, leftValueID);
    attachSlider (rightValueAttachment, rightValueKnob, rightValueID);
    leftNoteID = ids.leftNote;
    rightNoteID = ids.rightNote;
    attachSlider (leftNoteAttachment, leftNoteKnob, leftNoteID);
    attachSlider (rightNoteAttachment, rightNoteKnob, rightNoteID);
    // The attachments bring the parameter's own text; the note knobs show note names.
    showNoteNames (leftNoteKnob);
    // This has to follow the attachments, which replace textFromValueFunction with their own.
    showNoteNames (rightNoteKnob);

    const auto attachButton = [this] (std::unique_ptr<juce::ButtonParameterAttachment>& attachment, gui::SvgIconButton& button, const juce::String& id)
    {
        attachment.reset();
        auto* parameter = findParameter (id);
        if (parameter != nullptr)
            attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, parameters->undoManager);
        return parameter;
    };

    // Only the state is taken here: converting again would rewrite the stored note values and
    // times of a panel that is merely being opened.
    if (auto* sync = attachButton (syncAttachment, syncButton, ids.sync))
        synced = sync->getValue() > 0.5f;
    // A button that already had the right state fires no click, so the visible pair is set here in
    // any case.
    updateVisibility();

    // With an empty link ID, linked and the button keep the state they had.
    if (ids.link.isNotEmpty())
        if (auto* link = attachButton (linkAttachment, linkButton, ids.link))
        {
            linked = link->getValue() > 0.5f;
            linkButton.setToggleState (linked, juce::dontSendNotification);
        }
}

// These limits apply to rates only, when sync is switched off; delay times use the fixed 1 to 5000
// ms. The minimum must not exceed the maximum, as jlimit requires.
void TempoSyncControl::setRateRange (float minimum, float maximum)
{
    minimumRate = minimum;
    maximumRate = maximum;
}

// Room for two square knobs and the gap between them; without a look-and-feel that is 2 * 60 + 10
// = 130 wide and 60 high.
juce::Rectangle<int> TempoSyncControl::getPreferredBounds (zuCustomLookAndFeel* lookAndFeel)
{
    const auto scale = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    const auto knobSize = lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f;
    const auto k = static_cast<int> (knobSize * scale);
    return { 0, 0, 2 * k + static_cast<int> (knobGap * scale), k };
}

void TempoSyncControl::resetToDefaults()
{
    const auto reset = [this] (zuRandomizableSlider& knob, const juce::String& id)
    {
        // The default is stored as 0 to 1, while the knob wants the plain value. The synchronous
        // notification lets the attachment write the parameter, and with the link on and sync off
        // a knob that moves is also copied to its partner.
        if (auto* parameter = findParameter (id))
            knob.setValue (parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::sendNotificationSync);
    };
    reset (leftValueKnob, leftValueID);
    reset (rightValueKnob, rightValueID);
}

int TempoSyncControl::findNearestNoteIndex (float cyclesPerBeat)
{
    // No distance to NaN or infinity compares as smaller, so the search would always stay at index
    // 0. A delay knob at 0 ms leads here, because the beat length divided by 0 is infinite.
    if (! std::isfinite (cyclesPerBeat))
        return 7;

    auto nearest = 0;
    auto nearestDistance = std::abs (cyclesPerBeatTable[0] - cyclesPerBeat);
    for (int i = 1; i < numNoteValues; ++i)
    {
        const auto distance = std::abs (cyclesPerBeatTable[(size_t) i] - cyclesPerBeat);
        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void TempoSyncControl::resized()
{
    const auto k = scaled (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const auto gap = scaled (knobGap);
    const auto b = scaled (buttonSize);
    // The buttons are centred on the gap and, being wider than it, overlap both knobs. With knobs
    // of 60, a gap of 10 and buttons of 20, x is 60 + (10 - 20) / 2 = 55, which is 5 over each
    // knob. The value and note knobs of a side share one place, as only one pair is visible.
    const auto x = k + (gap - b) / 2;

    leftValueKnob.setBounds (0, 0, k, k);
    leftNoteKnob.setBounds (0, 0, k, k);
    rightValueKnob.setBounds (k + gap, 0, k, k);
    rightNoteKnob.setBounds (k + gap, 0, k, k);
    linkButton.setBounds (x, 0, b, b);
    syncButton.setBounds (x, b + scaled (buttonGap), b, b);
}

int TempoSyncControl::scaled (float v) const
{
    return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v);
}

// A result of 0 means there is no usable tempo; callers test for it and skip the conversion.
double TempoSyncControl::currentTempo() const
{
    // A tempo of zero or a non-finite one would turn every converted value into infinity or NaN.
    if (tempoSource == nullptr || parameters == nullptr)
        return 0.0;
    const auto bpm = tempoSource();
    return std::isfinite (bpm) && bpm > 0.0 ? bpm : 0.0;
}

juce::RangedAudioParameter* TempoSyncControl::findParameter (const juce::String& id) const
{
    return parameters != nullptr && id.isNotEmpty() ? parameters->getParameter (id) : nullptr;
}

void TempoSyncControl::syncChanged()
{
    // The old state is kept for comparison, so a click notification without a real change converts
    // nothing. synced is updated before the conversion because the handlers that the conversion
    // sets off read it.
    const auto wasSynced = synced;
    synced = syncButton.getToggleState();

    if (! inSetup && wasSynced != synced)
        if (const auto bpm = currentTempo(); bpm > 0.0)
        {
            if (synced)
                switchSyncOn (bpm, userIsEditing (syncButton));
            else
                switchSyncOff (bpm, userIsEditing (syncButton));
        }

    // Without a usable tempo the knobs still swap, and their values stay as they were.
    updateVisibility();
}

// The bpm must be above 0, and the result is not clamped; callers do both. At 120 bpm a beat lasts
// 500 ms, so a note of 2 cycles per beat gives a delay of 500 / 2 = 250 ms or a rate of 2 * 120 /
// 60 = 4 Hz.
double TempoSyncControl::noteToValue (int noteIndex, double bpm) const
{
    const auto c = static_cast<double> (cyclesPerBeat (noteIndex));
    return isDelayTime() ? (60000.0 / bpm) / c : c * bpm / 60.0;
}

void TempoSyncControl::switchSyncOff (double bpm, bool byUser)
{
    const auto convert = [this, bpm] (const zuRandomizableSlider& note)
    {
        // At 60 bpm a note of 0.125 cycles per beat would last 8000 ms, which is cut to 5000.
        const auto value = noteToValue (noteIndexOf (note.getValue()), bpm);
        return isDelayTime() ? juce::jlimit (minimumSyncedTime, maximumSyncedTime, value)
                             : juce::jlimit ((double) minimumRate, (double) maximumRate, value);
    };
    const auto left = convert (leftNoteKnob);
    const auto right = convert (rightNoteKnob);
    setKnob (leftValueKnob, left, byUser);
    setKnob (rightValueKnob, right, byUser);
}

void TempoSyncControl::switchSyncOn (double bpm, bool byUser)
{
    const auto beatMs = 60000.0 / bpm;
    const auto nearest = [this, bpm, beatMs] (const zuRandomizableSlider& value)
    {
        // The reverse of noteToValue(): at 120 bpm a delay of 260 ms is 500 / 260, about 1.92
        // cycles per beat, and a rate of 4 Hz is 4 * 60 / 120 = 2.
        const auto v = value.getValue();
        return findNearestNoteIndex (static_cast<float> (isDelayTime() ? beatMs / v : v * 60.0 / bpm));
    };
    // Both indices are found before either knob is set. Setting the left note runs noteChanged(),
    // which rewrites the left time or rate and, when linked, the right side too, so a later read
    // of the right knob could see a changed value.
    const auto leftIndex = nearest (leftValueKnob);
    const auto rightIndex = nearest (rightValueKnob);
    setKnob (leftNoteKnob, leftIndex, byUser);
    setKnob (rightNoteKnob, rightIndex, byUser);

    // A note knob that already stands on the found index fires no change, so noteChanged() would
    // not store the snapped time. Writing it here covers that case: 260 ms becomes 250 ms if the
    // nearest note is 2 cycles per beat at 120 bpm.
    if (isDelayTime())
    {
        const auto snapped = [bpm, this] (int index)
        {
            return juce::jlimit (minimumSyncedTime, maximumSyncedTime, noteToValue (index, bpm));
        };
        writeParameter (leftValueID, snapped (leftIndex), byUser);
        writeParameter (rightValueID, snapped (rightIndex), byUser);
    }
}

void TempoSyncControl::noteChanged (zuRandomizableSlider& changed, zuRandomizableSlider& other, const juce::String& valueID)
{
    if (inSetup || ! synced)
        return;

    if (const auto bpm = currentTempo(); bpm > 0.0)
        if (auto* parameter = findParameter (valueID))
        {
            // The limits here are those of the value parameter itself, not the fixed ones used
            // when sync is switched.
            const auto& range = parameter->getNormalisableRange();
            const auto value = noteToValue (noteIndexOf (changed.getValue()), bpm);
            writeParameter (valueID, juce::jlimit ((double) range.start, (double) range.end, value), userIsEditing (changed));
        }

    // The copy happens even without a tempo. The partner's own noteChanged() then writes the
    // partner's time or rate.
    if (linked)
        copyAcross (changed, other);
}

void TempoSyncControl::valueChanged (zuRandomizableSlider& changed, zuRandomizableSlider& other)
{
    // While synced, the value knobs merely follow what the notes write, and the link is carried by
    // the note knobs instead.
    if (linked && ! synced && ! inSetup)
        copyAcross (changed, other);
}

void TempoSyncControl::linkChanged()
{
    linked = linkButton.getToggleState();
    // Linking makes the right side take the left side's value; unlinking leaves both where they
    // are.
    if (linked && ! inSetup)
    {
        if (synced)
            copyAcross (leftNoteKnob, rightNoteKnob);
        else
            copyAcross (leftValueKnob, rightValueKnob);
    }
}

// When `from` moved because its parameter changed on the message thread (a slot recall), this runs
// under that parameter's listener lock and takes the partner's inside it. Only the message thread
// nests parameter locks so (attachments only post from other threads), so it cannot deadlock.
void TempoSyncControl::copyAcross (zuRandomizableSlider& from, zuRandomizableSlider& to)
{
    // Moving the partner fires its own handler, which calls back here in the other direction; the
    // flag ends that round trip.
    if (copying)
        return;
    const juce::ScopedValueSetter<bool> copyingNow (copying, true);
    setKnob (to, from.getValue(), userIsEditing (from));
}

// The user's change goes through the knob's attachment, inside a gesture; any other is written to
// the knob's parameter as a plain value, and the attachment then moves the knob.
void TempoSyncControl::setKnob (zuRandomizableSlider& knob, double value, bool byUser)
{
    // A knob without a parameter can only be moved by the first branch, as the second one finds
    // nothing to write.
    if (byUser)
        knob.setValue (value, juce::sendNotificationSync);
    else
        writeParameter (idOf (knob), value, false);
}

// The user's own change (a drag, a click, typing, or a randomise or reset under its edit hold) is
// passed on inside gestures. One that came from the host's automation or a slot recall is passed on
// as a plain value: the host must not record a touch, nor undo a step, that the user never made.
bool TempoSyncControl::userIsEditing (const juce::Component& changed) const
{
    // A processor that is not an UndoRecorderProvider is no error; the mouse and keyboard test
    // below then decides alone.
    if (parameters != nullptr)
        if (auto* provider = dynamic_cast<core::UndoRecorderProvider*> (&parameters->processor))
            if (provider->getUndoRecorder().isEditOpen())
                return true;
    // Passing true includes child components, so typing in a knob's text box counts as editing
    // that knob.
    return changed.isMouseButtonDown (true) || changed.hasKeyboardFocus (true);
}

// Knobs are told apart by address, and one that matches none of the first three is taken for the
// right note knob. Pass only this control's own four knobs.
const juce::String& TempoSyncControl::idOf (const zuRandomizableSlider& knob) const
{
    if (&knob == &leftValueKnob)
        return leftValueID;
    if (&knob == &rightValueKnob)
        return rightValueID;
    return &knob == &leftNoteKnob ? leftNoteID : rightNoteID;
}

void TempoSyncControl::updateVisibility()
{
    leftValueKnob.setVisible (! synced);
    rightValueKnob.setVisible (! synced);
    leftNoteKnob.setVisible (synced);
    rightNoteKnob.setVisible (synced);
}

void TempoSyncControl::writeParameter (const juce::String& id, double plainValue, bool asGesture)
{
    if (auto* parameter = findParameter (id))
    {
        // Parameters take values from 0 to 1, so the plain time, rate or note index is converted
        // first. An unknown ID writes nothing.
        const auto normalised = parameter->convertTo0to1 (static_cast<float> (plainValue));
        if (asGesture)
            core::setParameterAsGesture (*parameter, normalised);
        else
            parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace zu
