/*
 * Runs the test audio player's panel by polling. While the panel is visible a 30 Hz timer reads
 * the player's state and updates transport colours, labels, waveform and meter, so changes made
 * elsewhere show up without callbacks. In the other direction, marker drags and file dialogs act
 * on the player directly, while the transport buttons are wired to parameters. The player arrives
 * through setup and may be null before that, which is why most entry points test for it. File
 * choosers answer through callbacks that may find the panel gone.
 */
#include "gui/loopers/TestAudioPlayerComponent.h"

#include "core/ParameterIds.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    struct PlayerButtonRow
    {
        // A pointer to member, so the table can be constant and shared while the constructor
        // applies it to its own instance with this->*.
        TransportButton TestAudioPlayerComponent::*button;
        const char* text;
        const char* tooltip;
        const char* parameterId; // empty for the dialog buttons
    };

    // The symbols are written as UTF-8 bytes and must go through String::fromUTF8, since JUCE's
    // plain char constructor expects ASCII.
    const PlayerButtonRow playerButtonRows[] {
        { &TestAudioPlayerComponent::prevFileButton, "<", "Load previous audio file from directory", zu::ids::testPlayer::prevFile },
        { &TestAudioPlayerComponent::reverseButton, "\xe2\x8f\xb4", "Play audio in reverse (toggle)", zu::ids::testPlayer::reverse },
        { &TestAudioPlayerComponent::recordButton, "\xe2\x97\x8f", "Record audio (toggle)", zu::ids::testPlayer::record },
        { &TestAudioPlayerComponent::playButton, "\xe2\x8f\xb5", "Play audio forward (toggle)", zu::ids::testPlayer::play },
        { &TestAudioPlayerComponent::nextFileButton, ">", "Load next audio file from directory", zu::ids::testPlayer::nextFile },
        { &TestAudioPlayerComponent::halfSpeedButton, "/2", "Half speed playback", zu::ids::testPlayer::halfSpeed },
        { &TestAudioPlayerComponent::doubleSpeedButton, "x2", "Double speed playback", zu::ids::testPlayer::doubleSpeed },
        { &TestAudioPlayerComponent::loadButton, "Load", "Load audio file", "" },
        { &TestAudioPlayerComponent::saveButton, "Save", "Save recording to file", "" },
    };

    // Full scale, 1.0, gives 0 dB; a peak of 0 gives -100 dB instead of minus infinity.
    float levelInDecibels (float peak)
    {
        return juce::Decibels::gainToDecibels (peak, -100.0f);
    }
} // namespace

// The pointer is dereferenced at once and must not be null. Settings and services take the other
// constructor's defaults.
TestAudioPlayerComponent::TestAudioPlayerComponent (zuCustomLookAndFeel* lf)
    : TestAudioPlayerComponent (*lf)
{
}

TestAudioPlayerComponent::TestAudioPlayerComponent (zuCustomLookAndFeel& lf, SettingsManager& settingsToUse, DesktopServices& servicesToUse)
    : EffectPanelFrame (&lf, { "audio player", "audioPlayer", true, zu::ids::testPlayer::enabled }), gainKnob (addSlider (zu::ids::testPlayer::gain)), waveformView (&lf), settings (settingsToUse), services (servicesToUse)
{
    // Runs only while the panel itself is visible.
    stopTimer();
    inputMeter.setVisible (false);

    // The strip's randomize handler picks another file and ignores the amount. The file label's
    // lock blocks it.
    if (auto* controlStrip = getStrip())
        controlStrip->setOnRandomize ([this] (float)
                                      {
                                   if (player != nullptr && fileRandomizable)
                                       randomizeFile(); });

    for (const auto& row : playerButtonRows)
    {
        auto& button = this->*row.button;
        button.setButtonText (juce::String::fromUTF8 (row.text));
        button.setTooltip (row.tooltip);
        // Load and Save have an empty id, so they skip the parameter wiring and get their click
        // handlers after the loop.
        if (*row.parameterId != 0)
            looperpanel::wireTransportButton (button, row.parameterId, parameterStore, transportMenuCallback);
        addAndMakeVisible (button);
    }
    loadButton.onClick = [this]
    { openLoadDialog(); };
    saveButton.onClick = [this]
    { openSaveDialog(); };

    fileLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    fileLabel.setButtonText ("No audio loaded");
    fileLabel.setTooltip ("Current audio file - right-click to toggle randomization lock");
    fileLabel.setRandomizable (true);
    fileLabel.onClick = [this]
    { openLoadDialog(); };
    fileLabel.onRightClick = [this] (const juce::MouseEvent&)
    {
        fileRandomizable = ! fileRandomizable;
        refreshFileLabel();
    };
    addAndMakeVisible (fileLabel);

    gainKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    gainKnob.setTextValueSuffix (" dB");
    gainKnob.setName ("Gain");
    gainKnob.setTooltip ("Playback gain (-48 to +12 dB)");

    timeLabel.setJustificationType (juce::Justification::centredLeft);
    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    addAndMakeVisible (timeLabel);

    // The view asks for columns while painting. The player computes them into its own arrays, the
    // ones makeDisplayState points the view at.
    waveformView.onWaveformRequest = [this] (int columns)
    {
        if (player != nullptr)
            player->computeWaveformDisplay (columns);
    };
    waveformView.onLoopStartChanged = [this] (float x)
    {
        if (player == nullptr)
            return;
        // The start stays between 0 and 0.01 below the end, so the region cannot close. With the
        // end at 0.5, a drag to 0.6 stores 0.49, and a drag to -0.1 stores 0.
        player->loopStart = x < 0.0f ? 0.0f : std::min (x, player->loopEnd.load() - 0.01f);
        // The dirty flag reaches the view on the next tick and makes it repaint, and that paint
        // asks for fresh columns.
        player->waveformDirty = true;
    };
    waveformView.onLoopEndChanged = [this] (float x)
    {
        if (player == nullptr)
            return;
        // The mirror of the start rule: with the start at 0.4, a drag to 0.2 stores 0.41, and a
        // drag to 1.3 stores 1.0.
        player->loopEnd = std::max (player->loopStart.load() + 0.01f, std::min (x, 1.0f));
        player->waveformDirty = true;
    };
    addAndMakeVisible (waveformView);

    applyThemeColours();
    finishConstruction();
}

// Stopped before the members are destroyed, because the timer callback uses nearly all of them.
TestAudioPlayerComponent::~TestAudioPlayerComponent()
{
    stopTimer();
}

void TestAudioPlayerComponent::setup (TestAudioPlayer* playerToUse, juce::AudioProcessorValueTreeState* store)
{
    player = playerToUse;
    setupFrame (playerToUse, store);
    // The test sources' strip acts at once: there is no effect crossfade to restart.
    if (auto* controlStrip = getStrip())
        controlStrip->setActionWrapper ({});
    // Both refreshes are needed here because the timer does not run while the panel is hidden.
    refreshFileLabel();
    refreshTransportColours();
}

void TestAudioPlayerComponent::setHostParameterMenuCallback (looperpanel::TransportMenuCallback callback)
{
    transportMenuCallback = std::move (callback);
}

// Copies theme colours into controls that store their own, so it has to be called again after the
// theme changes. The transport buttons are left to the refresh methods.
void TestAudioPlayerComponent::applyThemeColours()
{
    if (lookAndFeel == nullptr)
        return;
    fileLabel.setColour (zuFileLabelButton::backgroundColourId, lookAndFeel->buttonTrackColour);
    fileLabel.setColour (zuFileLabelButton::textColourId, lookAndFeel->buttonTextColour);
    timeLabel.setColour (juce::Label::textColourId, lookAndFeel->textColour);
    lastShownSpeedIndex = 2;
    repaint();
}

// Uses the player unchecked: callers must test for null and for the lock first, as both the strip
// handler and randomizeParameters do.
void TestAudioPlayerComponent::randomizeFile()
{
    player->randomFile();
    refreshFileLabel();
}

void TestAudioPlayerComponent::randomizeParameters (float amount)
{
    EffectPanelFrame::randomizeParameters (amount);
    // The file changes after the frame has randomized its parameters, and just when a player is
    // set, the label is unlocked and the player's file list has entries.
    if (player != nullptr && fileRandomizable && ! player->getFileList().isEmpty())
        randomizeFile();
}

void TestAudioPlayerComponent::resetParametersToDefaults()
{
    // Without a store nothing is reset, and a running playback carries on.
    if (parameterStore == nullptr)
        return;
    EffectPanelFrame::resetParametersToDefaults();
    if (player != nullptr)
    {
        // Clearing both flags stops playback in either direction; the refreshes below then show it
        // without waiting for a tick.
        player->playing.exchange (false);
        player->reversePlayback.exchange (false);
    }
    refreshTransportColours();
    refreshFileLabel();
}

void TestAudioPlayerComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    // The enable switch answers the tab's and the editor's randomize, never the panel's own strip.
    enableButton.groupTags = { "global" };
}

// Called from configureControls and again from resized, because the label font depends on the
// interface scale.
void TestAudioPlayerComponent::setFonts()
{
    if (lookAndFeel == nullptr)
        return;
    fileLabel.setLabelFont (lookAndFeel->getScaledFont (14.0f * lookAndFeel->uiScale));
    timeLabel.setFont (lookAndFeel->getDefaultFont());
}

void TestAudioPlayerComponent::configureControls()
{
    buttonParameterHook (enableButton, zu::ids::testPlayer::enabled);
    gainKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 18);
    setFonts();
    fileLabel.repaint();
}

void TestAudioPlayerComponent::visibilityChanged()
{
    // isVisible is the panel's own flag and says nothing about its parents, so the timer also runs
    // when just a parent is hidden.
    if (isVisible())
        startTimerHz (30);
    else
        stopTimer();
}

void TestAudioPlayerComponent::resized()
{
    setFonts();
    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    auto scaled = [s] (float v)
    { return (int) (v * s); };
    const int small = scaled (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 22.0f);
    const int knob = scaled (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const int W = getWidth(), H = getHeight();
    // The right limit for the file label and the time label.
    const int R = W - scaled (10);

    layoutFrame (scaled (4) + small + scaled (4));
    enableButton.setBounds (scaled (4), scaled (4), small, small);
    outputMeter.setBounds (W - scaled (5) - scaled (3), H - scaled (10) - knob, scaled (3), knob);
    gainKnob.setBounds (W - scaled (10) - knob, H - scaled (5) - knob, knob, knob);
    fileLabel.setBounds (scaled (5), scaled (35), R - scaled (5), scaled (22));

    const int y = scaled (35) + scaled (22) + scaled (2);
    const int w28 = scaled (28), w42 = scaled (42), h22 = scaled (22), g2 = scaled (2), p5 = scaled (5);
    int x = scaled (5);
    prevFileButton.setBounds (x, y, w28, h22);
    // x moves on before it is used, so the list order is the order on screen. At scale 1 these
    // four land at 35, 65, 95 and 125, after the first button at 5.
    for (auto* button : { &reverseButton, &recordButton, &playButton, &nextFileButton })
        button->setBounds (x += g2 + w28, y, w28, h22);
    // Adding the wider gap of 5 sets the speed pair apart. At scale 1 the row continues at 158 and
    // 188, then Load at 221 and Save at 265.
    halfSpeedButton.setBounds (x += w28 + p5, y, w28, h22);
    doubleSpeedButton.setBounds (x += g2 + w28, y, w28, h22);
    loadButton.setBounds (x += w28 + p5, y, w42, h22);
    saveButton.setBounds (x += g2 + w42, y, w42, h22);
    const int t = x + g2 + w42;
    // At scale 1 the time label starts at 309, so it needs a panel wider than 319. On a narrower
    // one it keeps its earlier bounds.
    if (R - t > 0)
        timeLabel.setBounds (t, y, R - t, h22);

    const int waveY = y + h22 + scaled (4);
    // The view ends 5 units left of the gain knob, and its height never drops below 10 units,
    // however low the panel is.
    waveformView.setBounds (scaled (5), waveY, (W - scaled (10) - knob) - scaled (5) - scaled (5), std::max (H - waveY - scaled (4), scaled (10)));
}

void TestAudioPlayerComponent::refreshFileLabel()
{
    if (player == nullptr)
        return;
    fileLabel.setButtonText (fileLabelText());
    fileLabel.setRandomizable (fileRandomizable);
}

// Needs a player. Recording is tested first, so a take in progress hides the name of any loaded
// audio.
juce::String TestAudioPlayerComponent::fileLabelText() const
{
    if (player->recording.load())
        return "Recording...";
    return player->getNumLoadedSamples() <= 0 ? "Click to load audio" : player->getDisplayName();
}

void TestAudioPlayerComponent::refreshTransportColours()
{
    if (player == nullptr || lookAndFeel == nullptr)
        return;
    const auto track = lookAndFeel->buttonTrackColour;
    // Play and reverse both require playing, and the reverse flag decides between them, so at most
    // one is lit. A reverse flag left set while stopped lights neither.
    const bool playing = player->playing.load(), reversed = player->reversePlayback.load();
    recordButton.setColour (juce::TextButton::buttonColourId, player->recording.load() ? juce::Colours::red : track);
    playButton.setColour (juce::TextButton::buttonColourId, playing && ! reversed ? juce::Colours::green : track);
    reverseButton.setColour (juce::TextButton::buttonColourId, playing && reversed ? juce::Colours::blue : track);
}

void TestAudioPlayerComponent::refreshSpeedButtons()
{
    if (player == nullptr || lookAndFeel == nullptr)
        return;
    const int index = player->playbackSpeedIndex.load();
    // The timer calls this 30 times a second, so the buttons are recoloured just when the index
    // has changed.
    if (index == lastShownSpeedIndex)
        return;
    lastShownSpeedIndex = index;
    looperpanel::showSpeed (halfSpeedButton, doubleSpeedButton, index, lookAndFeel->fillColour, lookAndFeel->buttonTrackColour);
}

void TestAudioPlayerComponent::timerCallback()
{
    if (player == nullptr)
        return;
    refreshTransportColours();
    refreshSpeedButtons();
    // A record click, the end of a take and a load all change the label without a callback here.
    if (fileLabel.getButtonText() != fileLabelText())
        refreshFileLabel();

    const auto position = looperpanel::formatMinutesSeconds (player->getPositionSeconds());
    // A take shows its position alone, such as "REC 0:05"; playback shows position and length,
    // such as "0:05 / 1:20".
    timeLabel.setText (player->recording.load() ? "REC " + position
                                                : position + " / " + looperpanel::formatMinutesSeconds (player->getLengthSeconds()),
                       juce::dontSendNotification);

    waveformView.setDisplayState (makeDisplayState());
    looperpanel::reportRecordingOutOfMemory (services, player->recordingOutOfMemory);

    const bool display = settings.getDisplaySignalLevels();
    // The player is told whether levels are wanted at all, so the setting takes effect within one
    // tick.
    player->meteringEnabled.exchange (display);
    outputMeter.setVisible (display);
    if (display)
        outputMeter.setLevel (levelInDecibels (player->outputPeak.load (std::memory_order_relaxed)));
}

// Needs a player. The result points into the player's column arrays instead of copying them, so it
// must not be used after the player is gone.
LooperWaveformComponent::DisplayState TestAudioPlayerComponent::makeDisplayState() const
{
    LooperWaveformComponent::DisplayState d;
    const float p = player->getPositionProportion();
    const bool playing = player->playing.load(), reversed = player->reversePlayback.load();
    d.waveformMin = &player->waveformMin;
    d.waveformMax = &player->waveformMax;
    d.waveformColumns = player->waveformColumns;
    d.waveformDirty = player->waveformDirty.load();
    d.loopStart = player->loopStart.load();
    d.loopEnd = player->loopEnd.load();
    const float region = d.loopEnd - d.loopStart;
    // Maps the position from the whole file to the loop region: with a loop from 0.25 to 0.75,
    // position 0.5 gives (0.5 - 0.25) / 0.5 = 0.5. An empty region gives 0 and avoids dividing by
    // zero.
    d.playCursor = region > 0.0f ? (p - d.loopStart) / region : 0.0f;
    // The record cursor stays a proportion of the whole length, not of the loop region.
    d.recordCursor = p;
    // For the view, playing means forwards; reverse playback sets isReversed instead, and when
    // stopped both are false.
    d.isPlaying = playing && ! reversed;
    d.isRecording = player->recording.load();
    d.isReversed = playing && reversed;
    d.hasContent = player->getNumLoadedSamples() > 0;
    d.lengthSeconds = player->getLengthSeconds();
    d.loadProgress = player->getLoadProgress();
    return d;
}

void TestAudioPlayerComponent::openLoadDialog()
{
    if (player == nullptr)
        return;
    DesktopServices::FileRequest request;
    request.title = "Select an audio file...";
    request.startFolder = looperpanel::audioStartFolder (settings, {});
    request.patterns = "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg";
    // The SafePointer turns null if the panel is deleted while the chooser is open. Capturing this
    // directly would leave a dangling pointer.
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<TestAudioPlayerComponent> (this)] (const juce::File& file)
                         {
        // An empty File means that nothing was chosen, so the remembered folder stays as it was.
        if (safeThis == nullptr || file == juce::File())
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        // Tested again because setup may have replaced the player since the dialog opened.
        if (safeThis->player == nullptr)
            return;
        safeThis->player->loadFile (file);
        safeThis->refreshFileLabel(); });
}

void TestAudioPlayerComponent::openSaveDialog()
{
    // With no samples there is nothing to save, so no dialog opens.
    if (player == nullptr || player->getNumLoadedSamples() <= 0)
        return;
    DesktopServices::FileRequest request;
    request.title = "Save recording as...";
    request.startFolder = looperpanel::audioStartFolder (settings, {});
    request.patterns = "*.wav";
    request.saving = true;
    request.warnAboutOverwriting = true;
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<TestAudioPlayerComponent> (this)] (const juce::File& file)
                         {
        if (safeThis == nullptr || file == juce::File())
            return;
        looperpanel::rememberAudioFolder (safeThis->settings, file.getParentDirectory());
        // The target may be settled after this callback has returned, so the inner one holds its
        // own SafePointer and repeats the checks. The label is refreshed after a successful save.
        looperpanel::resolveWavTarget (safeThis->services, file, [safeThis] (const juce::File& target)
        {
            if (safeThis != nullptr && safeThis->player != nullptr && safeThis->player->saveRecording (target))
                safeThis->refreshFileLabel();
        }); });
}
} // namespace zu::gui
