/*
 * Checks the single-loop panel against the looper and parameters of a real processor. A transport
 * button raises its parameter to 1, the looper reacts to that rise, and a posted message later
 * drops the parameter to 0, so the tests choose with care when they pump messages. Button colours,
 * labels and the waveform follow on the panel's timer, which the tests tick by hand. Saving and
 * loading go through a recording service that keeps requests, questions and notices until the test
 * answers them. The last test needs no processor and looks at the button glyphs alone.
 */
#include "tests/gui/loopers/LooperPanelFixture.h"

#include "dsp/loopers/WavRecordingWriter.h"
#include "gui/loopers/LooperComponent.h"

using zu::gui::LooperComponent;
namespace lt = zu::test::loopers;

namespace
{
struct LooperPanelFixture : lt::ProcessorPanelFixture<LooperComponent>
{
    LooperPanelFixture()
    {
        panel = std::make_unique<LooperComponent> (&lookAndFeel, settings, services);
        panel->setup (&looper(), &processor.parameters);
        panel->setSize (625, 110);
    }
    zu::dsp::Looper& looper() { return processor.effectChain.looper; }
    // Returns the normalised 0..1 value, so a held transport button reads 1 and a released one 0.
    float value (const char* id) { return processor.parameters.getParameter (id)->getValue(); }

    // triggerClick only posts the click, so nothing has happened until the messages are pumped.
    // The same pump lets the parameter fall back to 0, without which a second click would give no
    // new rising edge.
    void click (juce::Button& button)
    {
        button.triggerClick();
        zu::test::pumpMessages();
    }

    // The first click starts recording and the second ends it. Samples have to be fed in between,
    // or the loop would have no length.
    void recordTake (int samples = 4800)
    {
        click (panel->recordButton);
        feedSine (looper(), samples);
        click (panel->recordButton);
        ASSERT_GT (looper().recordedLength.load(), 0);
    }
};
} // namespace

TEST_F (LooperPanelFixture, LayoutFollowsTheScaledNumbers)
{
    // Offsets are truncated step by step, so errors add up. At 1.5 the steps of 30, 33 and 65
    // become 45, 49 and 97, which puts the last button at 14 + 45 + 45 + 49 + 45 + 49 + 97 = 344,
    // where 231 * 1.5 would give 346.
    const struct
    {
        float scale;
        int width, height;
        std::array<int, 7> buttonX;
        juce::Rectangle<int> knob, label, waveform;
    } rows[] {
        { 1.0f, 625, 110, { 10, 40, 70, 103, 133, 166, 231 }, { 560, 40, 60, 60 }, { 10, 64, 550, 22 }, { 10, 88, 550, 18 } },
        { 1.5f, 937, 165, { 14, 59, 104, 153, 198, 247, 344 }, { 840, 60, 90, 90 }, { 14, 96, 826, 33 }, { 14, 132, 826, 27 } },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        panel->setSize (row.width, row.height);
        panel->resized();
        // The order must match buttonX, and the five narrow buttons must come first: the width
        // check takes 28 for indices below 5 and 60 for load and save.
        juce::Button* buttons[] { &panel->reverseButton, &panel->recordButton, &panel->playButton, &panel->halfSpeedButton, &panel->doubleSpeedButton, &panel->loadButton, &panel->saveButton };
        for (size_t i = 0; i < std::size (buttons); ++i)
        {
            EXPECT_EQ (buttons[i]->getX(), row.buttonX[i]) << row.scale << " button " << i;
            EXPECT_EQ (buttons[i]->getY(), (int) (40 * row.scale));
            EXPECT_EQ (buttons[i]->getWidth(), (int) ((i < 5 ? 28 : 60) * row.scale));
        }
        EXPECT_EQ (panel->gainKnob.getBounds(), row.knob) << row.scale;
        EXPECT_EQ (panel->timeLabel.getBounds(), row.label) << row.scale;
        EXPECT_EQ (panel->waveformView.getBounds(), row.waveform) << row.scale;
        EXPECT_EQ (panel->frame.getBounds(), panel->getLocalBounds());
    }
}

TEST_F (LooperPanelFixture, TransportClickPulsesItsParameterOnceAndTheButtonFollowsTheLooper)
{
    // Declared before the recorder, which keeps a reference to it.
    std::vector<float> seen;
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        std::vector<float>& values;
        explicit Recorder (std::vector<float>& v)
            : values (v) {}
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
    } recorder { seen };
    auto* record = processor.parameters.getParameter ("looperRecord");
    record->addListener (&recorder);

    // The handler is called directly because click() would also pump the messages, and the
    // parameter would be back at 0 before it could be seen at 1.
    panel->recordButton.onClick();
    EXPECT_EQ (value ("looperRecord"), 1.0f);
    EXPECT_EQ (looper().state.load(), zu::dsp::Looper::recording);
    zu::test::pumpMessages();
    EXPECT_EQ (value ("looperRecord"), 0.0f);
    // Exactly one rise and one fall: a repeated 1 or a second pulse would make the list longer.
    EXPECT_EQ (seen, (std::vector<float> { 1.0f, 0.0f }));
    // The parameter keeps a plain pointer to the listener, which is a local of this test, so it
    // must be removed before the test ends.
    record->removeListener (&recorder);

    panel->timerCallback();
    EXPECT_EQ (panel->recordButton.findColour (juce::TextButton::buttonColourId), juce::Colours::red);
    EXPECT_TRUE (panel->timeLabel.getText().startsWith ("REC 0:00"));

    // Two clicks before the first reset give one rising edge: playback starts, it does not stop again.
    panel->playButton.onClick();
    panel->playButton.onClick();
    zu::test::pumpMessages();
    EXPECT_EQ (looper().state.load(), zu::dsp::Looper::playing);
    panel->timerCallback();
    EXPECT_EQ (panel->playButton.findColour (juce::TextButton::buttonColourId), juce::Colours::green);
    // Play was pressed while recording still ran, so that one press must also have ended the
    // recording.
    EXPECT_EQ (panel->recordButton.findColour (juce::TextButton::buttonColourId), lookAndFeel.buttonTrackColour);
    EXPECT_EQ (panel->getLooperState(), zu::dsp::Looper::playing);
}

TEST_F (LooperPanelFixture, AltAndRightClickOpenTheHostMenuInsteadOfPressing)
{
    std::vector<juce::String> asked;
    panel->setHostParameterMenuCallback ([&] (juce::RangedAudioParameter* p, juce::Point<int>)
                                         { asked.push_back (p->getParameterID()); });
    // Gives the button a known size, so that the point 5, 5 lies inside it.
    panel->playButton.setBounds (0, 0, 28, 22);
    for (int mods : { (int) lt::Mods::leftButtonModifier | (int) lt::Mods::altModifier, (int) lt::Mods::rightButtonModifier })
    {
        const auto e = lt::mouseAt (panel->playButton, { 5, 5 }, mods);
        panel->playButton.mouseDown (e);
        panel->playButton.mouseUp (e);
    }
    // Anything a press would have posted is delivered first; otherwise the looper could look idle
    // merely because a click was still waiting.
    zu::test::pumpMessages();
    EXPECT_EQ (asked, (std::vector<juce::String> { "looperPlay", "looperPlay" }));
    EXPECT_EQ (looper().state.load(), zu::dsp::Looper::idle);
    EXPECT_EQ (value ("looperPlay"), 0.0f);
}

TEST_F (LooperPanelFixture, SpeedButtonsShowTheSpeedOnTheirSide)
{
    const auto fill = lookAndFeel.fillColour, track = lookAndFeel.buttonTrackColour;
    // Index 2 is normal speed, with slower steps below it and faster ones above. The button on the
    // side of the current speed names that speed and is lit, at half strength one step away and in
    // full at two. The other button names the next step back. At index 3 the right one shows x2,
    // half lit, and the left one x1.
    const struct
    {
        int index;
        const char *half, *twice;
        juce::Colour halfColour, twiceColour;
    } rows[] {
        { 0, "/4", "/2", fill, track },
        { 1, "/2", "x1", fill.withAlpha (0.5f), track },
        { 2, "/2", "x2", track, track },
        { 3, "x1", "x2", track, fill.withAlpha (0.5f) },
        { 4, "x2", "x4", track, fill },
    };
    for (const auto& row : rows)
    {
        looper().playbackSpeedIndex = row.index;
        panel->timerCallback();
        EXPECT_EQ (panel->halfSpeedButton.getButtonText(), row.half) << row.index;
        EXPECT_EQ (panel->doubleSpeedButton.getButtonText(), row.twice) << row.index;
        EXPECT_EQ (panel->halfSpeedButton.findColour (juce::TextButton::buttonColourId), row.halfColour) << row.index;
        EXPECT_EQ (panel->doubleSpeedButton.findColour (juce::TextButton::buttonColourId), row.twiceColour) << row.index;
    }

    looper().playbackSpeedIndex = 2;
    // Two clicks go from 2 to 0 and the other three must stay there: the index stops at its lower
    // end and does not wrap round.
    for (int i = 0; i < 5; ++i)
        click (panel->halfSpeedButton);
    panel->timerCallback();
    EXPECT_EQ (looper().playbackSpeedIndex.load(), 0);
    EXPECT_EQ (panel->halfSpeedButton.getButtonText(), "/4");
}

TEST_F (LooperPanelFixture, SaveRoutesThroughTheChooserAndNamesTheResult)
{
    panel->openSaveDialog();
    EXPECT_TRUE (services.requests.empty());
    EXPECT_EQ (services.lastNotice(), "No Recording / No recorded audio to save.");

    recordTake();
    const auto folder = temporary.folder.getChildFile ("takes");
    folder.createDirectory();
    // A missing extension is added, a .wav in either case is kept as typed, and a different one is
    // replaced.
    const struct
    {
        const char* chosen;
        const char* written;
    } rows[] { { "take", "take.wav" }, { "take.wav", "take.wav" }, { "TAKE2.WAV", "TAKE2.WAV" }, { "song.aiff", "song.wav" } };
    for (const auto& row : rows)
    {
        // The first two rows write the same file. Deleting it makes its existence prove this row's
        // save, and keeps the question about replacing a file out of this test.
        folder.getChildFile (row.written).deleteFile();
        panel->openSaveDialog();
        ASSERT_FALSE (services.requests.empty());
        const auto& request = services.requests.back();
        EXPECT_EQ (request.title, "Save Recording");
        EXPECT_EQ (request.patterns, "*.wav");
        EXPECT_TRUE (request.saving);
        EXPECT_TRUE (request.warnAboutOverwriting);
        services.choose (folder.getChildFile (row.chosen));
        EXPECT_TRUE (folder.getChildFile (row.written).existsAsFile()) << row.chosen;
        EXPECT_EQ (services.lastNotice(), "Success / Recording saved successfully.");
        EXPECT_TRUE (services.questions.empty());
    }
    // For a chosen file, its parent folder is remembered.
    EXPECT_EQ (settings.getLastAudioDirectory(), folder.getFullPathName());
    // The next dialog starts where the last file went.
    panel->openSaveDialog();
    EXPECT_EQ (services.requests.back().startFolder, folder);
}

TEST_F (LooperPanelFixture, ARenameOntoAnExistingFileAsksBeforeReplacingIt)
{
    recordTake();
    const auto existing = temporary.folder.getChildFile ("song.wav");
    existing.replaceWithText ("keep me");

    // The refusal comes first because it must leave the text intact for the second pass. The
    // service keeps old questions, so the count goes from 1 to 2.
    for (bool confirmed : { false, true })
    {
        panel->openSaveDialog();
        services.choose (temporary.folder.getChildFile ("song.mp3"));
        ASSERT_EQ (services.questions.size(), confirmed ? 2u : 1u);
        EXPECT_EQ (services.questions.back().title, "Replace File");
        EXPECT_TRUE (services.questions.back().message.contains ("song.wav"));
        services.answer (confirmed);
        // Compares two truths: after "no" the old text is still there, after "yes" it is gone.
        EXPECT_EQ (existing.loadFileAsString() == "keep me", ! confirmed);
    }
    EXPECT_EQ (services.lastNotice(), "Success / Recording saved successfully.");
}

TEST_F (LooperPanelFixture, LoadRemembersTheFolderAndReportsTheResult)
{
    const auto folder = temporary.folder.getChildFile ("audio");
    folder.createDirectory();
    juce::AudioBuffer<float> audio (1, 2000);
    audio.clear();
    audio.setSample (0, 10, 0.5f);
    // The upper-case extension shows that loading does not depend on the case used in the
    // patterns.
    const auto file = folder.getChildFile ("LOUD.WAV");
    ASSERT_TRUE (zu::writeWavRecording (file, audio, 48000.0));

    panel->openLoadDialog();
    ASSERT_EQ (services.requests.size(), 1u);
    EXPECT_EQ (services.requests[0].title, "Load Audio File");
    EXPECT_EQ (services.requests[0].patterns, "*.wav;*.mp3;*.aif;*.aiff;*.flac");
    EXPECT_FALSE (services.requests[0].saving);
    services.choose (file);
    EXPECT_EQ (services.lastNotice(), "Success / Audio file loaded successfully.");
    // The loop takes the file's length, 2000 samples, unchanged.
    EXPECT_EQ (looper().recordedLength.load(), 2000);
    EXPECT_EQ (settings.getLastAudioDirectory(), folder.getFullPathName());
    // The remembered folder is on disk right after the load, with no save call from the test.
    EXPECT_TRUE (temporary.folder.getChildFile ("settings.json").existsAsFile());

    panel->openLoadDialog();
    services.choose (folder.getChildFile ("missing.wav"));
    EXPECT_EQ (services.lastNotice(), "Load Failed / Could not load audio file.");

    // The view shows the loaded loop and a marker drag writes the looper's region.
    panel->timerCallback();
    // The loop of the first load is still there: the failed one did not clear it.
    EXPECT_TRUE (panel->waveformView.getDisplayState().hasContent);
    panel->waveformView.onLoopStartChanged (0.9f);
    // An end before the start is pulled up to it: with the start at 0.9, a request for 0.5 gives
    // 0.9. The region can become empty but not reversed.
    panel->waveformView.onLoopEndChanged (0.5f);
    EXPECT_FLOAT_EQ (looper().loopStart.load(), 0.9f);
    EXPECT_FLOAT_EQ (looper().loopEnd.load(), 0.9f);
    EXPECT_LE (looper().loopStart.load(), looper().loopEnd.load());
}

// The 30 Hz tick repaints the loop view only when what it draws moved.
TEST_F (LooperPanelFixture, TicksRepaintOnlyWhenTheLoopViewChanges)
{
    recordTake();
    // Each row builds on the state the earlier ones left. Playing alone is no reason to repaint:
    // with the position held, nothing drawn has moved.
    expectRepaintsOnlyOnChange ({
        { "idle", [] {}, false },
        { "the loop start moves", [&]
          { looper().loopStart = 0.25f; },
          true },
        { "idle with the new region", [] {}, false },
        { "playback starts", [&]
          { looper().state = zu::dsp::Looper::playing; },
          true },
        { "playing, the position held", [] {}, false },
        { "the position moves", [&]
          { looper().playPosition = looper().recordedLength.load() / 2.0; },
          true },
        { "playback stops", [&]
          { looper().state = zu::dsp::Looper::idle; },
          true },
        { "idle again", [] {}, false },
    });
}

TEST (TransportButtonGlyphs, TheFourGlyphsAreDrawnAsPathsInTheTextColour)
{
    zuCustomLookAndFeel lookAndFeel;
    const juce::Rectangle<float> area (0.0f, 0.0f, 28.0f, 22.0f);
    // The glyphs are UTF-8 bytes, so they need fromUTF8; juce::String expects plain ASCII from a
    // bare char pointer.
    for (const char* glyph : { "\xe2\x8f\xb4", "\xe2\x8f\xb5", "\xe2\x97\x8f", "\xe2\x86\xa9" })
        EXPECT_FALSE (zu::gui::TransportButton::glyphPath (juce::String::fromUTF8 (glyph), area).isEmpty()) << glyph;
    // Other text has no glyph path, and the empty result tells it apart from the drawn symbols.
    EXPECT_TRUE (zu::gui::TransportButton::glyphPath ("/2", area).isEmpty());

    zu::gui::TransportButton record;
    record.setLookAndFeel (&lookAndFeel);
    record.setButtonText (juce::String::fromUTF8 ("\xe2\x97\x8f"));
    record.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    record.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    record.setSize (28, 22);
    const auto image = lt::paintToImage (record);
    // The centre of the 28 by 22 button must be pure text colour, while a point near the left edge
    // keeps the dark background, so the glyph is drawn without filling the button.
    EXPECT_EQ (image.getPixelAt (14, 11).getARGB(), juce::Colours::white.getARGB());
    EXPECT_LT (image.getPixelAt (3, 11).getBrightness(), 0.5f);
    // JUCE asserts when a look-and-feel is destroyed while a component still uses it, so the
    // button lets go of it first.
    record.setLookAndFeel (nullptr);
}
