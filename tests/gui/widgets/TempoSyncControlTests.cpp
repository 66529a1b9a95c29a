/*
 * Tests a control that shows two channel values either as plain times or rates or as note values,
 * running it mostly against the parameter store of a real processor. A bench owns the processor,
 * the control and a change counter; a test typically writes parameters, calls setup() to attach
 * the control, then clicks buttons or turns knobs and reads the store back. That order matters,
 * because values written before attaching count as saved state, while those written afterwards act
 * as host automation. Notifications are sent synchronously, so a result can be read on the next
 * line.
 */
#include <gtest/gtest.h>

#include "core/ParameterIds.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/TempoSyncControl.h"

namespace
{
namespace ids = zu::ids;

enum class Mode
{
    delay,
    lfo
};

// Counts what would mark a host project dirty.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The control on a real processor's parameter store, wired as the delay and tremolo panels do.
struct TempoBench
{
    // Leaves the control unattached, so a test can fill the store first or leave the store out
    // altogether.
    explicit TempoBench (Mode m, double tempo = 120.0)
        : mode (m), bpm (tempo), control (&lookAndFeel, m == Mode::delay ? 1 : 0)
    {
    }

    // counter is declared last and so destroyed first; unregistering it here keeps the processor
    // from holding a dangling listener. Removing a listener that was not added, as when setup() is
    // skipped, does nothing.
    ~TempoBench() { processor.removeListener (&counter); }

    // The IDs go in as left value, right value, left note, right note, sync, link. The tempo is
    // handed over as a callback that reads bpm through this, so the bench has to stay at one
    // address for as long as the control may ask.
    void setup()
    {
        processor.addListener (&counter);
        if (mode == Mode::delay)
            control.setup (&processor.parameters, { ids::delay::leftTime, ids::delay::rightTime, ids::delay::leftNoteValue, ids::delay::rightNoteValue, ids::delay::tempoSync, ids::delay::timeLinked }, [this]
                           { return bpm; });
        else
            control.setup (&processor.parameters, { ids::tremolo::leftRate, ids::tremolo::rightRate, ids::tremolo::leftNoteValue, ids::tremolo::rightNoteValue, ids::tremolo::tempoSync, ids::tremolo::rateLinked }, [this]
                           { return bpm; });
    }

    juce::String leftValueID() const { return mode == Mode::delay ? ids::delay::leftTime : ids::tremolo::leftRate; }
    juce::String rightValueID() const { return mode == Mode::delay ? ids::delay::rightTime : ids::tremolo::rightRate; }
    juce::String leftNoteID() const { return mode == Mode::delay ? ids::delay::leftNoteValue : ids::tremolo::leftNoteValue; }
    juce::String rightNoteID() const { return mode == Mode::delay ? ids::delay::rightNoteValue : ids::tremolo::rightNoteValue; }
    juce::String syncID() const { return mode == Mode::delay ? ids::delay::tempoSync : ids::tremolo::tempoSync; }
    juce::String linkID() const { return mode == Mode::delay ? ids::delay::timeLinked : ids::tremolo::rateLinked; }

    // Takes milliseconds, hertz, a note index or 0/1 and converts it to the 0..1 form that
    // setValueNotifyingHost expects. The ID must exist, since the returned pointer is not checked.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Reads the store and not the knob, so a match shows that the parameter itself holds the
    // value. Note indexes come back as floats, hence the int casts in the tests.
    float get (const juce::String& id) const
    {
        const auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // A click as the button delivers it: state first, then the listeners.
    static void click (juce::Button& button) { button.setToggleState (! button.getToggleState(), juce::sendNotificationSync); }

    Mode mode;
    double bpm;
    // Declaration order matters here: control is given a pointer to lookAndFeel and is attached to
    // the processor's parameters, so it comes after both and is destroyed before them.
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    zu::TempoSyncControl control;
    ParameterChangeCounter counter;
};

const char* describe (Mode m)
{
    return m == Mode::delay ? "delay" : "lfo";
}
} // namespace

TEST (TempoSyncControl, NearestNoteTakesTheLowerIndexOnATieAndSevenForNonFinite)
{
    struct Case
    {
        float x;
        int index;
    };
    // x is how many of the note fit in one beat: a 4/1 lasts 16 beats, giving 1 / 16 = 0.0625, and
    // 2/1 gives 0.125, so the tie lies at 0.09375. Finite values beyond either end take the end
    // index, while NaN and infinity take 7, the quarter note.
    const Case cases[] = {
        { 0.0f, 0 },
        { 0.0625f, 0 },
        { 0.09375f, 0 }, // halfway between 4/1 and 2/1
        { 0.1f, 1 },
        { 1.3333f, 8 },
        { 3.5f, 12 }, // halfway between 1/8T and 1/16
        { 7.0f, 14 }, // halfway between 1/16T and 1/32
        { 100.0f, 15 },
        { -5.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 7 },
        { std::numeric_limits<float>::infinity(), 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zu::TempoSyncControl::findNearestNoteIndex (c.x), c.index) << c.x;
}

TEST (TempoSyncControl, SwitchingSyncConvertsBetweenValuesAndNoteValuesAtTheTempo)
{
    enum class Switch
    {
        on, // start from a value, switch sync on
        off, // start synced on a note, switch sync off
    };
    struct Case
    {
        Mode mode;
        Switch direction;
        double bpm;
        float start; // value (ms or Hz) switching on, note index switching off
        int note; // expected note index (switching on)
        float value; // expected time or rate afterwards
        // Limits for setRateRange. The 20 Hz row ends at 16 Hz despite the default maximum of 10,
        // so they bind when sync goes off and not when it goes on.
        float minimumRate = 0.1f, maximumRate = 10.0f;
    };
    // Delay works on beat / time: 500 / 375 = 1.3333 picks index 8, whose factor 1.333 gives back
    // 500 / 1.333 = 375.09 ms. For 5000 ms the result 0.1 is closer to 0.125 than to 0.0625, hence
    // 2/1. Rates use rate * 60 / bpm: 2.5 Hz at 120 bpm is 1.25, again nearest to index 8, and
    // 1.333 * 2 = 2.67 Hz. Switching off goes from note to value and then clamps: index 0 at 30
    // bpm is 0.0625 * 0.5 = 0.03 Hz, raised to 0.1.
    const Case cases[] = {
        // Delay time, sync on: the nearest note at 500 ms per beat, and the snapped time written back.
        { Mode::delay, Switch::on, 120.0, 375.0f, 8, 375.09f }, // 1/8D is 1.333, not 4/3
        { Mode::delay, Switch::on, 120.0, 500.0f, 7, 500.0f },
        { Mode::delay, Switch::on, 120.0, 1000.0f, 4, 1000.0f },
        { Mode::delay, Switch::on, 120.0, 1500.0f, 3, 1501.50f },
        { Mode::delay, Switch::on, 120.0, 750.0f, 5, 749.625f },
        { Mode::delay, Switch::on, 120.0, 2000.0f, 2, 2000.0f },
        { Mode::delay, Switch::on, 120.0, 4000.0f, 1, 4000.0f },
        { Mode::delay, Switch::on, 120.0, 5000.0f, 1, 4000.0f }, // 4/1 would be 8000 ms
        { Mode::delay, Switch::on, 120.0, 250.0f, 10, 250.0f },
        { Mode::delay, Switch::on, 120.0, 166.67f, 12, 166.67f },
        { Mode::delay, Switch::on, 120.0, 125.0f, 13, 125.0f },
        { Mode::delay, Switch::on, 120.0, 83.33f, 14, 83.33f },
        { Mode::delay, Switch::on, 120.0, 62.5f, 15, 62.5f },
        { Mode::delay, Switch::on, 120.0, 1.0f, 15, 62.5f },
        { Mode::delay, Switch::on, 60.0, 375.0f, 11, 374.95f },
        { Mode::delay, Switch::on, 140.0, 500.0f, 6, 571.43f },
        { Mode::delay, Switch::on, 30.0, 5000.0f, 3, 5000.0f }, // 6006 ms clamped
        // Delay time, sync off: the note's time, limited to 1..5000 ms.
        { Mode::delay, Switch::off, 120.0, 0, 0, 5000.0f }, // "4/1": 8000 ms clamped
        { Mode::delay, Switch::off, 120.0, 1, 0, 4000.0f },
        { Mode::delay, Switch::off, 120.0, 7, 0, 500.0f },
        { Mode::delay, Switch::off, 120.0, 8, 0, 375.09f },
        { Mode::delay, Switch::off, 120.0, 15, 0, 62.5f }, // "1/32"
        { Mode::delay, Switch::off, 60.0, 15, 0, 125.0f },
        { Mode::delay, Switch::off, 240.0, 15, 0, 31.25f },
        { Mode::delay, Switch::off, 240.0, 0, 0, 4000.0f },
        // LFO rate, sync on: the note written as a rate when the note knob moves.
        { Mode::lfo, Switch::on, 120.0, 2.5f, 8, 2.67f }, // 1/8D
        { Mode::lfo, Switch::on, 120.0, 2.1f, 7, 2.1f }, // the knob's own note: the rate stays
        { Mode::lfo, Switch::on, 120.0, 0.1f, 0, 0.125f },
        { Mode::lfo, Switch::on, 120.0, 1.0f, 4, 1.0f },
        { Mode::lfo, Switch::on, 120.0, 5.0f, 11, 5.33f },
        { Mode::lfo, Switch::on, 120.0, 7.0f, 12, 6.0f }, // 3.5 cycles: the lower index
        { Mode::lfo, Switch::on, 120.0, 20.0f, 15, 16.0f },
        { Mode::lfo, Switch::on, 60.0, 2.5f, 11, 2.67f },
        { Mode::lfo, Switch::on, 60.0, 8.0f, 15, 8.0f },
        // LFO rate, sync off: the note's rate, limited to the rate range.
        { Mode::lfo, Switch::off, 120.0, 15, 0, 10.0f }, // "1/32": 16 Hz clamped
        { Mode::lfo, Switch::off, 120.0, 0, 0, 0.125f }, // "4/1"
        { Mode::lfo, Switch::off, 120.0, 7, 0, 2.0f },
        { Mode::lfo, Switch::off, 60.0, 15, 0, 8.0f },
        { Mode::lfo, Switch::off, 30.0, 0, 0, 0.1f }, // 0.03 Hz clamped
        { Mode::lfo, Switch::off, 120.0, 15, 0, 16.0f, 0.01f, 66.0f }, // the phaser's limits
        { Mode::lfo, Switch::off, 120.0, 10, 0, 3.0f, 0.1f, 3.0f },
    };

    for (const auto& c : cases)
    {
        TempoBench bench (c.mode, c.bpm);
        const auto where = testing::Message() << describe (c.mode) << (c.direction == Switch::on ? " on " : " off ") << c.bpm << " bpm, " << c.start;
        // Unlinked, so that each side has to convert its own value and a copy from the other side
        // cannot hide a mistake.
        bench.set (bench.linkID(), 0.0f);
        if (c.direction == Switch::on)
        {
            bench.set (bench.leftValueID(), c.start);
            bench.set (bench.rightValueID(), c.start);
        }
        else
        {
            bench.set (bench.leftNoteID(), c.start);
            bench.set (bench.rightNoteID(), c.start);
            bench.set (bench.syncID(), 1.0f);
        }
        bench.setup();
        // Has to come before the click, because the click performs the conversion that uses these
        // limits.
        bench.control.setRateRange (c.minimumRate, c.maximumRate);

        TempoBench::click (bench.control.getSyncButton());

        EXPECT_EQ (bench.control.isSynced(), c.direction == Switch::on) << where;
        EXPECT_EQ (bench.get (bench.syncID()) > 0.5f, c.direction == Switch::on) << where;
        if (c.direction == Switch::on)
        {
            EXPECT_EQ ((int) bench.get (bench.leftNoteID()), c.note) << where;
            EXPECT_EQ ((int) bench.get (bench.rightNoteID()), c.note) << where;
        }
        // Many expected values are rounded to two decimals, which can be off by up to 0.005; the
        // tolerance is just wider than that.
        EXPECT_NEAR (bench.get (bench.leftValueID()), c.value, 0.006f) << where;
        EXPECT_NEAR (bench.get (bench.rightValueID()), c.value, 0.006f) << where;
    }
}

TEST (TempoSyncControl, OpeningAPanelThatIsAlreadySyncedConvertsNothing)
{
    struct Case
    {
        Mode mode;
        int note;
        float value;
    };
    // "4/1" at 5000 ms would snap to "2/1" if the sync-on steps ran again.
    const Case cases[] = {
        { Mode::delay, 0, 5000.0f },
        { Mode::delay, 15, 62.5f },
        { Mode::delay, 8, 375.0f },
        { Mode::lfo, 0, 5.0f },
        { Mode::lfo, 15, 16.0f },
    };
    for (const auto& c : cases)
    {
        for (int opening = 0; opening < 2; ++opening)
        {
            TempoBench bench (c.mode);
            bench.set (bench.leftNoteID(), (float) c.note);
            bench.set (bench.rightNoteID(), (float) c.note);
            // The stored value need not match the note: 4/1 at 120 bpm is 0.125 Hz, yet a saved 5
            // Hz has to survive, and 375 ms must not become 375.09.
            bench.set (bench.leftValueID(), c.value);
            bench.set (bench.rightValueID(), c.value);
            bench.set (bench.syncID(), 1.0f);

            bench.setup();
            if (opening == 1) // a panel rebuilt on the same store
                bench.setup();

            EXPECT_TRUE (bench.control.isSynced()) << describe (c.mode) << c.note;
            EXPECT_EQ ((int) bench.get (bench.leftNoteID()), c.note) << describe (c.mode);
            EXPECT_EQ ((int) bench.get (bench.rightNoteID()), c.note) << describe (c.mode);
            EXPECT_FLOAT_EQ (bench.get (bench.leftValueID()), c.value) << describe (c.mode);
            EXPECT_FLOAT_EQ (bench.get (bench.rightValueID()), c.value) << describe (c.mode);
            EXPECT_EQ (bench.counter.changes, 0) << describe (c.mode);
            EXPECT_TRUE (bench.control.getLeftNoteKnob().isVisible());
            EXPECT_FALSE (bench.control.getLeftValueKnob().isVisible());
        }
    }
}

TEST (TempoSyncControl, LinkedKnobsFollowEachOtherInTheVisibleView)
{
    TempoBench bench (Mode::lfo);
    bench.setup();
    auto& control = bench.control;
    ASSERT_TRUE (control.isLinked()) << "the tremolo's rates start linked";

    // sendNotificationSync runs the knob's listeners before setValue returns, so the right rate
    // can be read on the next line. The left side follows the right knob in the same way.
    control.getLeftValueKnob().setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (bench.get (ids::tremolo::rightRate), 3.0f);
    control.getRightValueKnob().setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (bench.get (ids::tremolo::leftRate), 4.0f);

    // Synced, the note knobs follow each other and each writes its own rate.
    TempoBench::click (control.getSyncButton());
    // Index 13 is four notes per beat; at 120 bpm there are two beats per second, so both rates
    // become 4 * 2 = 8 Hz.
    control.getLeftNoteKnob().setValue (13.0, juce::sendNotificationSync);
    EXPECT_EQ ((int) bench.get (ids::tremolo::rightNoteValue), 13);
    EXPECT_FLOAT_EQ (bench.get (ids::tremolo::leftRate), 8.0f);
    EXPECT_FLOAT_EQ (bench.get (ids::tremolo::rightRate), 8.0f);

    // Unlinked, each side moves alone.
    TempoBench::click (control.getLinkButton());
    EXPECT_FALSE (control.isLinked());
    EXPECT_FALSE (bench.get (ids::tremolo::rateLinked) > 0.5f);
    // Index 10 is two notes per beat, so the left rate drops to 2 * 2 = 4 Hz while the right keeps
    // index 13 and 8 Hz.
    control.getLeftNoteKnob().setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ ((int) bench.get (ids::tremolo::rightNoteValue), 13);
    EXPECT_FLOAT_EQ (bench.get (ids::tremolo::leftRate), 4.0f);
    EXPECT_FLOAT_EQ (bench.get (ids::tremolo::rightRate), 8.0f);
}

TEST (TempoSyncControl, SwitchingLinkOnCopiesLeftToRightOnce)
{
    // Which pair is copied depends on the visible view: the notes when synced, the times when not.
    for (const auto synced : { false, true })
    {
        TempoBench bench (Mode::delay);
        bench.set (ids::delay::timeLinked, 0.0f);
        bench.set (ids::delay::tempoSync, synced ? 1.0f : 0.0f);
        bench.set (ids::delay::leftTime, 300.0f);
        bench.set (ids::delay::rightTime, 700.0f);
        // Left note 4 is half a note per beat, which lasts 500 / 0.5 = 1000 ms at the bench's
        // default 120 bpm. When synced, the right knob moves from 10 to 4 and that move writes its
        // time. The left note does not move, so its stored 300 ms stays although it does not match
        // the note.
        bench.set (ids::delay::leftNoteValue, 4.0f);
        bench.set (ids::delay::rightNoteValue, 10.0f);
        bench.setup();
        ASSERT_FALSE (bench.control.isLinked());

        TempoBench::click (bench.control.getLinkButton());

        EXPECT_TRUE (bench.control.isLinked());
        if (synced)
        {
            EXPECT_EQ ((int) bench.get (ids::delay::rightNoteValue), 4);
            EXPECT_FLOAT_EQ (bench.get (ids::delay::rightTime), 1000.0f);
            EXPECT_FLOAT_EQ (bench.get (ids::delay::leftTime), 300.0f) << "the left side is not rewritten";
        }
        else
        {
            EXPECT_FLOAT_EQ (bench.get (ids::delay::rightTime), 300.0f);
            EXPECT_EQ ((int) bench.get (ids::delay::rightNoteValue), 10);
        }

        // Switching it off again copies nothing.
        bench.set (ids::delay::rightTime, 900.0f);
        TempoBench::click (bench.control.getLinkButton());
        EXPECT_FLOAT_EQ (bench.get (ids::delay::rightTime), 900.0f);
    }
}

TEST (TempoSyncControl, TheParametersDriveSyncAndLinkThroughTheButtons)
{
    TempoBench bench (Mode::delay);
    bench.set (ids::delay::leftTime, 375.0f);
    bench.set (ids::delay::rightTime, 375.0f);
    bench.setup();
    auto& control = bench.control;
    EXPECT_FALSE (control.getLeftNoteKnob().isVisible());
    EXPECT_TRUE (control.getRightValueKnob().isVisible());

    // Host automation of the sync switch is a sync change like a click.
    bench.set (ids::delay::tempoSync, 1.0f);
    // There is no wait after the write: the change has to reach the button, and the conversion has
    // to run, before set() returns.
    EXPECT_TRUE (control.isSynced());
    EXPECT_TRUE (control.getSyncButton().getToggleState());
    EXPECT_TRUE (control.getRightNoteKnob().isVisible());
    EXPECT_FALSE (control.getRightValueKnob().isVisible());
    EXPECT_EQ ((int) bench.get (ids::delay::leftNoteValue), 8);
    EXPECT_EQ (control.getLeftNoteKnob().getTextFromValue (control.getLeftNoteKnob().getValue()), "1/8D");

    bench.set (ids::delay::timeLinked, 0.0f);
    EXPECT_FALSE (control.isLinked());
    EXPECT_FALSE (control.getLinkButton().getToggleState());
}

TEST (TempoSyncControl, WithoutStoreOrUsableTempoSyncOnlySwitchesTheView)
{
    struct Case
    {
        const char* what;
        bool attach;
        double bpm;
    };
    // A tempo that is zero or not finite gives no usable beat length, so the conversion has to be
    // skipped in both directions. In the first row the tempo is fine but setup() is not called, so
    // nothing connects the knobs to the store.
    const Case cases[] = {
        { "no store", false, 120.0 },
        { "tempo zero", true, 0.0 },
        { "tempo NaN", true, std::numeric_limits<double>::quiet_NaN() },
        { "tempo infinite", true, std::numeric_limits<double>::infinity() },
    };
    for (const auto& c : cases)
    {
        TempoBench bench (Mode::delay, c.bpm);
        bench.set (ids::delay::leftTime, 375.0f);
        if (c.attach)
            bench.setup();

        TempoBench::click (bench.control.getSyncButton());
        EXPECT_TRUE (bench.control.getLeftNoteKnob().isVisible()) << c.what;
        EXPECT_FALSE (bench.control.getLeftValueKnob().isVisible()) << c.what;
        // With a store and a usable 120 bpm, moving this knob would write 62.5 ms; here the left
        // time has to stay at 375.
        bench.control.getLeftNoteKnob().setValue (15.0, juce::sendNotificationSync);
        TempoBench::click (bench.control.getSyncButton());
        EXPECT_TRUE (bench.control.getLeftValueKnob().isVisible()) << c.what;

        EXPECT_FLOAT_EQ (bench.get (ids::delay::leftTime), 375.0f) << c.what;
        // The right time was not set by the test, so it is checked just for being finite: a result
        // computed from tempo zero or NaN must not reach the store.
        EXPECT_TRUE (std::isfinite (bench.get (ids::delay::rightTime))) << c.what;
    }
}

TEST (TempoSyncControl, UnknownParameterIdsAreSkipped)
{
    TempoBench bench (Mode::lfo);
    // None of these IDs has a parameter, so there is nothing to attach to. The calls below must
    // work on the control's own state without touching a missing parameter.
    bench.control.setup (&bench.processor.parameters, { "nopeLeftRate", "nopeRightRate", "nopeLeftNoteValue", "nopeRightNoteValue", "nopeSync", "nopeLink" }, []
                         { return 120.0; });
    EXPECT_FALSE (bench.control.isSynced());
    EXPECT_FALSE (bench.control.isLinked());

    TempoBench::click (bench.control.getSyncButton());
    bench.control.getLeftNoteKnob().setValue (3.0, juce::sendNotificationSync);
    bench.control.resetToDefaults();
    EXPECT_TRUE (bench.control.isSynced());
    EXPECT_EQ (bench.control.getLeftNoteKnob().getTextFromValue (3.0), "1/2D");
}

TEST (TempoSyncControl, ConstructionGivesEachModeItsNamesAndStartingLink)
{
    zuCustomLookAndFeel lookAndFeel;
    zu::TempoSyncControl delay (&lookAndFeel, 1);
    zu::TempoSyncControl lfo (&lookAndFeel, 0);

    EXPECT_TRUE (delay.isLinked());
    EXPECT_TRUE (delay.getLinkButton().getToggleState());
    // On its own the lfo control starts unlinked. Once attached it takes the state of the link
    // parameter, which is why the tremolo bench opens linked.
    EXPECT_FALSE (lfo.isLinked());
    EXPECT_FALSE (delay.isSynced());
    EXPECT_EQ (delay.getLeftValueKnob().getName(), "L Time");
    EXPECT_EQ (delay.getRightValueKnob().getTooltip(), "Right channel delay time");
    EXPECT_EQ (delay.getLeftValueKnob().getTextValueSuffix(), " ms");
    EXPECT_EQ (lfo.getRightValueKnob().getName(), "R Rate");
    EXPECT_EQ (lfo.getLeftValueKnob().getTooltip(), "Left channel LFO rate");
    EXPECT_EQ (lfo.getLeftValueKnob().getTextValueSuffix(), " Hz");
    EXPECT_EQ (lfo.getLeftNoteKnob().getTooltip(), "Left channel note value - syncs to DAW tempo");
    EXPECT_EQ (delay.getLinkButton().getTooltip(), "Link/unlink left and right delay times");
    EXPECT_EQ (lfo.getLinkButton().getTooltip(), "Link/unlink left and right rates");
    EXPECT_EQ (lfo.getSyncButton().getTooltip(), "Enable tempo sync - LFO rate syncs to DAW tempo");
    EXPECT_TRUE (delay.getSyncButton().hasIcon());
    EXPECT_TRUE (delay.getLinkButton().hasIcon());
    EXPECT_EQ (delay.getSyncButton().onColour, lookAndFeel.fillColour);

    // Note knobs: 0..15 in whole steps, named by note, clamped at both ends.
    auto& note = delay.getLeftNoteKnob();
    EXPECT_FALSE (note.isVisible());
    EXPECT_EQ (note.getMaximum(), 15.0);
    EXPECT_EQ (note.getTextFromValue (0.0), "4/1");
    // Fractions are cut off, not rounded: 7.9 names index 7, where rounding would give 8 and 1/8D.
    EXPECT_EQ (note.getTextFromValue (7.9), "1/4");
    EXPECT_EQ (note.getTextFromValue (15.0), "1/32");
    EXPECT_EQ (note.getTextFromValue (40.0), "1/32");
    EXPECT_EQ (note.getTextFromValue (-3.0), "4/1");
}

TEST (TempoSyncControl, ResetSetsOnlyTheValueKnobsToTheirDefaults)
{
    TempoBench bench (Mode::delay);
    bench.set (ids::delay::timeLinked, 0.0f);
    // Different starting times on unlinked sides mean that both have to be reset on their own; one
    // side cannot be carried along by the other.
    bench.set (ids::delay::leftTime, 100.0f);
    bench.set (ids::delay::rightTime, 200.0f);
    bench.set (ids::delay::leftNoteValue, 3.0f);
    bench.setup();

    bench.control.resetToDefaults();

    EXPECT_FLOAT_EQ (bench.get (ids::delay::leftTime), 500.0f);
    EXPECT_FLOAT_EQ (bench.get (ids::delay::rightTime), 500.0f);
    EXPECT_EQ ((int) bench.get (ids::delay::leftNoteValue), 3);
    EXPECT_FALSE (bench.control.isLinked());
}

TEST (TempoSyncControl, LayoutAtScalesOneAndOneAndAHalf)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> preferred, left, right, link, sync;
    };
    // At scale 1 two 60-pixel knobs and a gap of 10 make 130. The 20-pixel buttons are centred on
    // the gap and overlap the knobs: 60 + (10 - 20) / 2 = 55, and sync sits 2 pixels below link,
    // at 22. At 1.5 the same sum is 90 + (15 - 30) / 2 = 90 - 7 = 83; rounding down instead would
    // give 82.
    const Case cases[] = {
        { 1.0f, { 0, 0, 130, 60 }, { 0, 0, 60, 60 }, { 70, 0, 60, 60 }, { 55, 0, 20, 20 }, { 55, 22, 20, 20 } },
        // (15 - 30) / 2 is -7 in integer division.
        { 1.5f, { 0, 0, 195, 90 }, { 0, 0, 90, 90 }, { 105, 0, 90, 90 }, { 83, 0, 30, 30 }, { 83, 33, 30, 30 } },
    };
    for (const auto& c : cases)
    {
        zuCustomLookAndFeel lookAndFeel;
        // Set before the control is built and the bounds are asked for, as both are given this
        // look-and-feel.
        lookAndFeel.uiScale = c.scale;
        zu::TempoSyncControl control (&lookAndFeel, 1);
        const auto preferred = zu::TempoSyncControl::getPreferredBounds (&lookAndFeel);
        EXPECT_EQ (preferred, c.preferred) << c.scale;

        control.setBounds (preferred);
        // The value and note knobs of a channel share one rectangle, since sync decides which of
        // them is visible.
        EXPECT_EQ (control.getLeftValueKnob().getBounds(), c.left) << c.scale;
        EXPECT_EQ (control.getLeftNoteKnob().getBounds(), c.left) << c.scale;
        EXPECT_EQ (control.getRightValueKnob().getBounds(), c.right) << c.scale;
        EXPECT_EQ (control.getRightNoteKnob().getBounds(), c.right) << c.scale;
        EXPECT_EQ (control.getLinkButton().getBounds(), c.link) << c.scale;
        EXPECT_EQ (control.getSyncButton().getBounds(), c.sync) << c.scale;
    }
}
