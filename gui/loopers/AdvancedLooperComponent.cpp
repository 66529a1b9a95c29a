/*
 * Runs the multi-slot looper's panel, turning presses, drags and menu choices into calls on the
 * looper and showing the looper's state back to the user. The looper and the parameter store
 * arrive through setup, after construction, so the handlers that use the looper first test it for
 * null. While the panel is visible, a 30 Hz timer polls the slots' atomics and passes what it
 * reads to the buttons, time label, waveform, meter and slot rings; the looper is never asked to
 * call back. Loading and saving go through file choosers that answer later, so their callbacks
 * hold safe pointers to the panel.
 */
#include "gui/loopers/AdvancedLooperComponent.h"

#include "core/ParameterIds.h"
#include "dsp/loopers/AdvancedLooper.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    constexpr int numSlots = dsp::AdvancedLooper::numSlots;
    // A press this far outside the indicators still selects a slot; it does not scale.
    constexpr int indicatorMargin = 2;

    // One row per text button that the constructor sets up in its loop. A further button of this
    // kind needs a row here and a place in resized; without a parameter id it also needs its own
    // onClick.
    struct ButtonRow
    {
        // A pointer to member rather than to an object, so one constant table serves every
        // instance of the panel; the constructor resolves it with this->*.
        TransportButton AdvancedLooperComponent::*button;
        const char* text;
        const char* tooltip;
        const char* parameterId; // empty for the buttons with their own action
    };

    // The labels are UTF-8 bytes, so they must go through String::fromUTF8. Rows are applied in
    // order, which also sets the order in which the buttons are added as children.
    const ButtonRow buttonRows[] {
        { &AdvancedLooperComponent::recordButton, "\xe2\x97\x8f", "Record on active slot", zu::ids::advancedLooper::record },
        { &AdvancedLooperComponent::playButton, "\xe2\x8f\xb5", "Play active slot", zu::ids::advancedLooper::play },
        { &AdvancedLooperComponent::reverseButton, "\xe2\x8f\xb4", "Reverse playback on active slot", zu::ids::advancedLooper::reverse },
        { &AdvancedLooperComponent::halfSpeedButton, "/2", "Half speed playback", zu::ids::advancedLooper::halfSpeed },
        { &AdvancedLooperComponent::doubleSpeedButton, "x2", "Double speed playback", zu::ids::advancedLooper::doubleSpeed },
        { &AdvancedLooperComponent::clearButton, "i", "Clear all slots", "" },
        { &AdvancedLooperComponent::prevSlotButton, "<", "Previous slot", zu::ids::advancedLooper::slotPrev },
        { &AdvancedLooperComponent::nextSlotButton, ">", "Next slot", zu::ids::advancedLooper::slotNext },
        { &AdvancedLooperComponent::loadButton, "load", "Load audio file into active slot", "" },
    };

    // Shared look of the two gain knobs. The false argument leaves the text box editable, so a
    // gain can also be typed in.
    void styleKnob (zuRandomizableSlider& knob, const char* name, const char* tooltip)
    {
        knob.setName (name);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 18);
        knob.setTextValueSuffix (" dB");
        knob.setTooltip (tooltip);
    }
} // namespace

// Builds a fresh menu from the box's items each time, ticking the selected one. The menu is
// asynchronous and may outlive the box, hence the safe pointer in its callback.
void AdvancedLooperComponent::SaveOptionsBox::showPopup()
{
    juce::PopupMenu menu;
    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem (getItemId (i), getItemText (i), true, getItemId (i) == getSelectedId());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [safeThis = juce::Component::SafePointer<SaveOptionsBox> (this)] (int chosen)
                        {
                            if (safeThis != nullptr)
                                safeThis->chooseFromPopup (chosen);
                        });
}

// Makes each choice run its action, including choosing the item that is already selected, because
// the box is used as a menu of commands rather than as a setting.
void AdvancedLooperComponent::SaveOptionsBox::chooseFromPopup (int itemId)
{
    // JUCE reports 0 when a menu is dismissed without a choice, which is also why no item may use
    // the id 0.
    if (itemId == 0)
        return;
    // setSelectedId sends no change message when the id stays the same, so onChange is called by
    // hand. Without this, choosing "save current" twice in a row would save only once.
    if (itemId == getSelectedId())
    {
        if (onChange)
            onChange();
        return;
    }
    // The synchronous notification runs onChange, and with it the save action, before this call
    // returns.
    setSelectedId (itemId, juce::sendNotificationSync);
}

// Wires up the widgets while looper and store are still unknown. The lambdas read the looper
// member when they run, not now, so setup can supply or replace it later without any rewiring.
AdvancedLooperComponent::AdvancedLooperComponent (zuCustomLookAndFeel* lf, SettingsManager& settingsToUse, DesktopServices& servicesToUse)
    : waveformView (lf), lookAndFeel (lf), settings (settingsToUse), services (servicesToUse)
{
    frame.setText ("looper");
    frame.setTextLabelPosition (juce::Justification::centredLeft);
    addAndMakeVisible (frame);

    for (const auto& row : buttonRows)
    {
        auto& button = this->*row.button;
        button.setButtonText (juce::String::fromUTF8 (row.text));
        button.setTooltip (row.tooltip);
        // Reads the first character of the id, so a row must never hold a null pointer here.
        if (*row.parameterId != 0)
            looperpanel::wireTransportButton (button, row.parameterId, parameters, transportMenuCallback);
        addAndMakeVisible (button);
    }
    clearButton.onClick = [this]
    { clearAllSlots(); };
    loadButton.onClick = [this]
    { openLoadDialog(); };

    // The box gets its look and feel explicitly, which obliges the destructor to take it away
    // again.
    saveOptionsBox.setLookAndFeel (lookAndFeel);
    saveOptionsBox.addItem ("save current", 1);
    saveOptionsBox.addItem ("save all", 2);
    saveOptionsBox.addItem ("save all mixed", 3);
    // Selects the first option silently: a selection here must not count as a request to save.
    saveOptionsBox.setSelectedId (1, juce::dontSendNotification);
    saveOptionsBox.setTooltip ("Save options");
    saveOptionsBox.onChange = [this]
    { runSaveOption(); };
    addAndMakeVisible (saveOptionsBox);

    sendButton.setButtonText (juce::String::fromUTF8 ("\xe2\x86\xa9"));
    sendButton.setTooltip ("Send active slot output to plugin input for re-processing");
    sendButton.onClick = [this]
    { toggleSend(); };
    addAndMakeVisible (sendButton);

    const auto link = getEmbeddedResource ("link.svg");
    // The size is passed along because the resource is a block of bytes with a length. If it is
    // not found, the button stays without an image but still works.
    if (link.data != nullptr)
        linkButton.setSvg (juce::String::fromUTF8 (link.data, static_cast<int> (link.size)));
    linkButton.setClickingTogglesState (true);
    linkButton.setSize (20, 20);
    linkButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    linkButton.setTooltip ("Link: sync all slots to slot 1's length and transport");
    addAndMakeVisible (linkButton);

    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    timeLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (timeLabel);

    styleKnob (mainGainKnob, "Main", "Main output gain for all loop slots");
    mainGainKnob.parameterID = zu::ids::advancedLooper::mainGain;
    addAndMakeVisible (mainGainKnob);
    styleKnob (slotGainKnob, "Slot", "Gain for active slot");
    addAndMakeVisible (slotGainKnob);

    applyThemeColours();

    addAndMakeVisible (slotMeter);
    // The view asks for a waveform of a given number of columns; the slot is the one active at the
    // time of the request.
    waveformView.onWaveformRequest = [this] (int columns)
    {
        if (looper != nullptr)
            looper->computeSlotWaveform (looper->activeSlot.load(), columns);
    };
    // Keeps the loop start at least 0.01 below the loop end. With the end at 0.5, a drag to 0.7
    // stores 0.49.
    waveformView.onLoopStartChanged = [this] (float v)
    {
        if (looper == nullptr)
            return;
        auto& slot = looper->getSlot (looper->activeSlot.load());
        slot.waveformDirty = true;
        slot.loopStart = std::min (slot.loopEnd.load() - 0.01f, v);
    };
    // The mirror of the start handler: with the start at 0.5, a drag to 0.3 stores 0.51, so the
    // two markers cannot cross.
    waveformView.onLoopEndChanged = [this] (float v)
    {
        if (looper == nullptr)
            return;
        auto& slot = looper->getSlot (looper->activeSlot.load());
        slot.waveformDirty = true;
        slot.loopEnd = std::max (slot.loopStart.load() + 0.01f, v);
    };
    addAndMakeVisible (waveformView);
}

// The timer stops first so that no tick meets a half-destroyed panel. The attachments are dropped
// by hand while the widgets they listen to still exist, and JUCE requires a look and feel to be
// detached before it is destroyed.
AdvancedLooperComponent::~AdvancedLooperComponent()
{
    stopTimer();
    mainGainAttachment.reset();
    slotGainAttachment.reset();
    linkAttachment.reset();
    saveOptionsBox.setLookAndFeel (nullptr);
}

// Binds the panel to a looper and a parameter store, either of which may be null. The main gain
// and link attachments are dropped before new ones are made, so a control whose parameter the new
// store lacks ends up unbound rather than tied to the old store. The slot gain is bound last
// because its parameter depends on the looper's active slot.
void AdvancedLooperComponent::setup (dsp::AdvancedLooper* looperToUse, juce::AudioProcessorValueTreeState* store)
{
    looper = looperToUse;
    parameters = store;
    mainGainAttachment.reset();
    linkAttachment.reset();
    if (parameters != nullptr && parameters->getParameter (zu::ids::advancedLooper::mainGain) != nullptr)
        mainGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*parameters, zu::ids::advancedLooper::mainGain, mainGainKnob);
    if (parameters != nullptr && parameters->getParameter (zu::ids::advancedLooper::tiedBuffers) != nullptr)
        linkAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*parameters, zu::ids::advancedLooper::tiedBuffers, linkButton);
    attachSlotGain();
}

// Points the one slot gain knob at the active slot's own parameter, whose id is the prefix plus
// the zero-based slot number, so the second slot uses the prefix followed by 1. The timer calls
// this whenever the active slot has changed.
void AdvancedLooperComponent::attachSlotGain()
{
    if (parameters == nullptr || looper == nullptr)
        return;
    // The old attachment must go before the new one is built. A new attachment moves the knob to
    // its parameter's value, and an old one still listening would write that value into the
    // previous slot's gain.
    slotGainAttachment.reset();
    const auto id = zu::ids::advancedLooper::slotGainPrefix + juce::String (looper->activeSlot.load());
    if (parameters->getParameter (id) != nullptr)
        slotGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*parameters, id, slotGainKnob);
}

void AdvancedLooperComponent::setHostParameterMenuCallback (looperpanel::TransportMenuCallback callback)
{
    transportMenuCallback = std::move (callback);
}

// Returns 0 when no looper is set, so callers need no null test of their own.
int AdvancedLooperComponent::getLooperState() const
{
    return looper != nullptr ? looper->getCombinedState() : 0;
}

void AdvancedLooperComponent::lookAndFeelChanged()
{
    applyThemeColours();
}

void AdvancedLooperComponent::applyThemeColours()
{
    if (lookAndFeel == nullptr)
        return;
    const auto track = lookAndFeel->buttonTrackColour;
    for (auto* button : { &reverseButton, &recordButton, &playButton, &halfSpeedButton, &doubleSpeedButton })
        button->setColour (juce::TextButton::buttonOnColourId, track);
    sendButton.setColour (juce::TextButton::buttonColourId, track);
    // The arrows have no visible body in either toggle state, so their glyphs carry the theme
    // colour instead.
    for (auto* button : { &prevSlotButton, &nextSlotButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, track);
        button->setColour (juce::TextButton::textColourOnId, track);
    }
    linkButton.normalColour = lookAndFeel->textColour;
    linkButton.highlightColour = lookAndFeel->randomizableColour;
    linkButton.onColour = lookAndFeel->fillColour;
    linkButton.repaint();
    timeLabel.setColour (juce::Label::textColourId, lookAndFeel->textColour);
    lastShownState = 0;
    lastShownSpeedIndex = 2;
    updateButtonStates();
}

// Colours the transport buttons from the active slot. Since the state is a single value, at most
// one of record, play and reverse is lit. It runs at every tick, so it returns early when nothing
// it shows has changed and the buttons are not recoloured 30 times a second.
void AdvancedLooperComponent::updateButtonStates()
{
    if (looper == nullptr || lookAndFeel == nullptr)
        return;
    const int a = looper->activeSlot.load();
    const auto& slot = looper->getSlot (a);
    const int state = slot.state.load();
    const int speed = slot.playbackSpeedIndex.load();
    if (state == lastShownState && speed == lastShownSpeedIndex && a == lastActiveSlot)
        return;

    lastShownState = state;
    lastShownSpeedIndex = speed;
    const auto track = lookAndFeel->buttonTrackColour;
    recordButton.setColour (juce::TextButton::buttonColourId, state == dsp::Looper::recording ? juce::Colours::red : track);
    playButton.setColour (juce::TextButton::buttonColourId, state == dsp::Looper::playing ? juce::Colours::green : track);
    reverseButton.setColour (juce::TextButton::buttonColourId, state == dsp::Looper::playingReversed ? juce::Colours::blue : track);
    looperpanel::showSpeed (halfSpeedButton, doubleSpeedButton, speed, lookAndFeel->fillColour, track);
}

// Lays out the panel from lengths that are scaled and then truncated to whole pixels one by one.
// The knobs are placed from the right edge, the buttons from the left, and the time label takes
// what lies between them, so the order matters: later bounds read earlier ones.
void AdvancedLooperComponent::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    auto scaled = [s] (float v)
    { return (int) (v * s); };
    const int h22 = scaled (22), w28 = scaled (28), w60 = scaled (60), w25 = scaled (25), w100 = scaled (100);
    const int p5 = scaled (5), g1 = scaled (1), g2 = scaled (2), g3 = scaled (3), g4 = scaled (4);
    const int c16 = scaled (16), s20 = scaled (20), y35 = scaled (35), y40 = scaled (40);
    const int knob = scaled (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const int x0 = 2 * p5;
    const int W = getWidth(), H = getHeight();

    frame.setBounds (getLocalBounds());
    clearButton.setBounds (x0, g3, h22, h22);
    prevSlotButton.setBounds (x0 + h22 + g1, g3, w25, h22);
    // drawSlotIndicators and mouseDown recompute the same cell and gap sizes, so the three must
    // change together. Each part is truncated separately: at scale 1.3 the step is 20 + 3 = 23
    // pixels, not the 24 that scaling 19 in one go would give.
    slotIndicatorArea = { prevSlotButton.getX() + w25 + g1, (h22 - c16) / 2 + p5, numSlots * c16 + (numSlots - 1) * g3, c16 };
    nextSlotButton.setBounds (slotIndicatorArea.getRight() + g1, g3, w25, h22);
    linkButton.setBounds (nextSlotButton.getX() + w25 + g1, g3 + (h22 - s20) / 2, s20, s20);

    // x runs along as the left edge of the current button, each call adding the previous width and
    // a gap. At scale 1 the edges are 10, 40, 70, 103, 133, 166, 231 and 333, the wider gaps of 5
    // setting the groups apart.
    int x = x0;
    reverseButton.setBounds (x, y35, w28, h22);
    recordButton.setBounds (x += g2 + w28, y35, w28, h22);
    playButton.setBounds (x += g2 + w28, y35, w28, h22);
    halfSpeedButton.setBounds (x += p5 + w28, y35, w28, h22);
    doubleSpeedButton.setBounds (x += g2 + w28, y35, w28, h22);
    loadButton.setBounds (x += p5 + w28, y35, w60, h22);
    saveOptionsBox.setBounds (x += p5 + w60, y35, w100, h22);
    sendButton.setBounds (x += w100 + g2, y35, scaled (25) - scaled (-10), h22);

    mainGainKnob.setBounds (W - knob - p5, y40, knob, knob);
    slotGainKnob.setBounds (mainGainKnob.getX() - knob - p5, y40, knob, knob);
    const int labelX = sendButton.getRight() + p5;
    timeLabel.setBounds (labelX, y35, slotGainKnob.getX() - p5 - labelX, h22);
    timeLabel.setJustificationType (juce::Justification::centredRight);
    if (lookAndFeel != nullptr)
        timeLabel.setFont (lookAndFeel->getDefaultFont());

    // With no look and feel and a width of 400, the knobs start at 335 and 270, the separator
    // falls at 333 and the meter covers 325 to 328, just left of the line.
    separatorX = mainGainKnob.getX() - p5 / 2;
    slotMeter.setBounds (separatorX - g3 - p5, y40 + p5, g3, knob - scaled (10));
    const int waveY = y35 + g4 + h22;
    // The waveform takes the remaining height but never less than 10 scaled pixels, so a very low
    // panel cannot give it a negative one. At scale 1 it starts at y = 61 and ends 5 pixels before
    // the slot knob.
    waveformView.setBounds (x0, waveY, slotGainKnob.getX() - 3 * p5, std::max (H - waveY - g4, scaled (10)));
}

// Painted after the children because the frame covers the whole panel; drawing in paint would put
// the rings and the separator beneath it. The tests on the area and on separatorX skip drawing
// until resized has placed them.
void AdvancedLooperComponent::paintOverChildren (juce::Graphics& g)
{
    if (slotIndicatorArea.getWidth() > 0 && slotIndicatorArea.getHeight() > 0)
        drawSlotIndicators (g);
    if (separatorX > 0 && lookAndFeel != nullptr)
    {
        const float s = lookAndFeel->uiScale;
        g.setColour (lookAndFeel->outlineColour);
        g.drawVerticalLine (separatorX, (float) (int) (38.0f * s), (float) (getHeight() - (int) (8.0f * s)));
    }
}

// Takes one snapshot of what the rings show. Painting draws from it and the timer compares it with
// the previous one, so anything new that the rings display must become part of it, or its changes
// will not trigger a repaint.
AdvancedLooperComponent::SlotIndicators AdvancedLooperComponent::readSlotIndicators() const
{
    // The loop below indexes the snapshot's arrays with numSlots, so both counts have to agree.
    static_assert (SlotIndicators::slotCount == numSlots);
    SlotIndicators shown;
    if (looper == nullptr)
        return shown;
    shown.active = looper->activeSlot.load();
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = looper->getSlot (i);
        const int state = slot.state.load();
        auto& ring = shown.rings[(size_t) i];
        // Recording counts as forward motion and so wins over the recorded length: a slot in its
        // first take shows a moving arc even before it has any content.
        if (state == dsp::Looper::recording || state == dsp::Looper::playing)
            ring = SlotIndicators::forward;
        else if (state == dsp::Looper::playingReversed)
            ring = SlotIndicators::reversed;
        else
            ring = slot.recordedLength.load() > 0 ? SlotIndicators::recorded : SlotIndicators::none;
        // Proportions are filled in only for moving rings, so a stopped slot's position cannot
        // make two snapshots differ.
        if (ring == SlotIndicators::forward || ring == SlotIndicators::reversed)
            shown.proportions[(size_t) i] = looper->getSlotPositionProportion (i);
    }
    return shown;
}

// Draws a grey track for each slot, over it an arc or a full ring, and a dot in the active one.
void AdvancedLooperComponent::drawSlotIndicators (juce::Graphics& g) const
{
    if (looper == nullptr || lookAndFeel == nullptr)
        return;
    const float s = lookAndFeel->uiScale;
    const int cell = (int) (16.0f * s);
    const int step = cell + (int) (3.0f * s);
    const float stroke = 3.5f * s;
    const float half = (float) cell * 0.5f;
    // The radius runs to the middle of the stroke, so the ring's outer edge meets the cell's edge.
    // At scale 1 that is 8 - 1.75 = 6.25.
    const float r = half - stroke / 2.0f;
    const float centreY = (float) (slotIndicatorArea.getHeight() / 2 + slotIndicatorArea.getY());
    const auto shown = readSlotIndicators();

    for (int i = 0; i < numSlots; ++i)
    {
        const float centreX = (float) (slotIndicatorArea.getX() + i * step) + half;
        const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ centreX, centreY });
        g.setColour (lookAndFeel->sliderTrackColour);
        g.drawEllipse (circle, stroke);

        const auto ring = shown.rings[(size_t) i];
        if (ring == SlotIndicators::forward || ring == SlotIndicators::reversed)
        {
            // JUCE measures arc angles clockwise from twelve o'clock. A proportion of 0.25 fills
            // the quarter from twelve to three when moving forward, and the quarter from nine to
            // twelve when reversed.
            const float angle = juce::MathConstants<float>::twoPi * shown.proportions[(size_t) i];
            juce::Path arc;
            if (ring == SlotIndicators::reversed)
                arc.addCentredArc (centreX, centreY, r, r, 0.0f, -angle, 0.0f, true);
            else
                arc.addCentredArc (centreX, centreY, r, r, 0.0f, 0.0f, angle, true);
            g.setColour (lookAndFeel->randomizableColour);
            g.strokePath (arc, juce::PathStrokeType (stroke));
        }
        else if (ring == SlotIndicators::recorded)
        {
            g.setColour (lookAndFeel->randomizableColour);
            g.drawEllipse (circle, stroke);
        }

        // The ring's inner radius less one scaled pixel of space: 6.25 - 1.75 - 1 = 3.5 at scale
        // 1.
        const float dot = r - stroke / 2.0f - s;
        if (i == shown.active && dot > 0.0f)
        {
            g.setColour (lookAndFeel->fillColour);
            g.fillEllipse (juce::Rectangle<float> (2.0f * dot, 2.0f * dot).withCentre ({ centreX, centreY }));
        }
    }
}

bool AdvancedLooperComponent::isOverIndicators (juce::Point<int> position) const noexcept
{
    return ! slotIndicatorArea.isEmpty() && slotIndicatorArea.expanded (indicatorMargin).contains (position);
}

void AdvancedLooperComponent::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isOverIndicators (e.getPosition()) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

// Selects the slot under a press. The gap to the right of a ring belongs to that ring, since the
// division is by cell plus gap: at scale 1 an offset of 40 gives 40 / 19 = 2, the third slot.
void AdvancedLooperComponent::mouseDown (const juce::MouseEvent& e)
{
    if (looper == nullptr || ! isOverIndicators (e.getPosition()) || lookAndFeel == nullptr)
        return;
    const float s = lookAndFeel->uiScale;
    const int step = (int) (16.0f * s) + (int) (3.0f * s);
    const int slot = (e.x - slotIndicatorArea.getX()) / step;
    // The margin lets presses in from just outside the area. On the left, -2 / 19 truncates to
    // slot 0; on the right, at small scales where the gap is a single pixel, the quotient can
    // reach numSlots, which this test rejects.
    if (slot >= 0 && slot < numSlots)
    {
        looper->selectSlot (slot);
        repaint();
    }
}

// Only one of the two looper panels shows at a time; the hidden one's tick would update nothing seen.
void AdvancedLooperComponent::visibilityChanged()
{
    if (isVisible())
        startTimerHz (30);
    else
        stopTimer();
}

// Brings the whole display up to date from the looper. The active slot is read once and handed to
// the helpers, so one tick describes one slot even if the selection changes meanwhile.
void AdvancedLooperComponent::timerCallback()
{
    if (looper == nullptr)
        return;
    const int a = looper->activeSlot.load();
    // The slot can also be changed by the previous and next parameters, not just by a press on the
    // rings, so the change is detected here, in one place for all ways of selecting.
    if (a != lastActiveSlot)
    {
        lastActiveSlot = a;
        attachSlotGain();
    }
    updateButtonStates();
    if (lookAndFeel != nullptr)
        sendButton.setColour (juce::TextButton::buttonColourId, looper->getSendToInput (a) ? lookAndFeel->fillColour : lookAndFeel->buttonTrackColour);

    const auto position = looperpanel::formatMinutesSeconds (looper->getPositionSeconds());
    // While recording, the total length is left out and only the running position is shown.
    timeLabel.setText (looper->getSlot (a).state.load() == dsp::Looper::recording
                           ? "REC " + position
                           : position + " / " + looperpanel::formatMinutesSeconds (looper->getSlotLengthSeconds (a)),
                       juce::dontSendNotification);
    looperpanel::reportRecordingOutOfMemory (services, looper->recordingOutOfMemory);

    refreshDisplay (a);
    refreshSlotMeter (a);
    // The slot indicators are all that the panel itself draws anew at each tick; the children
    // repaint themselves when they change, so only the indicators' area is repainted, and only
    // when what they show moved.
    const auto indicators = readSlotIndicators();
    if (indicators == shownIndicators)
        return;
    shownIndicators = indicators;
    repaint (slotIndicatorArea.expanded (2));
}

// Copies the active slot's state into the struct that the waveform view draws from. The minima and
// maxima are passed as pointers into the slot, not as copies, so they must stay valid while the
// view uses them. The caller has already tested the looper for null.
void AdvancedLooperComponent::refreshDisplay (int a)
{
    const auto& slot = looper->getSlot (a);
    const int state = slot.state.load();
    LooperWaveformComponent::DisplayState d;
    d.waveformMin = &slot.waveformMin;
    d.waveformMax = &slot.waveformMax;
    d.waveformColumns = slot.waveformColumns;
    d.waveformDirty = slot.waveformDirty.load();
    d.loopStart = slot.loopStart.load();
    d.loopEnd = slot.loopEnd.load();
    d.playCursor = d.recordCursor = looper->getSlotPositionProportion (a);
    d.isPlaying = state == dsp::Looper::playing;
    d.isRecording = state == dsp::Looper::recording;
    d.isReversed = state == dsp::Looper::playingReversed;
    d.hasContent = slot.recordedLength.load() > 0;
    d.lengthSeconds = looper->getSlotLengthSeconds (a);
    d.loadProgress = looper->getSlotLoadProgress (a);
    waveformView.setDisplayState (d);
}

// Converts the slot's linear peak to decibels with a floor of -100: a peak of 0.5 shows about -6
// dB. Silence is handled apart because the logarithm of 0 is minus infinity.
void AdvancedLooperComponent::refreshSlotMeter (int a)
{
    const bool display = settings.getDisplaySignalLevels();
    slotMeter.setVisible (display);
    if (! display)
        return;
    const float peak = a >= 0 && a < numSlots ? looper->slotPeaks[(size_t) a].load() : 0.0f;
    slotMeter.setLevel (peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f);
}

// Clears every slot at once, without asking, and returns to the first.
void AdvancedLooperComponent::clearAllSlots()
{
    if (looper == nullptr)
        return;
    for (int i = 0; i < numSlots; ++i)
        looper->clearSlot (i);
    looper->selectSlot (0);
    repaint();
}

void AdvancedLooperComponent::toggleSend()
{
    if (looper == nullptr)
        return;
    const int a = looper->activeSlot.load();
    looper->setSendToInput (a, ! looper->getSendToInput (a));
}

// The cases match the item ids given in the constructor. It runs through the box's onChange, both
// for a new choice and for a repeated one.
void AdvancedLooperComponent::runSaveOption()
{
    switch (saveOptionsBox.getSelectedId())
    {
        case 1:
            saveCurrentSlot();
            break;
        case 2:
            saveAllToFolder();
            break;
        case 3:
            saveAllMixed();
            break;
        default:
            break;
    }
}

juce::File AdvancedLooperComponent::startFolder() const
{
    return looperpanel::audioStartFolder (settings, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

// Common gate of the two save-all actions. It tells the user when there is nothing to save, so a
// caller only has to return on false.
bool AdvancedLooperComponent::canSaveAll()
{
    if (looper == nullptr)
        return false;
    if (! anySlotRecorded())
    {
        services.tell ({ juce::MessageBoxIconType::WarningIcon, "No Recordings", "No slots contain recorded audio." });
        return false;
    }
    return true;
}

// Reads the looper without a null test; canSaveAll makes that test first.
bool AdvancedLooperComponent::anySlotRecorded() const
{
    for (int i = 0; i < numSlots; ++i)
        if (looper->getSlot (i).recordedLength.load() >= 1)
            return true;
    return false;
}

void AdvancedLooperComponent::report (bool ok, const juce::String& success, const juce::String& failureTitle, const juce::String& failure)
{
    if (ok)
        services.tell ({ juce::MessageBoxIconType::InfoIcon, "Success", success });
    else
        services.tell ({ juce::MessageBoxIconType::WarningIcon, failureTitle, failure });
}

// Loads into the slot that is active when the file is chosen, not the one active when the dialog
// opened, and names that slot counting from 1 in the message.
void AdvancedLooperComponent::openLoadDialog()
{
    if (looper == nullptr)
        return;
    DesktopServices::FileRequest request;
    request.title = "Load Audio File";
    request.startFolder = startFolder();
    request.patterns = "*.wav;*.mp3;*.aif;*.aiff;*.flac";
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<AdvancedLooperComponent> (this)] (const juce::File& file)
                         {
        // The dialog may answer after the panel is gone or its looper has been removed, and an
        // empty File means that nothing was chosen. The folder is remembered only after these
        // tests, so cancelling leaves the setting alone.
        if (safeThis == nullptr || file == juce::File() || safeThis->looper == nullptr)
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        const int slot = safeThis->looper->activeSlot.load();
        safeThis->report (safeThis->looper->loadFileIntoSlot (slot, file), "Audio file loaded into slot " + juce::String (slot + 1) + ".",
                          "Load Failed", "Could not load audio file."); });
}

// Fixes the slot before the dialog opens and carries it through both callbacks, so selecting
// another slot in the meantime does not change which recording is written.
void AdvancedLooperComponent::saveCurrentSlot()
{
    if (looper == nullptr)
        return;
    const int slot = looper->activeSlot.load();
    if (looper->getSlot (slot).recordedLength.load() == 0)
    {
        services.tell ({ juce::MessageBoxIconType::WarningIcon, "No Recording", "Active slot has no recorded audio." });
        return;
    }
    DesktopServices::FileRequest request;
    request.title = "Save Current Slot";
    request.startFolder = startFolder();
    request.patterns = "*.wav";
    request.saving = true;
    request.warnAboutOverwriting = true;
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<AdvancedLooperComponent> (this), slot] (const juce::File& file)
                         {
        if (safeThis == nullptr || file == juce::File() || safeThis->looper == nullptr)
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        looperpanel::resolveWavTarget (safeThis->services, file, [safeThis, slot] (const juce::File& target)
        {
            // A second stage with its own wait is possible here, so the panel and looper are
            // tested again rather than relying on the test before resolveWavTarget.
            if (safeThis != nullptr && safeThis->looper != nullptr)
                safeThis->report (safeThis->looper->saveSlot (slot, target), "Slot " + juce::String (slot + 1) + " saved successfully.",
                                  "Save Failed", "Could not save recording.");
        }); });
}

// Asks for a folder instead of a file. There is no single target name, so the overwrite warning
// and resolveWavTarget are not used on this path.
void AdvancedLooperComponent::saveAllToFolder()
{
    if (! canSaveAll())
        return;
    DesktopServices::FileRequest request;
    request.title = "Save All Slots - Choose Directory";
    request.startFolder = startFolder();
    request.choosingFolder = true;
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<AdvancedLooperComponent> (this)] (const juce::File& folder)
                         {
        if (safeThis == nullptr || folder == juce::File() || safeThis->looper == nullptr)
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, folder);
        safeThis->report (safeThis->looper->saveAllSlots (folder), "All slots saved successfully.", "Save Failed", "Could not save slots."); });
}

// Writes one file for all slots, following the same two stages as saveCurrentSlot but with no slot
// to carry along.
void AdvancedLooperComponent::saveAllMixed()
{
    if (! canSaveAll())
        return;
    DesktopServices::FileRequest request;
    request.title = "Save All Mixed";
    request.startFolder = startFolder();
    request.patterns = "*.wav";
    request.saving = true;
    request.warnAboutOverwriting = true;
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<AdvancedLooperComponent> (this)] (const juce::File& file)
                         {
        if (safeThis == nullptr || file == juce::File() || safeThis->looper == nullptr)
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        looperpanel::resolveWavTarget (safeThis->services, file, [safeThis] (const juce::File& target)
        {
            if (safeThis != nullptr && safeThis->looper != nullptr)
                safeThis->report (safeThis->looper->saveMixdown (target), "Mixed audio saved successfully.", "Save Failed",
                                  "Could not save mixed audio.");
        }); });
}
} // namespace zu::gui
