/*
 * Attaches the parameter bridge to a real processor and checks the traffic between them and a
 * recording host list. The fixture's helpers either change parameters through JUCE, as an editor
 * would, or build CLAP value events, as a host would. pushChanges then drains what is pending into
 * a HostList, and the recorded events are compared with the expected sequence. Pending changes
 * stay in the bridge between calls, so a second push shows whether something was sent twice or
 * held back, and the order of sets and pushes within a test matters.
 */
#include <gtest/gtest.h>

#include "ClapParameters.h"
#include "core/ZuEffectAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <thread>
#include <utility>

// The parameter bridge inside the module, driven from the plug-in's side: editor and processor
// changes must reach the host once, in order, from any thread, and host values must not echo.
namespace
{
// One recorded event, reduced to what the tests compare. Gestures carry no value, so theirs stays
// 0.0 and whole event lists can be compared with ==.
struct Pushed
{
    uint16_t type;
    clap_id id;
    double value;

    bool operator== (const Pushed& other) const { return type == other.type && id == other.id && value == other.value; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print events when a comparison
// fails, so it has to stay in the same namespace as Pushed.
std::ostream& operator<< (std::ostream& os, const Pushed& p)
{
    return os << "{type " << p.type << ", id " << p.id << ", value " << p.value << "}";
}

// Records what the bridge pushes and refuses events beyond its capacity. The CLAP list points back
// to this object through ctx, so a HostList must stay where it was built: a copy's callback would
// still fill the original.
class HostList
{
public:
    explicit HostList (size_t capacityIn = 4096)
        : capacity (capacityIn)
    {
        // Reserving up front means push_back does not allocate up to the capacity, which the
        // allocation test relies on while it counts.
        events.reserve (capacity);
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
        {
            auto& self = *static_cast<HostList*> (l->ctx);
            // False tells the sender that the event was not taken. Nothing is recorded for it, so
            // the sender has to keep it.
            if (self.events.size() >= self.capacity)
                return false;
            // The header is the first member of a CLAP event, so once the type is known its
            // pointer can be cast to the full struct. Whatever is not a value is read as a gesture
            // here, so a new kind of pushed event needs a branch of its own.
            Pushed p { header->type, CLAP_INVALID_ID, 0.0 };
            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                p.id = reinterpret_cast<const clap_event_param_value_t*> (header)->param_id;
                p.value = reinterpret_cast<const clap_event_param_value_t*> (header)->value;
            }
            else
                p.id = reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id;
            self.events.push_back (p);
            return true;
        };
    }

    std::vector<Pushed> events;
    clap_output_events_t list {};

private:
    size_t capacity;
};

class ClapParametersTest : public ::testing::Test
{
protected:
    ClapParametersTest()
    {
        // Counts notifications rather than changes: one call can stand for a whole batch that
        // waits for the next push.
        bridge.onChangesPending = [this]
        { ++pendingCalls; };
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    clap_id idOf (const char* id) const { return zu::ClapParameters::hashParameterId (id); }

    // Takes the value in the parameter's own units and normalises it, because JUCE's setter
    // expects 0 to 1. Going through setValueNotifyingHost makes the change reach the parameter's
    // listeners.
    void setPlain (const char* id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // The value is in plain units, not normalised, and note_id -1 addresses no particular note.
    // The time is 0 because these events are applied directly and not placed in a block.
    clap_event_param_value_t hostEvent (const char* id, double plain, void* cookie = nullptr) const
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = idOf (id);
        e.cookie = cookie;
        e.note_id = -1;
        e.value = plain;
        return e;
    }

    // The bridge is built on the processor, so the processor must be declared first: it is then
    // constructed before the bridge and destroyed after it.
    ZuEffectAudioProcessor processor;
    zu::ClapParameters bridge { processor };
    int pendingCalls = 0;
};

// Two values set before a push collapse into one event: -3 is overwritten by -6, and the host sees
// begin, -6, end. The four editor steps raise a single notification, and the second push finds
// nothing left to send.
TEST_F (ClapParametersTest, EditorGestureReachesTheHostAsBeginValueEndThreaded)
{
    auto& gain = parameter ("outputGain");
    gain.beginChangeGesture();
    setPlain ("outputGain", -3.0f);
    setPlain ("outputGain", -6.0f);
    gain.endChangeGesture();
    EXPECT_EQ (pendingCalls, 1);

    HostList host;
    bridge.pushChanges (host.list);
    const auto id = idOf ("outputGain");
    EXPECT_EQ (host.events, (std::vector<Pushed> { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 }, { CLAP_EVENT_PARAM_VALUE, id, -6.0 }, { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } }));

    HostList again;
    bridge.pushChanges (again.list);
    EXPECT_TRUE (again.events.empty());
}

// Gestures as the editor makes them, with the host's process calls falling anywhere between its
// steps: "b" begins, "v" sets a value, "e" ends, "|" is a push. The host must see every value inside
// a gesture, every begin matched by one end, and the last value the editor set.
TEST_F (ClapParametersTest, GesturesSplitAcrossPushesStayBalancedAroundEveryValue)
{
    const struct
    {
        const char* name;
        const char* script;
    } cases[] = {
        { "one-shot in one block", "bve|" },
        { "drag over blocks", "bv|v|ve|" },
        { "begin alone, then value and end", "b|v|e|" },
        { "a drag ends and the next begins in one block", "bv|vebv|ve|" },
        { "two clicks in one block", "bvebve|" },
        { "a click after a drag ended in the same block", "bv|vebve|" },
    };
    const auto id = idOf ("outputGain");
    auto& gain = parameter ("outputGain");
    // Carries on across the cases, rising from -19 at the first "v" to -6 at the last, so each set
    // differs from the one before and none can pass unnoticed as an unchanged value.
    float plain = -20.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Pushed> seen;
        bool editorOpen = false;
        for (const auto* step = c.script; *step != 0; ++step)
        {
            if (*step == 'b')
                gain.beginChangeGesture();
            else if (*step == 'e')
                gain.endChangeGesture();
            else if (*step == 'v')
                setPlain ("outputGain", plain += 1.0f);
            // Follows the editor's state: "b" opens, "e" closes, "v" and "|" leave it alone. In
            // "bv|vebv|ve|" it is open at the first two pushes and closed at the third.
            editorOpen = *step == 'b' || (editorOpen && *step != 'e');
            if (*step != '|')
                continue;

            HostList host;
            bridge.pushChanges (host.list);
            // Events pile up over the pushes of one case, because a gesture may begin in one block
            // and end in a later one. The loop below therefore replays them from the start after
            // each push.
            seen.insert (seen.end(), host.events.begin(), host.events.end());
            // Between blocks the host's gesture is open exactly while the editor's is.
            bool hostOpen = false;
            for (const auto& event : seen)
            {
                ASSERT_EQ (event.id, id);
                // std::exchange returns the old state for the check and stores the new one in the
                // same step, so a doubled begin or a stray end fails right where it occurs.
                if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                    EXPECT_FALSE (std::exchange (hostOpen, true)) << "a begin inside a gesture";
                else if (event.type == CLAP_EVENT_PARAM_GESTURE_END)
                    EXPECT_TRUE (std::exchange (hostOpen, false)) << "an end outside a gesture";
                else
                    EXPECT_TRUE (hostOpen) << "the value " << event.value << " outside a gesture";
            }
            // Catches a begin or end that is delayed until a value comes along: for "b|v|e|" the
            // first push must deliver the begin alone and the last one the end alone.
            EXPECT_EQ (hostOpen, editorOpen) << "after push " << (step - c.script);
        }
        ASSERT_FALSE (seen.empty());
        // Searches backwards for the last value sent. Values between pushes may be merged, so the
        // final one is compared and not the number of them.
        const auto lastValue = std::find_if (seen.rbegin(), seen.rend(), [] (const Pushed& p)
                                             { return p.type == CLAP_EVENT_PARAM_VALUE; });
        ASSERT_NE (lastValue, seen.rend());
        EXPECT_DOUBLE_EQ (lastValue->value, plain);
    }
}

TEST_F (ClapParametersTest, HostValuesReachTheProcessorWithoutEchoThreaded)
{
    clap_param_info_t info {};
    ASSERT_TRUE (bridge.getInfo (1, info)); // outputGain, with the cookie the host passes back

    const auto withCookie = hostEvent ("outputGain", 4.5, info.cookie);
    // Pairs one parameter's ID with another's cookie. The -9 must land on inputGain, which shows
    // that the ID decides and that a mismatched cookie cannot misdirect a value.
    const auto foreignCookie = hostEvent ("inputGain", -9.0, info.cookie);
    EXPECT_TRUE (bridge.applyHostEvent (withCookie.header));
    EXPECT_TRUE (bridge.applyHostEvent (foreignCookie.header));

    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("outputGain")->load(), 4.5f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("inputGain")->load(), -9.0f);
    HostList host;
    bridge.pushChanges (host.list);
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (pendingCalls, 0);

    // The editor moving the same parameter afterwards is news to the host again.
    setPlain ("outputGain", 1.0f);
    bridge.pushChanges (host.list);
    EXPECT_EQ (host.events, (std::vector<Pushed> { { CLAP_EVENT_PARAM_VALUE, idOf ("outputGain"), 1.0 } }));
}

// Four threads each sweep a different parameter from 0 to 1 in 201 steps. The 201 changes to a
// parameter must shrink to one event carrying its range end, and the events must come in the order
// of ids, whichever thread finished first.
TEST_F (ClapParametersTest, ChangesFromSeveralThreadsArriveOncePerParameterWithTheLastValueThreaded)
{
    const char* ids[] = { "inputGain", "outputGain", "outputPan", "psSemitones" };
    std::vector<std::thread> writers;
    for (auto* id : ids)
        writers.emplace_back ([this, id]
                              {
            auto& p = parameter (id);
            for (int i = 0; i <= 200; ++i)
                p.setValueNotifyingHost ((float) i / 200.0f); });
    for (auto& w : writers)
        w.join();

    HostList host;
    bridge.pushChanges (host.list);
    ASSERT_EQ (host.events.size(), std::size (ids));
    for (size_t i = 0; i < std::size (ids); ++i)
    {
        EXPECT_EQ (host.events[i].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ (host.events[i].id, idOf (ids[i]));
        EXPECT_DOUBLE_EQ (host.events[i].value, parameter (ids[i]).getNormalisableRange().end);
    }
}

// Silence belongs to the thread that created the scope: the outputGain change made there is not
// reported, while inputGain, set by another thread during the same scope, is.
TEST_F (ClapParametersTest, RestoringThreadChangesStaySilentOthersDoNotThreaded)
{
    {
        const zu::ClapParameters::ScopedSilentChanges silent (bridge);
        setPlain ("outputGain", -12.0f);
        std::thread other ([this]
                           { setPlain ("inputGain", 3.0f); });
        other.join();
    }

    HostList host;
    bridge.pushChanges (host.list);
    EXPECT_EQ (host.events, (std::vector<Pushed> { { CLAP_EVENT_PARAM_VALUE, idOf ("inputGain"), 3.0 } }));

    // Silent means unreported, not dropped: the bridge still returns the new value when asked for
    // it.
    double value = 0.0;
    ASSERT_TRUE (bridge.getValue (idOf ("outputGain"), value));
    EXPECT_DOUBLE_EQ (value, -12.0);
}

// With three changes and room for two, the first push delivers inputGain and outputGain. The
// refused outputPan must stay pending and come alone in the second push, without the other two
// being repeated.
TEST_F (ClapParametersTest, AFullHostListKeepsTheRestForTheNextCallThreaded)
{
    for (auto* id : { "inputGain", "outputGain", "outputPan" })
        setPlain (id, 0.5f);

    HostList small (2);
    bridge.pushChanges (small.list);
    EXPECT_EQ (small.events.size(), 2u);

    HostList rest;
    bridge.pushChanges (rest.list);
    ASSERT_EQ (rest.events.size(), 1u);
    EXPECT_EQ (rest.events[0].id, idOf ("outputPan"));
}

TEST_F (ClapParametersTest, AudioThreadWorkAllocatesNothingThreaded)
{
    const auto event = hostEvent ("psSemitones", 5.0);
    HostList host;
    bridge.applyHostEvent (event.header); // JUCE's listeners settle on the first change
    // A full round of host event, editor change and push runs before counting, so that one-time
    // allocations on these paths are already done.
    setPlain ("outputGain", 2.0f);
    bridge.pushChanges (host.list);

    // Counting starts here, so the event and the host list are built above. outputGain then moves
    // from 2 to -2, which gives the push something to send.
    zu::test::AllocationCounter counter;
    bridge.applyHostEvent (event.header);
    setPlain ("outputGain", -2.0f);
    bridge.pushChanges (host.list);
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
