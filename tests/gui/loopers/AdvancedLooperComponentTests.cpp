/*
 * Drives the multi-slot looper panel against a real processor and checks that the panel and the
 * looper agree. Input enters as direct button callbacks, synthetic mouse events, knob values and
 * popup choices, while some states are set straight on the looper's slots. The panel catches up
 * with such changes on its timer, so the tests call timerCallback by hand before they read a knob,
 * a button colour or the waveform state. File dialogs end in a recording service: a test reads the
 * request, supplies the file or answer, then reads the notice.
 */
#include "tests/gui/loopers/LooperPanelFixture.h"

#include "gui/loopers/AdvancedLooperComponent.h"

using zu::gui::AdvancedLooperComponent;
namespace lt = zu::test::loopers;

namespace
{
struct AdvancedPanelFixture : lt::ProcessorPanelFixture<AdvancedLooperComponent>
{
    AdvancedPanelFixture()
    {
        panel = std::make_unique<AdvancedLooperComponent> (&lookAndFeel, settings, services);
        // The panel gets the processor's own looper and parameters, so a change made through
        // looper() or a parameter is what the panel shows, and a press on the panel shows up
        // there.
        panel->setup (&looper(), &processor.parameters);
        panel->setSize (625, 110);
    }
    zu::dsp::AdvancedLooper& looper() { return processor.effectChain.advancedLooper; }
    // Returns the value in the parameter's own units, such as -6 for a gain, not the 0..1 form.
    // The id must exist, since getRawParameterValue gives null for an unknown one.
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Runs the click handler at once, without a mouse event, then delivers the messages it posted,
    // so that the next press starts from a settled state.
    void press (juce::Button& button)
    {
        button.onClick();
        zu::test::pumpMessages();
    }

    // Records a short take into the active slot and stops it, leaving the slot idle with a loop.
    void recordTake (int samples = 4800)
    {
        press (panel->recordButton);
        feedSine (looper(), samples);
        press (panel->recordButton);
        // ASSERT_GT leaves this helper alone: the failure is recorded, but the calling test goes
        // on.
        ASSERT_GT (looper().getSlot (looper().activeSlot.load()).recordedLength.load(), 0);
    }

    // Holds at scale 1 only, where the indicators are 16 pixels wide at a pitch of 19. Slot 3
    // gives x = 59 + 3 * 19 + 8 = 124 and y = 16.
    juce::Point<int> indicatorCentre (int slot) const
    {
        const auto area = panel->getSlotIndicatorArea();
        return { area.getX() + slot * 19 + 8, area.getCentreY() };
    }

    juce::Colour pixel (const juce::Image& image, juce::Point<int> p) const { return image.getPixelAt (p.x, p.y); }
    // Anti-aliased curves blend with their background, so each channel may be off by up to 23;
    // alpha is not compared. The ring checks mean something only while the theme's track, mark and
    // fill colours lie further apart than that.
    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 24 && std::abs (a.getGreen() - b.getGreen()) < 24 && std::abs (a.getBlue() - b.getBlue()) < 24;
    }
};
} // namespace

// The second row is written out because it is not the first times 1.5. The left edge goes from 10
// to 14, not 15, and the indicator strip from 111 to 164: the pitch of 19 truncates to 28 and the
// size of 16 becomes 24, so six slots take 5 * 28 + 24.
TEST_F (AdvancedPanelFixture, LayoutFollowsTheScaledNumbers)
{
    const struct
    {
        float scale;
        int width, height;
        juce::Rectangle<int> clear, previous, indicators, next, link, saveOptions, send, time, slotKnob, mainKnob, meter, waveform;
        int separator;
    } rows[] {
        { 1.0f, 625, 110, { 10, 3, 22, 22 }, { 33, 3, 25, 22 }, { 59, 8, 111, 16 }, { 171, 3, 25, 22 }, { 197, 4, 20, 20 }, { 231, 35, 100, 22 }, { 333, 35, 35, 22 }, { 373, 35, 117, 22 }, { 495, 40, 60, 60 }, { 560, 40, 60, 60 }, { 550, 45, 3, 50 }, { 10, 61, 480, 45 }, 558 },
        { 1.5f, 937, 165, { 14, 4, 33, 33 }, { 48, 4, 37, 33 }, { 86, 11, 164, 24 }, { 251, 4, 37, 33 }, { 289, 5, 30, 30 }, { 344, 52, 150, 33 }, { 497, 52, 52, 33 }, { 556, 52, 180, 33 }, { 743, 60, 90, 90 }, { 840, 60, 90, 90 }, { 826, 67, 4, 75 }, { 14, 91, 722, 68 }, 837 },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        panel->setSize (row.width, row.height);
        // setSize lays out only when the size changes, and the first row has the size the fixture
        // already set. The explicit call makes each row use its own scale.
        panel->resized();
        EXPECT_EQ (panel->clearButton.getBounds(), row.clear) << row.scale;
        EXPECT_EQ (panel->prevSlotButton.getBounds(), row.previous) << row.scale;
        EXPECT_EQ (panel->getSlotIndicatorArea(), row.indicators) << row.scale;
        EXPECT_EQ (panel->nextSlotButton.getBounds(), row.next) << row.scale;
        EXPECT_EQ (panel->linkButton.getBounds(), row.link) << row.scale;
        EXPECT_EQ (panel->saveOptionsBox.getBounds(), row.saveOptions) << row.scale;
        EXPECT_EQ (panel->sendButton.getBounds(), row.send) << row.scale;
        EXPECT_EQ (panel->timeLabel.getBounds(), row.time) << row.scale;
        EXPECT_EQ (panel->slotGainKnob.getBounds(), row.slotKnob) << row.scale;
        EXPECT_EQ (panel->mainGainKnob.getBounds(), row.mainKnob) << row.scale;
        EXPECT_EQ (panel->slotMeter.getBounds(), row.meter) << row.scale;
        EXPECT_EQ (panel->waveformView.getBounds(), row.waveform) << row.scale;
        EXPECT_EQ (panel->getSeparatorX(), row.separator) << row.scale;
    }
}

// Slots 0 and 1 hold loops and slot 2 is the first empty one, so 0 to 2 can be selected and slot 3
// cannot.
TEST_F (AdvancedPanelFixture, SlotPressesSelectByPositionUpToTheFirstEmptySlot)
{
    recordTake();
    looper().selectSlot (1);
    recordTake();
    const auto area = panel->getSlotIndicatorArea();
    // getComponentAt finds nothing in an invisible component.
    panel->setVisible (true);
    // The frame lets presses through, so they reach the panel's own surface.
    EXPECT_EQ (panel->getComponentAt (indicatorCentre (3)), panel.get());
    const struct
    {
        int x, y;
        int expected;
    } rows[] {
        { area.getX() - 2, area.getCentreY(), 0 }, // the left margin belongs to slot 0
        { area.getX() + 19 + 3, area.getY() - 2, 1 }, // top margin
        { area.getX() + 3 * 19 + 3, area.getCentreY(), 1 }, // slot 4 lies above the first empty slot
        { area.getX() + 2 * 19 + 3, area.getBottom() + 1, 2 }, // the first empty slot
        { area.getX() - 3, area.getCentreY(), 2 }, // outside the margin: nothing
        { area.getX() + 19, area.getBottom() + 3, 2 },
    };
    // The rows depend on their order: a press that must do nothing is expected to leave the slot
    // chosen by the row before. The margin is two pixels on the left, so -2 selects slot 0 and -3
    // leaves slot 2 active.
    for (const auto& row : rows)
    {
        panel->mouseDown (lt::mouseAt (*panel, { row.x, row.y }));
        EXPECT_EQ (looper().activeSlot.load(), row.expected) << row.x << "," << row.y;
    }
}

TEST_F (AdvancedPanelFixture, SlotGainFollowsTheActiveSlot)
{
    recordTake();
    panel->timerCallback();
    // The synchronous notification writes the parameter before setValue returns, so it can be read
    // on the next line.
    panel->slotGainKnob.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("advLoopGain0"), -6.0f);

    looper().selectSlot (1);
    // selectSlot bypasses the panel, so the knob moves over to the new slot's parameter only at
    // this tick. Without it the next knob change would still belong to slot 0.
    panel->timerCallback();
    EXPECT_DOUBLE_EQ (panel->slotGainKnob.getValue(), (double) plain ("advLoopGain1"));
    panel->slotGainKnob.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("advLoopGain1"), -12.0f);
    EXPECT_FLOAT_EQ (plain ("advLoopGain0"), -6.0f);
}

TEST_F (AdvancedPanelFixture, RingsShowWhatEverySlotDoes)
{
    recordTake(); // slot 0: a loop, idle
    looper().selectSlot (1); // slot 1: active and empty
    panel->timerCallback();
    auto image = lt::paintToImage (*panel);
    const auto track = lookAndFeel.sliderTrackColour, mark = lookAndFeel.randomizableColour, fill = lookAndFeel.fillColour;
    // The two probes mirror each other within the 16-pixel indicator: 8 - 6 is pixel 2 from the
    // left and 8 + 5 is pixel 13, which is pixel 2 from the right.
    auto ringLeft = [&] (int slot)
    { return indicatorCentre (slot) + juce::Point<int> (-6, 0); };
    auto ringRight = [&] (int slot)
    { return indicatorCentre (slot) + juce::Point<int> (5, 0); };
    EXPECT_TRUE (near (pixel (image, ringLeft (0)), mark));
    EXPECT_TRUE (near (pixel (image, ringLeft (1)), track));
    EXPECT_TRUE (near (pixel (image, ringLeft (4)), track));
    // The filled centre marks the active slot, even an empty one; slot 0 has a loop but is not
    // active.
    EXPECT_TRUE (near (pixel (image, indicatorCentre (1)), fill));
    EXPECT_FALSE (near (pixel (image, indicatorCentre (0)), fill));

    // Slot 0 playing reversed half way: the arc runs anticlockwise from 12 o'clock over the left half.
    auto& slot = looper().getSlot (0);
    slot.state = zu::dsp::Looper::playingReversed;
    // The position stays at half the loop for both directions, so only the direction decides which
    // side of the ring is marked.
    slot.playPosition = slot.recordedLength.load() / 2.0;
    image = lt::paintToImage (*panel);
    EXPECT_TRUE (near (pixel (image, ringLeft (0)), mark));
    EXPECT_TRUE (near (pixel (image, ringRight (0)), track));
    slot.state = zu::dsp::Looper::playing;
    image = lt::paintToImage (*panel);
    EXPECT_TRUE (near (pixel (image, ringRight (0)), mark));
    EXPECT_TRUE (near (pixel (image, ringLeft (0)), track));
    slot.state = zu::dsp::Looper::idle;
}

// The 30 Hz tick repaints the loop view, the slot meter and the slot rings only when what they draw moved.
TEST_F (AdvancedPanelFixture, TicksRepaintOnlyWhenTheLoopViewTheMeterOrTheRingsChange)
{
    recordTake();
    auto& slot = looper().getSlot (0);
    // The rows run as one sequence on the same slots. "Idle with the new region" expects no
    // repaint because the row before has already shown the moved start. Slot 1's first take lies
    // outside the loop view of active slot 0, so there it is the rings that change.
    expectRepaintsOnlyOnChange ({
        { "idle", [] {}, false },
        { "the loop start moves", [&]
          { slot.loopStart = 0.25f; },
          true },
        { "idle with the new region", [] {}, false },
        { "the slot's level rises", [&]
          { looper().slotPeaks[0] = 0.5f; },
          true },
        { "playback starts", [&]
          { slot.state = zu::dsp::Looper::playing; },
          true },
        { "the position moves", [&]
          { slot.playPosition = slot.recordedLength.load() / 2.0; },
          true },
        { "another slot records its first take", [&]
          { looper().getSlot (1).recordedLength = 480; },
          true },
        { "playback stops", [&]
          { slot.state = zu::dsp::Looper::idle; },
          true },
    });
    // Slot 1 was given a length without any recording, so it is made empty again.
    looper().getSlot (1).recordedLength = 0;
}

TEST_F (AdvancedPanelFixture, SaveModesRouteToTheirDialogsAndReportTheirResults)
{
    // With nothing recorded, both choices must end in a notice before any dialog opens.
    panel->saveOptionsBox.chooseFromPopup (2);
    EXPECT_EQ (services.lastNotice(), "No Recordings / No slots contain recorded audio.");
    panel->saveOptionsBox.chooseFromPopup (1);
    EXPECT_EQ (services.lastNotice(), "No Recording / Active slot has no recorded audio.");
    EXPECT_TRUE (services.requests.empty());

    recordTake();
    // Picking the item that is already selected runs it again.
    for (int i = 0; i < 2; ++i)
    {
        // The second pass saves over the file of the first. The chooser was asked to warn about
        // that, so the panel adds no question of its own; the count of one further down confirms
        // it.
        panel->saveOptionsBox.chooseFromPopup (1);
        ASSERT_EQ (services.requests.size(), (size_t) i + 1);
        EXPECT_EQ (services.requests.back().title, "Save Current Slot");
        EXPECT_TRUE (services.requests.back().warnAboutOverwriting);
        services.choose (temporary.folder.getChildFile ("Slot.WAV"));
        EXPECT_EQ (services.lastNotice(), "Success / Slot 1 saved successfully.");
    }
    EXPECT_TRUE (temporary.folder.getChildFile ("Slot.WAV").existsAsFile());

    panel->saveOptionsBox.chooseFromPopup (2);
    EXPECT_EQ (services.requests.back().title, "Save All Slots - Choose Directory");
    EXPECT_TRUE (services.requests.back().choosingFolder);
    const auto folder = temporary.folder.getChildFile ("all");
    folder.createDirectory();
    services.choose (folder);
    EXPECT_EQ (services.lastNotice(), "Success / All slots saved successfully.");
    // For a folder choice the folder itself is remembered, not its parent.
    EXPECT_EQ (settings.getLastAudioDirectory(), folder.getFullPathName());

    panel->openLoadDialog();
    services.choose (temporary.folder.getChildFile ("Slot.WAV"));
    EXPECT_EQ (services.lastNotice(), "Success / Audio file loaded into slot 1.");
    panel->openLoadDialog();
    services.choose (temporary.folder.getChildFile ("missing.wav"));
    EXPECT_EQ (services.lastNotice(), "Load Failed / Could not load audio file.");

    const auto existing = temporary.folder.getChildFile ("mix.wav");
    existing.replaceWithText ("keep me");
    panel->saveOptionsBox.chooseFromPopup (3);
    EXPECT_EQ (services.requests.back().title, "Save All Mixed");
    // The chosen .flac name becomes mix.wav, which exists. The chooser could only warn about
    // mix.flac, so the panel has to ask before it replaces the other file.
    services.choose (temporary.folder.getChildFile ("mix.flac"));
    ASSERT_EQ (services.questions.size(), 1u);
    services.answer (true);
    EXPECT_EQ (services.lastNotice(), "Success / Mixed audio saved successfully.");
    EXPECT_NE (existing.loadFileAsString(), "keep me");
}

TEST_F (AdvancedPanelFixture, SendClearAndTransportFollowTheActiveSlot)
{
    recordTake();
    press (panel->sendButton);
    panel->timerCallback();
    EXPECT_EQ (panel->sendButton.findColour (juce::TextButton::buttonColourId), lookAndFeel.fillColour);
    press (panel->sendButton);
    panel->timerCallback();
    EXPECT_EQ (panel->sendButton.findColour (juce::TextButton::buttonColourId), lookAndFeel.buttonTrackColour);

    press (panel->playButton);
    panel->timerCallback();
    EXPECT_EQ (panel->playButton.findColour (juce::TextButton::buttonColourId), juce::Colours::green);
    EXPECT_EQ (panel->getLooperState(), zu::dsp::Looper::playing);

    looper().selectSlot (1);
    panel->timerCallback();
    // Slot 0 still plays, but the button shows the active slot, which is empty and idle.
    EXPECT_EQ (panel->playButton.findColour (juce::TextButton::buttonColourId), lookAndFeel.buttonTrackColour);
    EXPECT_FALSE (panel->waveformView.getDisplayState().hasContent);

    // Clear is pressed with the empty slot 1 active, yet slot 0 must lose its loop, stop playing
    // and become active: the button reaches beyond the active slot.
    press (panel->clearButton);
    EXPECT_EQ (looper().activeSlot.load(), 0);
    EXPECT_EQ (looper().getSlot (0).recordedLength.load(), 0);
    EXPECT_EQ (looper().getSlot (0).state.load(), zu::dsp::Looper::idle);
}
