#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "Vst3HostSupport.h"
#if JUCE_LINUX
#include "../support/X11Popups.h"
#endif
#if VELMORIC2_HAVE_XTEST
#include "../support/X11Pointer.h"
#endif

// Named, not anonymous: a unity batch may put this file beside the other host tests.
namespace vst3_editor_automation
{
using vst3_host_support::dispatchOneMessage;
using vst3_host_support::pumpFor;

// What the plug-in makes of a normalised value the host sends: each kind snaps to its own grid.
struct ParameterGrid
{
    juce::String id, kind;
    juce::NormalisableRange<float> range;

    float snapped (float value) const
    {
        if (kind == "bool")
            return value >= 0.5f ? 1.0f : 0.0f;
        return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value))));
    }
};

std::vector<ParameterGrid> readGrids()
{
    std::vector<ParameterGrid> grids;
    for (const auto& cells : vst3_host_support::readLayoutCells())
        grids.push_back ({ cells[1], cells[3], { cells[4].getFloatValue(), cells[5].getFloatValue(), cells[6].getFloatValue(), cells[7].getFloatValue() } });
    return grids;
}

// An editor in a desktop window, as a host embeds it; closed as a host closes it.
class OpenEditor
{
public:
    explicit OpenEditor (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~OpenEditor()
    {
        vst3_host_support::closeEditor (window, editor);
    }

    bool isOpen() const { return editor != nullptr; }
    // A host's window hidden, not closed: the editor stays inside it.
    void setWindowVisible (bool visible) { window.setVisible (visible); }
    // The screen position of a point on the editor's 1400 x 930 canvas, at the scale it opened at.
    juce::Point<int> onScreen (juce::Point<float> canvasPoint) const
    {
        return editor->localPointToGlobal ((canvasPoint * ((float) editor->getWidth() / 1400.0f)).roundToInt());
    }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class Vst3EditorAutomation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        vst3_host_support::tolerateXErrorsLikeAHost();

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, VELMORIC2_VST3_PATH);
        ASSERT_EQ (found.size(), 1) << "no plug-in in " << VELMORIC2_VST3_PATH;
        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        grids = readGrids();
        ASSERT_EQ ((size_t) instance->getParameters().size(), grids.size() + 1) << "the layout and the wrapper's Bypass";
    }

    // A validator's host thread: every parameter (the wrapper's Bypass too) gets a random value, a
    // round every few milliseconds, while the message thread goes on dispatching.
    void automateFromAHostThread (juce::int64 seed, int rounds)
    {
        std::atomic<bool> finished { false };
        std::thread host ([this, seed, rounds, &finished]
                          {
                              juce::Random random (seed);
                              for (int round = 0; round <= rounds; ++round)
                              {
                                  // JUCE's host delivers a value its thread sent before a change of
                                  // ours after it, and then shows ours: the last round waits until
                                  // the message thread has done the work the others caused (the
                                  // recalls their slot switches started), which a loaded machine
                                  // can stretch well past a fixed pause.
                                  if (round < rounds)
                                      juce::Thread::sleep (5);
                                  else
                                      waitUntilTheHostsValuesSettle();
                                  for (auto* parameter : instance->getParameters())
                                      parameter->setValue (random.nextFloat());
                              }
                              juce::Thread::sleep (5);
                              finished = true; });
        while (! finished.load())
            dispatchOneMessage();
        host.join();
    }

    // Until the host's values have not moved for 150 ms (three seconds at most), and 80 ms at least.
    void waitUntilTheHostsValuesSettle() const
    {
        juce::Thread::sleep (80);
        auto last = hostValues();
        for (int stillFor = 0, waited = 0; stillFor < 150 && waited < 3000; waited += 10)
        {
            juce::Thread::sleep (10);
            auto now = hostValues();
            stillFor = now == last ? stillFor + 10 : 0;
            last = std::move (now);
        }
    }

    void setRandomValues (juce::Random& random)
    {
        const auto& params = instance->getParameters();
        for (size_t i = 0; i < grids.size(); ++i)
            params[(int) i]->setValue (random.nextFloat());
    }

    std::vector<float> hostValues() const
    {
        std::vector<float> values;
        for (size_t i = 0; i < grids.size(); ++i)
            values.push_back (instance->getParameters()[(int) i]->getValue());
        return values;
    }

    juce::MemoryBlock state() const
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        instance->setStateInformation (block.getData(), (int) block.getSize());
    }

    // Every parameter reads back, as the plug-in snaps it, what the host saw when the state was saved.
    void expectValues (const std::vector<float>& seen, const char* when) const
    {
        int wrong = 0;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            // A state names the current slot by its select switch, whatever the host last sent to
            // the switches (one released or refused keeps the host's value until the next switch).
            if (grids[i].id.startsWith ("selectSlot"))
                continue;
            const auto now = instance->getParameters()[(int) i]->getValue();
            if (std::abs (grids[i].snapped (now) - grids[i].snapped (seen[i])) > 1.0e-4f && ++wrong <= 12)
                ADD_FAILURE() << grids[i].id << " not restored " << when << ": the host saw " << seen[i] << ", now " << now;
        }
        EXPECT_EQ (wrong, 0) << "parameters not restored " << when;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<ParameterGrid> grids;
};

// A validator's order at its strictest: the editor open while a host thread automates everything,
// the editor closed, then its state checks, the host's event loop running only between its own
// steps. The state must hold what the host sees, so a restore gives every value back.
TEST_F (Vst3EditorAutomation, EveryValueComesBackFromAStateSavedAfterTheEditorWasAutomated)
{
    for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        {
            OpenEditor editor (*instance);
            ASSERT_TRUE (editor.isOpen());
            pumpFor (100);
            automateFromAHostThread (seed, 30);
        }
        pumpFor (50);
        juce::Random random (seed * 7919);

        const auto seenAfterClosing = hostValues();
        const auto afterClosing = state();
        setRandomValues (random);
        restore (afterClosing);
        expectValues (seenAfterClosing, "after the editor closed");
    }
}

// A validator's fuzzing ends on the slot switches and its state check starts at once: the host's
// thread is not the plug-in's message thread, which does the recall a moment later and tells the
// host every recalled value. A state saved in between must already hold the slot the host chose.
TEST_F (Vst3EditorAutomation, AStateSavedJustAfterTheHostSelectsASlotHoldsThatSlot)
{
    const auto firstSelect = (int) (std::find_if (grids.begin(), grids.end(), [] (const auto& grid)
                                                  { return grid.id == "selectSlotA"; })
                                    - grids.begin());
    ASSERT_LT ((size_t) firstSelect + 5, grids.size());

    juce::Random random (13);
    for (const int slot : { 1, 2, 0, 3 })
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        setRandomValues (random);
        pumpFor (50);

        instance->getParameters()[firstSelect + slot]->setValue (1.0f);
        const auto saved = state();
        pumpFor (100);

        const auto seen = hostValues();
        setRandomValues (random);
        restore (saved);
        expectValues (seen, "from a state saved as the host selected a slot");
        pumpFor (50);
    }
}

#if JUCE_LINUX
// Ardour hides the window it embeds the editor in when the user closes it, and deletes the editor
// only with the instance; the editor hears nothing of it. A tip shown then must go with the window,
// as it goes with an editor that is closed.
TEST_F (Vst3EditorAutomation, NoTooltipOutlivesTheEditorsWindowHiddenOrTheEditorClosedAlone)
{
    const auto popups = zu::test::countShownPopupWindows;
    const auto pumpUntil = [&] (int expected)
    {
        for (int waited = 0; waited < 5000 && popups() != expected; waited += 100)
            pumpFor (100);
        return popups();
    };
    ASSERT_EQ (popups(), 0);
    {
        OpenEditor editor (*instance);
        ASSERT_TRUE (editor.isOpen());
        pumpFor (300);
        // The "<" slot button's centre; the pointer comes from elsewhere, as a user's would.
        const auto showTipAt = [&] (juce::Point<float> canvasPoint)
        {
            juce::Desktop::setMousePosition (editor.onScreen ({ 700.0f, 10.0f }));
            pumpFor (100);
            juce::Desktop::setMousePosition (editor.onScreen (canvasPoint));
        };
        // This host runs the module's timers from its own loop, late at times: each step may take
        // a few seconds here.
        showTipAt ({ 1158.0f, 87.0f });
        ASSERT_EQ (pumpUntil (1), 1) << "the slot button's tip is up";

        editor.setWindowVisible (false);
        EXPECT_EQ (pumpUntil (0), 0) << "the window was hidden";

        editor.setWindowVisible (true);
        pumpFor (200);
        showTipAt ({ 1150.0f, 85.0f });
        ASSERT_EQ (pumpUntil (1), 1) << "shown again, the editor has its tips back";
    }
    EXPECT_EQ (pumpUntil (0), 0) << "the editor was closed";
}
#endif
#if VELMORIC2_HAVE_XTEST
// What the host's own parameters hear of the plug-in: JUCE's host turns beginEdit, performEdit and
// endEdit into a gesture's begin, its values and its end, per parameter index.
class HostGestureLog final : private juce::AudioProcessorParameter::Listener
{
public:
    enum Kind
    {
        begin,
        value,
        end
    };

    explicit HostGestureLog (juce::AudioPluginInstance& instanceIn)
        : instance (instanceIn)
    {
        for (auto* parameter : instance.getParameters())
            parameter->addListener (this);
    }

    ~HostGestureLog() override
    {
        for (auto* parameter : instance.getParameters())
            parameter->removeListener (this);
    }

    std::map<int, std::vector<Kind>> take()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (events, {});
    }

private:
    void parameterValueChanged (int index, float) override { add (index, value); }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? begin : end); }

    void add (int index, Kind kind)
    {
        const std::scoped_lock lock (mutex);
        events[index].push_back (kind);
    }

    juce::AudioPluginInstance& instance;
    std::mutex mutex;
    std::map<int, std::vector<HostGestureLog::Kind>> events;
};

// A parameter's events are whole gestures: begin, at least one value, end, and nothing outside.
bool isFramed (const std::vector<HostGestureLog::Kind>& kinds)
{
    bool open = false, valued = false;
    for (auto kind : kinds)
    {
        if (kind == HostGestureLog::begin && std::exchange (open, true))
            return false;
        if (kind == HostGestureLog::value && ! open)
            return false;
        if (kind == HostGestureLog::end && ! std::exchange (open, false))
            return false;
        valued = valued || kind == HostGestureLog::value;
    }
    return ! open && valued;
}

juce::String describe (const std::vector<HostGestureLog::Kind>& kinds)
{
    juce::String text;
    for (auto kind : kinds)
        text << std::array { "begin ", "value ", "end " }[(size_t) kind];
    return text.trimEnd();
}

// The user's mouse on the module's editor, which has a JUCE of its own: only real input reaches it.
class UserPointer
{
public:
    explicit UserPointer (const OpenEditor& editorIn)
        : editor (editorIn) {}

    void press (juce::Point<float> canvasPoint, juce::Point<float> dragBy = {})
    {
        moveTo (canvasPoint);
        zu::test::setLeftButton (true);
        pumpFor (150);
        // In small steps, as a hand drags, so each reaches the editor as a drag of its own.
        for (int step = 1; step <= 8; ++step)
            moveTo (canvasPoint + dragBy * ((float) step / 8.0f), 30);
        zu::test::setLeftButton (false);
        pumpFor (300);
    }

private:
    void moveTo (juce::Point<float> canvasPoint, int pause = 150)
    {
        const auto at = editor.onScreen (canvasPoint);
        zu::test::movePointerTo (at.x, at.y);
        pumpFor (pause);
    }

    const OpenEditor& editor;
};

// Touch and latch automation record a parameter only between the begin and the end of a gesture.
class Vst3Gestures : public Vst3EditorAutomation
{
protected:
    void SetUp() override
    {
        Vst3EditorAutomation::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (! zu::test::movePointerTo (0, 0))
            GTEST_SKIP() << "no XTEST on this display";
        editor = std::make_unique<OpenEditor> (*instance);
        ASSERT_TRUE (editor->isOpen());
        pumpFor (1500);
        log = std::make_unique<HostGestureLog> (*instance);
    }

    void TearDown() override
    {
        log.reset();
        editor.reset();
    }

    juce::String nameOf (int index) const
    {
        return (size_t) index < grids.size() ? grids[(size_t) index].id : juce::String ("the wrapper's Bypass");
    }

    int indexOf (const char* id) const
    {
        return (int) (std::find_if (grids.begin(), grids.end(), [id] (const auto& grid)
                                    { return grid.id == id; })
                      - grids.begin());
    }

    void expectNoGestures (const char* after)
    {
        for (const auto& [index, kinds] : log->take())
            EXPECT_EQ (std::count (kinds.begin(), kinds.end(), HostGestureLog::value), (long) kinds.size())
                << nameOf (index) << " took a gesture from " << after << ": " << describe (kinds);
    }

    std::unique_ptr<OpenEditor> editor;
    std::unique_ptr<HostGestureLog> log;
};

// Every control kind the user drives in the editor reaches the host framed by a gesture.
TEST_F (Vst3Gestures, EditorEditsReachTheHostAsGesturesAlone)
{
    UserPointer pointer (*editor);
    // The first tab, whichever the settings opened.
    pointer.press ({ 60.0f, 89.0f });
    pumpFor (800);
    log->take();

    // Canvas points on the first tab's pre compressor panel and the bottom section.
    const struct
    {
        const char* name;
        juce::Point<float> at, dragBy;
        const char* parameterID;
    } edits[] = {
        { "knob drag", { 195.0f, 325.0f }, { 0.0f, -40.0f }, "compThreshold" },
        { "toggle", { 225.0f, 371.0f }, {}, "compAutoMakeup" },
        { "swap button", { 647.0f, 740.0f }, {}, "looperLimiterSwapped" },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        pointer.press (edit.at, edit.dragBy);
        const auto seen = log->take();
        ASSERT_EQ (seen.count (indexOf (edit.parameterID)), 1u) << edit.parameterID << " never reached the host";
        for (const auto& [index, kinds] : seen)
            EXPECT_TRUE (isFramed (kinds)) << nameOf (index) << ": " << describe (kinds);
    }
}

// A state load brings no gesture back to the host, the editor open.
TEST_F (Vst3Gestures, StateLoadsBringNoGestureAlone)
{
    juce::Random random (48);
    const auto saved = state();
    setRandomValues (random);
    pumpFor (500);
    log->take();
    restore (saved);
    pumpFor (500);
    expectNoGestures ("a state load");
}

// The host's automation of every parameter brings no gesture back. Disabled: the tempo-sync rate
// controls answer a host change of their partner or of sync/link by writing the other knob through
// its attachment, which frames each write as a gesture of its own.
TEST_F (Vst3Gestures, HostAutomationBringsNoGestureAlone)
{
    juce::Random random (48);
    setRandomValues (random);
    pumpFor (500);
    expectNoGestures ("the host's automation");
}
#endif
} // namespace vst3_editor_automation
