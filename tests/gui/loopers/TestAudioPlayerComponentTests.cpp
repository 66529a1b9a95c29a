/*
 * Checks the test player's panel with a real processor and real audio files in a temporary folder:
 * layout, host menus, loading and saving, file lock, timer and reset. A load runs from the panel's
 * dialog request through the fake service, where the test answers with a file, to the player. The
 * panel's timer callback then brings the player's state to the labels, buttons and loop view, so
 * tests that change the player directly tick the timer before they look at the panel.
 */
#include "tests/gui/loopers/LooperPanelFixture.h"

#include "dsp/loopers/WavRecordingWriter.h"
#include "gui/loopers/LooperPanelSupport.h"
#include "gui/loopers/TestAudioPlayerComponent.h"
#include "tests/support/PanelWiring.h"

using zu::gui::TestAudioPlayerComponent;
namespace lt = zu::test::loopers;

namespace
{
// The panel is made in the constructor body, once the base has built the processor, settings and
// services it refers to. The base destructor releases it while these still exist.
struct PlayerPanelFixture : lt::ProcessorPanelFixture<TestAudioPlayerComponent>
{
    PlayerPanelFixture()
    {
        panel = std::make_unique<TestAudioPlayerComponent> (lookAndFeel, settings, services);
        panel->setup (&player(), &processor.parameters);
        zu::test::wireAsItsOwnerDoes (*panel, processor);
        panel->setSize (480, 135);
    }
    zu::TestAudioPlayer& player() { return processor.effectChain.testPlayer; }
    // Returns the normalised value from 0 to 1, so a switch that is on reads 1.
    float value (const char* id) { return processor.parameters.getParameter (id)->getValue(); }

    // Writes a mono sine at 48 kHz. The default 4800 samples last a tenth of a second, which is
    // why the time label shows 0:00 after a load.
    juce::File writeFile (const juce::String& name, int samples = 4800)
    {
        juce::AudioBuffer<float> audio (1, samples);
        for (int i = 0; i < samples; ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
        const auto file = temporary.folder.getChildFile (name);
        EXPECT_TRUE (zu::writeWavRecording (file, audio, 48000.0));
        return file;
    }

    // The assertion stops this helper if no dialog was opened, since choose would then have no
    // callback to run. It returns only from the helper; the calling test goes on.
    void loadThroughDialog (const juce::File& file)
    {
        panel->openLoadDialog();
        ASSERT_FALSE (services.requests.empty());
        services.choose (file);
    }
};
} // namespace

TEST (LooperPanelTimes, MinutesAndSecondsTruncateToWholeSeconds)
{
    const struct
    {
        double seconds;
        // Fractions are dropped: 75.9 seconds is 1:15, not 1:16. Negative times show as zero, and
        // minutes are not padded.
        const char* text;
    } rows[] { { -3.0, "0:00" }, { 0.0, "0:00" }, { 7.5, "0:07" }, { 75.9, "1:15" }, { 200.0, "3:20" }, { 725.0, "12:05" } };
    for (const auto& row : rows)
        EXPECT_EQ (zu::gui::looperpanel::formatMinutesSeconds (row.seconds), row.text) << row.seconds;
}

TEST_F (PlayerPanelFixture, LayoutFollowsTheScaledNumbers)
{
    const struct
    {
        float scale;
        int width, height;
        // Left edges from left to right. Button steps and gaps are scaled and cut one by one: at
        // 1.5 the sixth button starts at 187 + 45 + 4 = 236, where 158 * 1.5 would give 237.
        std::array<int, 9> buttonX;
        juce::Rectangle<int> time, waveform, knob, meter, toggle;
    } rows[] {
        { 1.0f, 480, 135, { 5, 35, 65, 95, 125, 158, 188, 221, 265 }, { 309, 59, 161, 22 }, { 5, 85, 400, 46 }, { 410, 70, 60, 60 }, { 472, 65, 3, 60 }, { 4, 4, 22, 22 } },
        { 1.5f, 720, 202, { 7, 52, 97, 142, 187, 236, 281, 330, 396 }, { 462, 88, 243, 33 }, { 7, 127, 601, 69 }, { 615, 105, 90, 90 }, { 709, 97, 4, 90 }, { 6, 6, 33, 33 } },
    };
    // The order must match buttonX, as the loop pairs the two by index.
    juce::Button* buttons[] { &panel->prevFileButton, &panel->reverseButton, &panel->recordButton, &panel->playButton, &panel->nextFileButton, &panel->halfSpeedButton, &panel->doubleSpeedButton, &panel->loadButton, &panel->saveButton };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        panel->setSize (row.width, row.height);
        // Called directly because a change of scale does not by itself trigger a layout.
        panel->resized();
        for (size_t i = 0; i < std::size (buttons); ++i)
            EXPECT_EQ (buttons[i]->getX(), row.buttonX[i]) << row.scale << " button " << i;
        EXPECT_EQ (panel->timeLabel.getBounds(), row.time) << row.scale;
        EXPECT_EQ (panel->waveformView.getBounds(), row.waveform) << row.scale;
        EXPECT_EQ (panel->gainKnob.getBounds(), row.knob) << row.scale;
        EXPECT_EQ (panel->outputMeter.getBounds(), row.meter) << row.scale;
        EXPECT_EQ (panel->enableButton.getBounds(), row.toggle) << row.scale;
    }
}

TEST_F (PlayerPanelFixture, BothHostMenuPathsWorkAndTransportClicksPulse)
{
    std::vector<juce::String> transport, frame;
    // The setter has two overloads, and the named callback type picks one: transport buttons hand
    // over the parameter itself, the other controls only its id. Setting the second must not
    // replace the first.
    panel->setHostParameterMenuCallback (zu::gui::looperpanel::TransportMenuCallback ([&] (juce::RangedAudioParameter* p, juce::Point<int>)
                                                                                      { transport.push_back (p->getParameterID()); }));
    panel->setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback ([&] (const juce::String& id, juce::Point<int>)
                                                                             { frame.push_back (id); }));
    const auto e = lt::mouseAt (panel->playButton, { 3, 3 }, lt::Mods::rightButtonModifier);
    panel->playButton.mouseDown (e);
    panel->playButton.mouseUp (e);
    EXPECT_EQ (transport, (std::vector<juce::String> { "testPlayerPlay" }));
    ASSERT_TRUE (panel->gainKnob.getHostParameterMenuCallback());
    // The knob's callback is called by hand, so this checks that the panel passed it on, not the
    // knob's own mouse handling.
    panel->gainKnob.getHostParameterMenuCallback() ("testPlayerGain", {});
    EXPECT_EQ (frame, (std::vector<juce::String> { "testPlayerGain" }));

    panel->playButton.onClick();
    // The click raises the parameter at once, and it falls back when the pending messages run. The
    // host thus sees a short pulse for each click and not a lasting state.
    EXPECT_EQ (value ("testPlayerPlay"), 1.0f);
    zu::test::pumpMessages();
    EXPECT_EQ (value ("testPlayerPlay"), 0.0f);
}

TEST_F (PlayerPanelFixture, LoadRemembersTheFolderAndTheLabelFollowsThePlayer)
{
    panel->openSaveDialog();
    EXPECT_TRUE (services.requests.empty()); // nothing loaded, nothing to save

    const auto file = writeFile ("Drums.WAV");
    loadThroughDialog (file);
    // Index 0 is the load request, because the save attempt above left none behind.
    EXPECT_EQ (services.requests[0].title, "Select an audio file...");
    EXPECT_EQ (services.requests[0].patterns, "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg");
    EXPECT_EQ (settings.getLastAudioDirectory(), temporary.folder.getFullPathName());
    EXPECT_EQ (panel->fileLabel.getButtonText(), "Drums");

    // The view and the time label take over the loaded file on this tick.
    panel->timerCallback();
    EXPECT_TRUE (panel->waveformView.getDisplayState().hasContent);
    EXPECT_EQ (panel->timeLabel.getText(), "0:00 / 0:00");

    // The lock: a right click clears it, the randomize then keeps the file, a second sets it again.
    writeFile ("Other.wav");
    const auto e = lt::mouseAt (panel->fileLabel, { 3, 3 }, lt::Mods::rightButtonModifier);
    panel->fileLabel.mouseDown (e);
    panel->fileLabel.mouseUp (e);
    EXPECT_FALSE (panel->isFileRandomizable());
    // With a second file in the folder, eight rounds give a randomize that ignored the lock
    // several chances to switch files.
    for (int i = 0; i < 8; ++i)
        panel->randomizeParameters();
    EXPECT_EQ (player().getCurrentFile(), file);
    panel->fileLabel.mouseDown (e);
    panel->fileLabel.mouseUp (e);
    EXPECT_TRUE (panel->isFileRandomizable());
}

TEST_F (PlayerPanelFixture, SaveForcesWavWithoutCaseAndAsksBeforeARenameReplacesAFile)
{
    // Saving opens no dialog until the player holds something, so a file is loaded first.
    loadThroughDialog (writeFile ("source.wav"));
    const struct
    {
        const char* chosen;
        // A bare name gets .wav, another extension is replaced by it, and .WAV counts as wav
        // already and keeps its case.
        const char* written;
    } rows[] { { "take1", "take1.wav" }, { "take2.aiff", "take2.wav" }, { "TAKE3.WAV", "TAKE3.WAV" } };
    for (const auto& row : rows)
    {
        panel->openSaveDialog();
        // This reference holds only until the next dialog is recorded, as the vector may then move
        // its elements.
        const auto& request = services.requests.back();
        EXPECT_EQ (request.title, "Save recording as...");
        EXPECT_TRUE (request.saving);
        EXPECT_TRUE (request.warnAboutOverwriting);
        services.choose (temporary.folder.getChildFile (row.chosen));
        EXPECT_TRUE (temporary.folder.getChildFile (row.written).existsAsFile()) << row.chosen;
    }
    // take2.aiff was renamed as well, but no take2.wav existed, so there was nothing to ask.
    EXPECT_TRUE (services.questions.empty());

    const auto existing = temporary.folder.getChildFile ("song.wav");
    // Plain text instead of audio makes any overwriting show up when the file is read back.
    existing.replaceWithText ("keep me");
    panel->openSaveDialog();
    // The panel turns this into song.wav, which exists. A file dialog's own warning covers only
    // the name that was chosen, song.mp3, so the panel has to ask about the renamed one.
    services.choose (temporary.folder.getChildFile ("song.mp3"));
    ASSERT_EQ (services.questions.size(), 1u);
    services.answer (false);
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
}

TEST_F (PlayerPanelFixture, TimerRunsWhileThePanelIsVisibleAndResetStopsPlayback)
{
    EXPECT_FALSE (panel->isTimerRunning());
    panel->setVisible (true);
    EXPECT_TRUE (panel->isTimerRunning());
    panel->setVisible (false);
    EXPECT_FALSE (panel->isTimerRunning());

    // The flags are set on the player directly; the button takes its colour from them on the next
    // tick.
    player().playing = true;
    player().reversePlayback = true;
    panel->timerCallback();
    EXPECT_EQ (panel->reverseButton.findColour (juce::TextButton::buttonColourId), juce::Colours::blue);
    panel->gainKnob.setValue (-12.0, juce::sendNotificationSync);
    panel->resetParametersToDefaults();
    EXPECT_FALSE (player().playing.load());
    EXPECT_FALSE (player().reversePlayback.load());
    EXPECT_DOUBLE_EQ (panel->gainKnob.getValue(), 0.0);
    // No tick runs between the reset and this check, so the reset itself must restore the colour.
    EXPECT_EQ (panel->reverseButton.findColour (juce::TextButton::buttonColourId), lookAndFeel.buttonTrackColour);
    EXPECT_EQ (panel->enableButton.groupTags, juce::StringArray ("global"));
}

// The 30 Hz tick repaints the loop view only when what it draws moved.
TEST_F (PlayerPanelFixture, TicksRepaintOnlyWhenTheLoopViewChanges)
{
    loadThroughDialog (writeFile ("tone.wav"));
    zu::test::pumpMessages();
    // The steps build on each other: the loop end stays at 0.75 and playback stays on until a
    // later step changes it. No audio is processed here, so the play position stands still and
    // playing alone must not cause a repaint.
    expectRepaintsOnlyOnChange ({
        { "idle", [] {}, false },
        { "the loop end moves", [&]
          { player().loopEnd = 0.75f; },
          true },
        { "idle with the new region", [] {}, false },
        { "playback starts", [&]
          { player().playing = true; },
          true },
        { "playing, the position held", [] {}, false },
        { "playback stops", [&]
          { player().playing = false; },
          true },
        { "idle again", [] {}, false },
    });
}

TEST_F (PlayerPanelFixture, FileLabelShowsRecordingFromTheRecordClickOnAndTheFileAfterwards)
{
    loadThroughDialog (writeFile ("Take.wav"));
    ASSERT_EQ (panel->fileLabel.getButtonText(), "Take");
    // Imitates one record click: the parameter goes up and down again, then the player's pending
    // work is run by hand. The first press starts the recording and the second stops it.
    auto press = [this]
    {
        auto* record = processor.parameters.getParameter ("testPlayerRecord");
        record->setValueNotifyingHost (1.0f);
        record->setValueNotifyingHost (0.0f);
        player().handlePendingWork();
    };

    press();
    ASSERT_TRUE (player().recording.load());
    // The label changes on the tick, not in the press, so each press is followed by one before the
    // text is read.
    panel->timerCallback();
    EXPECT_EQ (panel->fileLabel.getButtonText(), "Recording...");

    press();
    ASSERT_FALSE (player().recording.load());
    panel->timerCallback();
    EXPECT_NE (panel->fileLabel.getButtonText(), "Recording...");
}
