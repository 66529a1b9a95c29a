/*
 * Keeps the looper panel in step by polling: while the panel is visible a 30 Hz timer reads the
 * looper's state, refreshes the button colours and the time text, and hands the waveform view a
 * new display state. Control runs back by two routes: the transport buttons and the gain knob go
 * through the parameter store, while loop markers, loading and saving act on the looper directly.
 * The looper and the store arrive through setup after construction, so until then the controls do
 * nothing. Dialog answers come through callbacks that check whether the panel still exists.
 */
#include "gui/loopers/LooperComponent.h"

#include "core/ParameterIds.h"
#include "dsp/loopers/Looper.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // One row per transport button, so the constructor's wiring and the theme colouring walk the
    // same list and a new button needs one new row.
    struct TransportRow
    {
        // A pointer to member, not to a button: the table is shared by all panels and each panel
        // resolves it with this->*.
        TransportButton LooperComponent::*button;
        const char* text;
        const char* tooltip;
        const char* parameterId;
    };

    const TransportRow transportRows[] {
        { &LooperComponent::reverseButton, "\xe2\x8f\xb4", "Reverse playback", zu::ids::looper::reverse },
        { &LooperComponent::recordButton, "\xe2\x97\x8f", "Record/Stop recording", zu::ids::looper::record },
        { &LooperComponent::playButton, "\xe2\x8f\xb5", "Play/Stop playback", zu::ids::looper::play },
        { &LooperComponent::halfSpeedButton, "/2", "Half speed playback", zu::ids::looper::halfSpeed },
        { &LooperComponent::doubleSpeedButton, "x2", "Double speed playback", zu::ids::looper::doubleSpeed },
    };
} // namespace

// Both lf and the looper may be null here; the colour code checks for that, so the panel can be
// built before setup is called.
LooperComponent::LooperComponent (zuCustomLookAndFeel* lf, SettingsManager& settingsToUse, DesktopServices& servicesToUse)
    : waveformView (lf), lookAndFeel (lf), settings (settingsToUse), services (servicesToUse)
{
    frame.setText ("looper");
    frame.setTextLabelPosition (juce::Justification::centred);
    addAndMakeVisible (frame);

    for (const auto& row : transportRows)
    {
        auto& button = this->*row.button;
        // The texts are UTF-8 bytes, and juce::String's plain char constructor expects ASCII,
        // hence the explicit conversion.
        button.setButtonText (juce::String::fromUTF8 (row.text));
        // Hands over the members parameters and transportMenuCallback by reference. Both are still
        // empty now, and the button reads them at each click, so later calls to setup and
        // setHostParameterMenuCallback take effect without wiring again.
        looperpanel::wireTransportButton (button, row.parameterId, parameters, transportMenuCallback);
        button.setTooltip (row.tooltip);
        addAndMakeVisible (button);
    }
    applyThemeColours();

    loadButton.setButtonText ("load");
    loadButton.setTooltip ("Load audio file into looper");
    loadButton.onClick = [this]
    { openLoadDialog(); };
    addAndMakeVisible (loadButton);
    saveButton.setButtonText ("save");
    saveButton.setTooltip ("Save looper recording to file");
    saveButton.onClick = [this]
    { openSaveDialog(); };
    addAndMakeVisible (saveButton);

    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    timeLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (timeLabel);

    // No range is set here: the slider attachment made in setup takes it from the gain parameter.
    gainKnob.setName ("Gain");
    gainKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    gainKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 18);
    gainKnob.setTextValueSuffix (" dB");
    gainKnob.setTooltip ("Loop playback gain (-48 to +12 dB, Alt+Click for DAW parameter menu)");
    gainKnob.parameterID = zu::ids::looper::gain;
    addAndMakeVisible (gainKnob);

    // The view asks from its paint, since it alone knows how many pixel columns it needs. The
    // looper pointer is read at call time, so the lambda follows whatever setup last stored.
    waveformView.onWaveformRequest = [this] (int columns)
    {
        if (looper != nullptr)
            looper->computeWaveformDisplay (columns);
    };
    waveformView.onLoopStartChanged = [this] (float v)
    { setLoopStart (v); };
    waveformView.onLoopEndChanged = [this] (float v)
    { setLoopEnd (v); };
    addAndMakeVisible (waveformView);
}

LooperComponent::~LooperComponent()
{
    stopTimer();
    // The attachment listens to gainKnob, so it has to go while the knob still exists.
    gainAttachment.reset();
}

// May be called again with another looper or store. Neither is owned, so both must outlive their
// use by this panel.
void LooperComponent::setup (dsp::Looper* looperToUse, juce::AudioProcessorValueTreeState* store)
{
    looper = looperToUse;
    parameters = store;
    // Dropped before the new one is built, so two attachments never drive the knob at once. If the
    // store is null or has no gain parameter, the knob simply stays unattached.
    gainAttachment.reset();
    if (parameters != nullptr && parameters->getParameter (zu::ids::looper::gain) != nullptr)
        gainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*parameters, zu::ids::looper::gain, gainKnob);
}

void LooperComponent::setHostParameterMenuCallback (looperpanel::TransportMenuCallback callback)
{
    transportMenuCallback = std::move (callback);
}

// Gives 0 when there is no looper, the same value lastShownState starts from.
int LooperComponent::getLooperState() const
{
    return looper != nullptr ? looper->state.load() : 0;
}

void LooperComponent::lookAndFeelChanged()
{
    applyThemeColours();
}

void LooperComponent::applyThemeColours()
{
    if (lookAndFeel == nullptr)
        return;
    for (const auto& row : transportRows)
        (this->*row.button).setColour (juce::TextButton::buttonOnColourId, lookAndFeel->buttonTrackColour);
    timeLabel.setColour (juce::Label::textColourId, lookAndFeel->textColour);
    lastShownState = 0;
    lastShownSpeedIndex = 2;
    updateButtonStates();
}

// Runs on every tick, so it compares with what was last shown and sets colours only on a change;
// otherwise the buttons would be repainted 30 times a second. State and speed are tracked apart,
// so a change of one leaves the other's buttons alone.
void LooperComponent::updateButtonStates()
{
    if (looper == nullptr || lookAndFeel == nullptr)
        return;
    const int state = looper->state.load();
    const int speed = looper->playbackSpeedIndex.load();
    if (state == lastShownState && speed == lastShownSpeedIndex)
        return;

    const auto track = lookAndFeel->buttonTrackColour;
    if (state != lastShownState)
    {
        lastShownState = state;
        // State is a single value, so the same pass that lights one button puts the others back to
        // the track colour. Going from recording to playing turns record back and play green.
        recordButton.setColour (juce::TextButton::buttonColourId, state == dsp::Looper::recording ? juce::Colours::red : track);
        playButton.setColour (juce::TextButton::buttonColourId, state == dsp::Looper::playing ? juce::Colours::green : track);
        reverseButton.setColour (juce::TextButton::buttonColourId, state == dsp::Looper::playingReversed ? juce::Colours::blue : track);
    }
    if (speed != lastShownSpeedIndex)
    {
        lastShownSpeedIndex = speed;
        looperpanel::showSpeed (halfSpeedButton, doubleSpeedButton, speed, lookAndFeel->fillColour, track);
    }
}

// Lays out from left to right in scaled pixels. At scale 1 the buttons start at x 10, 40, 70, 103,
// 133, 166 and 231, all at y 40.
void LooperComponent::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    // Truncates, so at scale 1.5 a 5 becomes 7 and a 28 becomes 42. Positions are summed from
    // these rounded parts, which keeps neighbouring edges exact.
    auto scaled = [s] (float v)
    { return (int) (v * s); };
    const int w28 = scaled (28), h22 = scaled (22), w60 = scaled (60), p5 = scaled (5), g2 = scaled (2), y40 = scaled (40);
    const int knob = scaled (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const int x0 = 2 * p5;
    const int W = getWidth(), H = getHeight();

    frame.setBounds (getLocalBounds());
    int x = x0;
    reverseButton.setBounds (x, y40, w28, h22);
    // Each x += adds the width of the button before it plus the gap, so the order of these lines
    // is the order on screen, and changing a width means changing the next line too.
    recordButton.setBounds (x += g2 + w28, y40, w28, h22);
    playButton.setBounds (x += g2 + w28, y40, w28, h22);
    halfSpeedButton.setBounds (x += p5 + w28, y40, w28, h22);
    doubleSpeedButton.setBounds (x += g2 + w28, y40, w28, h22);
    loadButton.setBounds (x += p5 + w28, y40, w60, h22);
    saveButton.setBounds (x += p5 + w60, y40, w60, h22);

    gainKnob.setBounds (W - knob - p5, y40, knob, knob);
    // The width makes the label end where the knob begins: with a panel 400 wide and a knob of 60
    // it runs from 10 to 335, and the knob starts at 335.
    timeLabel.setBounds (x0, y40 + g2 + h22, W - 3 * p5 - knob, h22);
    timeLabel.setJustificationType (juce::Justification::centredRight);
    if (lookAndFeel != nullptr)
        timeLabel.setFont (lookAndFeel->getDefaultFont());
    const int waveY = timeLabel.getBottom() + g2;
    // Takes the height left under the time label, but at least 10 scaled pixels, so a very low
    // panel never yields a zero or negative height.
    waveformView.setBounds (x0, waveY, timeLabel.getWidth(), std::max (H - scaled (4) - waveY, scaled (10)));
}

// Only one of the two looper panels shows at a time; the hidden one's tick would update nothing seen.
void LooperComponent::visibilityChanged()
{
    if (isVisible())
        startTimerHz (30);
    else
        stopTimer();
}

void LooperComponent::timerCallback()
{
    updateButtonStates();
    if (looper == nullptr)
        return;

    const double rate = looper->sampleRate.load();
    // Samples divided by the rate: 96000 at 48000 gives 2 seconds. A rate of 0 gives length 0
    // instead of a division by zero.
    const double length = rate > 0.0 ? looper->recordedLength.load() / rate : 0.0;
    const auto position = looperpanel::formatMinutesSeconds (looper->getPositionSeconds());
    // While recording only the running position is shown, as in "REC 0:05"; otherwise position and
    // total length.
    timeLabel.setText (looper->state.load() == dsp::Looper::recording ? "REC " + position
                                                                      : position + " / " + looperpanel::formatMinutesSeconds (length),
                       juce::dontSendNotification);

    waveformView.setDisplayState (makeDisplayState());
    looperpanel::reportRecordingOutOfMemory (services, looper->recordingOutOfMemory);
}

// Needs a looper: timerCallback returns before this call when there is none.
LooperWaveformComponent::DisplayState LooperComponent::makeDisplayState() const
{
    LooperWaveformComponent::DisplayState d;
    const int state = looper->state.load();
    const double rate = looper->sampleRate.load();
    // Pointers to the looper's own column vectors, not copies, so the view reads the looper's data
    // when it paints.
    d.waveformMin = &looper->waveformMin;
    d.waveformMax = &looper->waveformMax;
    d.waveformColumns = looper->waveformColumns;
    d.waveformDirty = looper->waveformDirty.load();
    d.loopStart = looper->loopStart.load();
    d.loopEnd = looper->loopEnd.load();
    d.playCursor = looper->getPositionProportion();
    d.recordCursor = (float) looper->getPrecisePositionProportion();
    d.isPlaying = state == dsp::Looper::playing;
    d.isRecording = state == dsp::Looper::recording;
    d.isReversed = state == dsp::Looper::playingReversed;
    d.hasContent = looper->recordedLength.load() > 0;
    d.lengthSeconds = rate > 0.0 ? looper->recordedLength.load() / rate : 0.0;
    d.loadProgress = looper->fileLoader.getProgress();
    return d;
}

// Keeps the start within 0 and the loop end. The view already holds the markers 0.01 apart, but
// with the end at 0.005 it sends -0.005, which becomes 0 here.
void LooperComponent::setLoopStart (float v)
{
    if (looper == nullptr)
        return;
    looper->loopStart = v < 0.0f ? 0.0f : std::min (v, looper->loopEnd.load());
    // Marks the display stale, so the next tick makes the view repaint even if its state is
    // otherwise equal.
    looper->waveformDirty = true;
}

// Mirrors setLoopStart: the end stays between the start and 1. With the start at 0.995 the view
// sends 1.005, which becomes 1.
void LooperComponent::setLoopEnd (float v)
{
    if (looper == nullptr)
        return;
    const float start = looper->loopStart.load();
    looper->loopEnd = v < start ? start : std::min (v, 1.0f);
    looper->waveformDirty = true;
}

void LooperComponent::openLoadDialog()
{
    if (looper == nullptr)
        return;
    DesktopServices::FileRequest request;
    request.title = "Load Audio File";
    request.startFolder = looperpanel::audioStartFolder (settings, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    request.patterns = "*.wav;*.mp3;*.aif;*.aiff;*.flac";
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<LooperComponent> (this)] (const juce::File& file)
                         {
        // The answer may come after the panel is gone or the looper was taken away, so both are
        // checked again. An empty File means nothing was chosen.
        if (safeThis == nullptr || file == juce::File() || safeThis->looper == nullptr)
            return;
        // Stored before the load is tried, so the next dialog opens in this folder even if the
        // file cannot be read.
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        if (safeThis->looper->loadFile (file))
            safeThis->services.tell ({ juce::MessageBoxIconType::InfoIcon, "Success", "Audio file loaded successfully." });
        else
            safeThis->services.tell ({ juce::MessageBoxIconType::WarningIcon, "Load Failed", "Could not load audio file." }); });
}

void LooperComponent::openSaveDialog()
{
    // Told before any dialog opens, so the user does not pick a name for nothing. No looper and an
    // empty one get the same message.
    if (looper == nullptr || looper->recordedLength.load() == 0)
    {
        services.tell ({ juce::MessageBoxIconType::WarningIcon, "No Recording", "No recorded audio to save." });
        return;
    }
    DesktopServices::FileRequest request;
    request.title = "Save Recording";
    request.startFolder = looperpanel::audioStartFolder (settings, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    request.patterns = "*.wav";
    request.saving = true;
    request.warnAboutOverwriting = true;
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<LooperComponent> (this)] (const juce::File& file)
                         {
        if (safeThis == nullptr || file == juce::File() || safeThis->looper == nullptr)
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        looperpanel::resolveWavTarget (safeThis->services, file, [safeThis] (const juce::File& target)
        {
            // Checked a second time because resolveWavTarget may first ask about replacing a file,
            // and the panel can disappear before that question is answered.
            if (safeThis == nullptr || safeThis->looper == nullptr)
                return;
            if (safeThis->looper->saveRecording (target))
                safeThis->services.tell ({ juce::MessageBoxIconType::InfoIcon, "Success", "Recording saved successfully." });
            else
                safeThis->services.tell ({ juce::MessageBoxIconType::WarningIcon, "Save Failed", "Could not save recording." });
        }); });
}
} // namespace zu::gui
