/*
 * Drives the real editor's controls through their mouse handlers and click calls, and checks that
 * each user action becomes exactly one undo step. A snapshot of the parameters, both graphic EQs'
 * bands and the waveshaper curve is taken before and after an action and compared after undo and
 * redo. Edits can wait behind audio fades, so settle has to run between an action and a snapshot;
 * it processes blocks itself unless an audio thread does. The fixture builds the whole editor and
 * then empties the history, so each test starts with no step to undo.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/tone/ParametricEQComponent.h"
#include "gui/panels/tone/WaveshaperCurveEditor.h"
#include "gui/shell/BottomSection.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
// Every parameter and the state beside them that an undo step must bring back.
struct EditorSnapshot
{
    // Normalised values in the order of getParameters(), so a position here is also the
    // parameter's index in the processor.
    std::vector<float> values;
    juce::String eq1, eq2, curve;
};

// Reads the state as it is at this moment. An edit still held by a fade would be missing, so
// callers settle first.
EditorSnapshot takeSnapshot (ZuEffectAudioProcessor& p)
{
    EditorSnapshot s;
    for (auto* parameter : p.getParameters())
        s.values.push_back (parameter->getValue());
    s.eq1 = p.effectChain.graphicEq1.getSeedsString();
    s.eq2 = p.effectChain.graphicEq2.getSeedsString();
    s.curve = p.effectChain.amplifier.waveshaperCurve.saveToString();
    return s;
}

// Parameter indices that differ between two snapshots.
std::vector<int> changedParameters (const EditorSnapshot& a, const EditorSnapshot& b)
{
    // Walks the first list and indexes the second with it, so both snapshots must come from the
    // same processor. The small tolerance absorbs rounding when a value is restored.
    std::vector<int> changed;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (std::abs (a.values[i] - b.values[i]) > 1.0e-6f)
            changed.push_back ((int) i);
    return changed;
}

void expectSame (ZuEffectAudioProcessor& p, const EditorSnapshot& expected, const char* when)
{
    // Reports each differing parameter by name instead of stopping at the first. The three strings
    // are compared inside EXPECT_TRUE, which keeps their full text out of the failure message.
    const auto now = takeSnapshot (p);
    for (auto index : changedParameters (now, expected))
        ADD_FAILURE() << when << ": " << p.getParameters()[index]->getName (64) << " is " << now.values[(size_t) index] << ", not " << expected.values[(size_t) index];
    EXPECT_TRUE (now.eq1 == expected.eq1) << when << ": graphic EQ 1 bands";
    EXPECT_TRUE (now.eq2 == expected.eq2) << when << ": graphic EQ 2 bands";
    EXPECT_TRUE (now.curve == expected.curve) << when << ": waveshaper curve";
}

// What the host sees of the editor's gestures, per parameter index.
struct GestureWatch final : juce::AudioProcessorListener
{
    // Listens from construction to destruction, so the processor must outlive the watch, and only
    // gestures made in that span are counted.
    explicit GestureWatch (juce::AudioProcessor& p)
        : processor (p) { processor.addListener (this); }
    ~GestureWatch() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // An index seen for the first time starts at 0 in the map, which is also what a later lookup
    // gives for a parameter that had no gesture.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends;
};

// Both positions are relative to the component. `down` is where the press began, from which
// handlers measure the drag distance, and `clicks` is 2 for a double click.
juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> at, juce::Point<float> down, int clicks = 1)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), clicks, false };
}

// A press, a drag by `by` in a few steps and a release, through the component's own handlers.
void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> by)
{
    c.mouseDown (mouseOn (c, from, from));
    // The press position stays the same while the pointer moves in quarters: for a drag by -40 the
    // offsets are -10, -20, -30 and -40. The release then comes at the last of these spots.
    for (int step = 1; step <= 4; ++step)
        c.mouseDrag (mouseOn (c, from + by * ((float) step / 4.0f), from));
    c.mouseUp (mouseOn (c, from + by, from));
}

template <typename Control, typename Predicate>
Control* findControl (juce::Component& root, Predicate&& matches)
{
    // Tries the root itself and then its children, depth first. The cast comes before the
    // predicate, so the predicate only ever sees a control of the wanted type.
    if (auto* control = dynamic_cast<Control*> (&root); control != nullptr && matches (*control))
        return control;
    // The predicate is passed on as an lvalue, not forwarded, because the same one is used again
    // for each child.
    for (auto* child : root.getChildren())
        if (auto* found = findControl<Control> (*child, matches))
            return found;
    return nullptr;
}

struct UserEditFixture : ::testing::Test
{
    zu::test::ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    // Declared after the driver that owns the processor, because the editor refers to the
    // processor and must go first.
    std::unique_ptr<ZuEffectAudioProcessorEditor> editor;

    UserEditFixture()
    {
        processor.uiScale = 1.0f;
        driver.set ("eq1Mode", 1.0f);
        editor = std::make_unique<ZuEffectAudioProcessorEditor> (processor);
        editor->globalReset(); // builds every tab and bottom section
        // The reset is an edit in its own right. It has to be finished and recorded before the
        // history is cleared, or it would turn up later as an extra step.
        settle();
        processor.undoManager.clearUndoHistory();
    }

    ~UserEditFixture() override
    {
        // The audio thread must be joined before anything it uses goes away; destroying a
        // std::thread that is still joinable would also end the program.
        stopAudio();
        editor.reset();
        // Delivers messages still queued from the editor's teardown while the processor is alive.
        zu::test::pumpMessages();
    }

    // Blocks on a thread of their own, at about the pace of a device, while this thread pumps.
    void startAudio()
    {
        // Set before the thread starts, or the loop could read false and leave at once.
        audioRunning = true;
        audio = std::thread ([this]
                             {
                                 juce::AudioBuffer<float> buffer (2, 512);
                                 juce::MidiBuffer midi;
                                 while (audioRunning)
                                 {
                                     // processBlock writes its output into the same buffer, so it
                                     // is cleared each time to keep the input silent.
                                     buffer.clear();
                                     processor.processBlock (buffer, midi);
                                     std::this_thread::sleep_for (std::chrono::milliseconds (5));
                                 } });
    }

    void stopAudio()
    {
        // The flag ends the loop after the current block, and join waits for that block. If no
        // thread was started, joinable is false and the call does nothing.
        audioRunning = false;
        if (audio.joinable())
            audio.join();
    }

    // Until every fade is idle and the edit it held is recorded.
    void settle()
    {
        auto& chain = processor.effectChain;
        // Alternates audio blocks with message handling, since a fade needs the first to advance
        // and the work waiting on it needs the second. It gives up after 400 rounds, with a pause
        // of 2 ms after each.
        for (int i = 0; i < 400; ++i)
        {
            // Without an audio thread this one has to process the blocks. With one running it must
            // not, or two threads would be in processBlock together.
            if (! audioRunning)
                driver.process (512, [] (int, int64_t)
                                { return 0.0f; });
            zu::test::pumpMessages();
            const auto idle = processor.chainEntryFade.isIdle() && chain.amplifier.transitionFade.isIdle() && chain.cabinet.transitionFade.isIdle();
            // Idle fades alone are not enough: while the recorder still has an edit open, the step
            // is not yet in the history and an undo would miss it.
            if (idle && ! processor.getUndoRecorder().isEditOpen())
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // Marks the test as failed but does not stop it, so the checks that follow still report
        // what state was reached.
        ADD_FAILURE() << "the fades never finished";
    }

    template <typename Control, typename Predicate>
    Control& control (Predicate&& matches)
    {
        // The tabs not shown are built but not the editor's children.
        for (auto* root : std::initializer_list<juce::Component*> { editor->preTab.get(), editor->toneTab.get(), editor->postTab.get(), editor->bottomSection.get(), editor.get() })
            if (auto* found = root != nullptr ? findControl<Control> (*root, matches) : nullptr)
                return *found;
        // A reference cannot stand for "not found", so the search throws, which GoogleTest reports
        // as a failure of the test.
        throw std::runtime_error ("control not found");
    }

    // Runs a user action on an empty history; then one undo brings back the state before it and
    // one redo the state after it.
    void expectOneStep (const std::function<void()>& action, const char* name, bool expectGestures = true)
    {
        // Relies on an empty history, which the constructor provides for the first action and the
        // clear at the end for each one after it.
        const auto before = takeSnapshot (processor);
        GestureWatch watch (processor);
        action();
        settle();
        const auto after = takeSnapshot (processor);
        const auto changed = changedParameters (before, after);
        // Guards against a hollow pass: if the action did nothing, the comparisons after undo and
        // redo would hold anyway. A failing ASSERT leaves only this helper, so the calling test
        // goes on with its next action.
        ASSERT_TRUE (! changed.empty() || after.curve != before.curve || after.eq1 != before.eq1) << name << " changed nothing";
        if (expectGestures)
            for (auto index : changed)
            {
                // Several gestures on one parameter are accepted as long as each that began also
                // ended. This is checked before the undo, so gestures made by undo or redo do not
                // count.
                EXPECT_GT (watch.begins[index], 0) << name << ": no gesture began on " << processor.getParameters()[index]->getName (64);
                EXPECT_EQ (watch.begins[index], watch.ends[index]) << name << ": " << processor.getParameters()[index]->getName (64);
            }

        ASSERT_TRUE (processor.undoManager.undo()) << name;
        settle();
        expectSame (processor, before, name);
        // If the action had recorded two steps, one would still be here after the single undo.
        EXPECT_FALSE (processor.undoManager.canUndo()) << name << ": one step took it all back";
        ASSERT_TRUE (processor.undoManager.redo()) << name;
        settle();
        expectSame (processor, after, name);
        // The redo has left the action's result in place, so the next action starts from that
        // state but with an empty history.
        processor.undoManager.clearUndoHistory();
    }

    std::thread audio;
    // Written by the test's thread and read by the audio thread at the same time, hence atomic.
    std::atomic<bool> audioRunning { false };
};
} // namespace

// Every kind of control the editor has, driven as the user drives it: one undo step each, the
// host told of a gesture around every value.
TEST_F (UserEditFixture, EveryControlKindIsOneUndoStepInsideGestures)
{
    auto& knob = control<zuRandomizableSlider> ([] (auto& s)
                                                { return s.parameterID == "compThreshold"; });
    auto& range = control<zu::gui::TwoValueRotarySlider> ([] (auto& r)
                                                          { return r.getLowParameterID() == "ampLowMidSplit"; });
    auto& button = control<zuRandomizableButton> ([] (auto& b)
                                                  { return b.parameterID == "compEnabled"; });
    auto& combo = control<zuRandomizableComboBox> ([] (auto& c)
                                                   { return c.parameterID == "cabHPCascade"; });
    auto& peq = control<zu::gui::ParametricEQComponent> ([] (auto&)
                                                         { return true; });
    auto& curve = control<zu::gui::WaveshaperCurveEditor> ([] (auto&)
                                                           { return true; });
    auto& swap = editor->bottomSection->getSwapButton();

    const auto centre = [] (juce::Component& c)
    { return c.getLocalBounds().getCentre().toFloat(); };
    // The cases run in this order on one editor, each from the state the one before left, so the
    // node drag finds the added node in place. triggerClick only posts a message, so those clicks
    // take effect when settle pumps. The combo moves to its next item, wrapping at the end, and
    // notifies synchronously so the edit is made before the action returns.
    const struct
    {
        const char* name;
        std::function<void()> action;
    } cases[] = {
        { "knob drag", [&]
          { drag (knob, centre (knob), { 0.0f, -40.0f }); } },
        { "two-value drag", [&]
          { drag (range, centre (range), { 0.0f, 30.0f }); } },
        { "toggle", [&]
          { button.triggerClick(); } },
        { "combo", [&]
          { combo.setSelectedItemIndex ((combo.getSelectedItemIndex() + 1) % combo.getNumItems(), juce::sendNotificationSync); } },
        { "swap button", [&]
          { swap.triggerClick(); } },
        { "EQ node added", [&]
          { const auto area = peq.getGraphArea().toFloat(); peq.mouseDoubleClick (mouseOn (peq, area.getCentre(), area.getCentre(), 2)); } },
        { "EQ node drag", [&]
          { drag (peq, peq.getNodePosition (0), { 40.0f, -20.0f }); } },
    };
    for (const auto& c : cases)
        expectOneStep (c.action, c.name);

    // The stroke goes a quarter of the plot to the right and a third up. The curve is state beside
    // the parameters, so its change shows in the snapshot's string, and no gesture is demanded.
    expectOneStep ([&]
                   { const auto plot = curve.getPlotArea().toFloat(); drag (curve, plot.getCentre(), { plot.getWidth() / 4.0f, -plot.getHeight() / 3.0f }); },
                   "curve stroke",
                   false);
}

// An edit that records nothing of its own does not leave the last step to be undone in its place.
TEST_F (UserEditFixture, AnUndoAfterATwoValueDragTakesBackThatDragNotTheKnobBeforeIt)
{
    auto& knob = control<zuRandomizableSlider> ([] (auto& s)
                                                { return s.parameterID == "compThreshold"; });
    auto& range = control<zu::gui::TwoValueRotarySlider> ([] (auto& r)
                                                          { return r.getLowParameterID() == "ampLowMidSplit"; });
    drag (knob, knob.getLocalBounds().getCentre().toFloat(), { 0.0f, -40.0f });
    // Finishes the knob's edit before the second drag begins, so that the two are separate steps.
    settle();
    const auto afterKnob = takeSnapshot (processor);
    drag (range, range.getLocalBounds().getCentre().toFloat(), { 0.0f, 30.0f });
    settle();
    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    // Had the second drag recorded nothing, the undo would have taken back the knob instead, and
    // compThreshold would show up here as different.
    expectSame (processor, afterKnob, "after one undo");
}

// The header's randomise and reset run behind the processor's fade while blocks come from an
// audio thread: each is one step that brings back every parameter, both graphic EQs' bands and
// the curve, and the user's earlier step is still there behind it.
TEST_F (UserEditFixture, AGlobalRandomiseOrResetBehindRealFadesIsOneStepThreaded)
{
    // From here on the fades advance only through the audio thread, so settle just pumps messages
    // and waits.
    startAudio();
    auto& knob = control<zuRandomizableSlider> ([] (auto& s)
                                                { return s.parameterID == "compThreshold"; });
    drag (knob, knob.getLocalBounds().getCentre().toFloat(), { 0.0f, -40.0f });
    settle();
    ASSERT_TRUE (processor.undoManager.canUndo());
    const auto afterKnob = takeSnapshot (processor);

    // A fixed seed makes the drawn values the same in each run.
    processor.randomizationManager.setRandomSeed (11);
    editor->header.randomizationStrip.randomize (1.0f);
    // Asked before any message is pumped, while the action is still held back by the fade.
    EXPECT_FALSE (processor.chainEntryFade.isIdle()) << "the randomise waits for a fade the audio thread runs";
    settle();
    const auto randomized = takeSnapshot (processor);
    // Makes sure the randomise reached a large part of the parameters, so that restoring them
    // afterwards proves something.
    EXPECT_GT (changedParameters (afterKnob, randomized).size(), 150u);
    EXPECT_TRUE (randomized.eq2 != afterKnob.eq2) << "the graphic EQ's bands are drawn too";

    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    expectSame (processor, afterKnob, "randomise undone");
    ASSERT_TRUE (processor.undoManager.redo());
    settle();
    expectSame (processor, randomized, "randomise redone");

    editor->header.randomizationStrip.reset();
    settle();
    const auto reset = takeSnapshot (processor);
    // Must give back the randomised state, not the knob's: reset and randomise are separate steps
    // even though both cover the whole editor.
    ASSERT_TRUE (processor.undoManager.undo());
    settle();
    expectSame (processor, randomized, "reset undone");
    ASSERT_TRUE (processor.undoManager.redo());
    settle();
    expectSame (processor, reset, "reset redone");

    // Back through reset and randomise to the knob's own step, and no further.
    ASSERT_TRUE (processor.undoManager.undo() && processor.undoManager.undo());
    settle();
    expectSame (processor, afterKnob, "back before the randomise");
    ASSERT_TRUE (processor.undoManager.undo());
    // The knob drag was the first edit after the fixture cleared the history, so three undos must
    // empty it.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// A panel strip whose action waits behind the cabinet's own fade is one step too.
TEST_F (UserEditFixture, ACabinetStripRandomiseBehindItsOwnFadeIsOneStepThreaded)
{
    // Set before the audio thread starts, while this thread is still the only one using the
    // processor.
    driver.set ("cabEnabled", 1.0f); // an effect that is off holds its fade while the audio runs
    startAudio();
    auto& cab = control<zu::gui::EffectPanelFrame> ([] (auto& f)
                                                    { return f.getGroup() == "cabsim2"; });
    // The strip's action may run only once the fade lets it, inside expectOneStep's settle. The
    // gesture watch is still listening then, so each parameter that changes late must still show a
    // complete gesture.
    expectOneStep ([&cab]
                   { cab.getStrip()->randomize (1.0f); },
                   "cabinet strip");
}
