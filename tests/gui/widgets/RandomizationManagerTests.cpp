/*
 * Drives zu::RandomizationManager, which randomizes or resets controls and custom targets chosen
 * by group tag. The tests build a lock map and a registry over it, add controls or callbacks, then
 * issue requests and compare the values read back from the controls. A seed set up front makes the
 * draws repeatable, so that "changed" checks give the same answer on each run. The registry gets
 * plain pointers while the tests own the controls, which is why several tests destroy or hide a
 * control between registration and request. The two threaded tests follow the modulation manager
 * from a host thread to the message thread, where the controls may be touched.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "support/MessagePump.h"

#include <thread>

namespace
{
// A two-value rotary slider over 0..100 with a skew, at 40..60, defaults 20 and 80.
struct RangeControl : zu::gui::TwoValueRotarySlider
{
    // The starting pair 40 and 60 differs from the defaults 20 and 80 at both ends, so a reset can
    // be told apart from a request that did nothing.
    RangeControl()
    {
        setRange (0.0, 100.0, 0.0, 0.5);
        setValues (40.0, 60.0, false);
        defaultMinValue = 20.0;
        defaultMaxValue = 80.0;
        // The key is distinct from both parameter IDs: locks look a range up by this key, while
        // parameter lists report the low and high IDs.
        randomizationKey = "rangeKey";
        lowParameterID = "lowId";
        highParameterID = "highId";
    }
};

enum class Kind
{
    slider,
    button,
    combo,
    range
};

// What a row of the table expects of a whole population. For changed, one moved control is enough;
// unchanged and atDefault must hold for the full list of values.
enum class Outcome
{
    changed,
    unchanged,
    atDefault
};

// Many controls of one kind, all alike, so that "changed" means that some random draw moved one.
struct Population
{
    // One draw may land on the value a control already has, as a button has just two states. With
    // 32 controls it takes 32 such draws in a row to look unchanged.
    static constexpr int size = 32;

    // Builds the controls of one kind and registers them at once. The registry is given bare
    // pointers and the population keeps ownership, so the controls die with it. The caller passes
    // the same lock map that the registry was built on, or the locked flag would have no effect.
    Population (Kind k, zu::RandomizationManager& registry, zu::RandomizableStateMap& locks, bool locked, bool visible)
        : kind (k)
    {
        for (int i = 0; i < size; ++i)
        {
            const auto id = "id" + juce::String (i);
            // An entry of false means locked, and a missing entry leaves the control free to be
            // randomized.
            if (locked)
                locks[id] = false;
            // Two tags on one control let a request reach it by either name, or by both at once,
            // which the single-pass test depends on.
            const juce::StringArray tags { "global", "gate" };
            switch (kind)
            {
                case Kind::slider:
                {
                    auto* s = sliders.add (new zuRandomizableSlider());
                    s->setRange (0.0, 10.0);
                    // The value sits in the middle of 0..10 and away from the default 1, so both a
                    // partial move and a reset are visible.
                    s->setValue (5.0, juce::dontSendNotification);
                    s->defaultValue = 1.0;
                    s->parameterID = id;
                    s->groupTags = tags;
                    // A JUCE component starts out invisible, and hidden controls are skipped when
                    // randomizing, so the flag is set explicitly even for the visible case.
                    s->setVisible (visible);
                    registry.addSlider (s);
                    break;
                }
                case Kind::button:
                {
                    auto* b = buttons.add (new zuRandomizableButton());
                    // Starts on because a reset switches a button off; defaults() accordingly
                    // expects 0 for buttons.
                    b->setToggleState (true, juce::dontSendNotification);
                    b->parameterID = id;
                    b->groupTags = tags;
                    b->setVisible (visible);
                    registry.addButton (b);
                    break;
                }
                case Kind::combo:
                {
                    auto* c = combos.add (new zuRandomizableComboBox());
                    for (int item = 1; item <= 6; ++item)
                        c->addItem (juce::String (item), item);
                    // Item 4 is neither the default 2 nor an end of the list, so a reset shows up
                    // as a change from 4 to 2.
                    c->setSelectedId (4, juce::dontSendNotification);
                    c->defaultItemId = 2;
                    c->parameterID = id;
                    c->groupTags = tags;
                    c->setVisible (visible);
                    registry.addComboBox (c);
                    break;
                }
                case Kind::range:
                {
                    auto* r = ranges.add (new RangeControl());
                    // Replaces the shared "rangeKey" with an ID of its own, which is the name the
                    // lock entry above was stored under.
                    r->randomizationKey = id;
                    r->groupTags = tags;
                    r->setVisible (visible);
                    registry.addTwoValueRotarySlider (r);
                    break;
                }
            }
        }
    }

    // Flattens the population into one list that can be compared with ==. Just the array of the
    // current kind is filled, so the other loops add nothing. Toggle states become 0 or 1, and a
    // range adds two numbers, giving 64 entries instead of 32.
    std::vector<double> values() const
    {
        std::vector<double> v;
        for (auto* s : sliders)
            v.push_back (s->getValue());
        for (auto* b : buttons)
            v.push_back (b->getToggleState());
        for (auto* c : combos)
            v.push_back (c->getSelectedId());
        for (auto* r : ranges)
        {
            v.push_back (r->getMinValue());
            v.push_back (r->getMaxValue());
        }
        return v;
    }

    // Has the same length and order as values(), so the two lists can be compared directly after a
    // reset.
    std::vector<double> defaults() const
    {
        switch (kind)
        {
            case Kind::slider:
                return std::vector<double> (size, 1.0);
            case Kind::button:
                return std::vector<double> (size, 0.0);
            case Kind::combo:
                return std::vector<double> (size, 2.0);
            case Kind::range:
            {
                std::vector<double> v;
                for (int i = 0; i < size; ++i)
                    v.insert (v.end(), { 20.0, 80.0 });
                return v;
            }
        }
        // The cases above cover the four kinds; this return serves the path past the switch that
        // the language still allows.
        return {};
    }

    Kind kind;
    // The arrays own their controls and delete them with the population.
    juce::OwnedArray<zuRandomizableSlider> sliders;
    juce::OwnedArray<zuRandomizableButton> buttons;
    juce::OwnedArray<zuRandomizableComboBox> combos;
    juce::OwnedArray<RangeControl> ranges;
};

// One request and its expected result. With reset set, the request goes to resetGroups and the
// amount is not used.
struct RegistryRow
{
    const char* what;
    Kind kind;
    bool locked, visible, reset;
    juce::StringArray groups;
    float amount;
    Outcome outcome;
};
} // namespace

TEST (RandomizationManager, GroupRandomizeAndResetHonourLocksVisibilityAndGroups)
{
    // "GATE" differs from the controls' tag in case alone and "comp" is not on them, so neither
    // may match.
    const juce::StringArray gate { "gate" }, none {}, other { "GATE", "comp" };
    // Locks, invisibility and an amount of 0 hold back randomizing, while a reset goes through
    // locks and invisibility alike. A request whose groups do not match leaves the controls alone
    // in both modes.
    const RegistryRow rows[] = {
        { "slider randomized", Kind::slider, false, true, false, gate, 1.0f, Outcome::changed },
        { "slider by amount", Kind::slider, false, true, false, gate, 0.25f, Outcome::changed },
        { "slider, amount 0", Kind::slider, false, true, false, gate, 0.0f, Outcome::unchanged },
        { "locked slider", Kind::slider, true, true, false, gate, 1.0f, Outcome::unchanged },
        { "hidden slider", Kind::slider, false, false, false, gate, 1.0f, Outcome::unchanged },
        { "no group asked", Kind::slider, false, true, false, none, 1.0f, Outcome::unchanged },
        { "groups match exactly", Kind::slider, false, true, false, other, 1.0f, Outcome::unchanged },
        { "locked slider reset", Kind::slider, true, true, true, gate, 1.0f, Outcome::atDefault },
        { "hidden slider reset", Kind::slider, false, false, true, gate, 1.0f, Outcome::atDefault },
        { "reset of other groups", Kind::slider, false, true, true, other, 1.0f, Outcome::unchanged },
        { "buttons randomized", Kind::button, false, true, false, gate, 1.0f, Outcome::changed },
        { "buttons, amount 0", Kind::button, false, true, false, gate, 0.0f, Outcome::unchanged },
        { "locked buttons", Kind::button, true, true, false, gate, 1.0f, Outcome::unchanged },
        { "hidden buttons", Kind::button, false, false, false, gate, 1.0f, Outcome::unchanged },
        { "locked buttons reset", Kind::button, true, true, true, gate, 1.0f, Outcome::atDefault },
        { "combos randomized", Kind::combo, false, true, false, gate, 1.0f, Outcome::changed },
        { "combos, amount 0", Kind::combo, false, true, false, gate, 0.0f, Outcome::unchanged },
        { "locked combos", Kind::combo, true, true, false, gate, 1.0f, Outcome::unchanged },
        { "hidden combos reset", Kind::combo, false, false, true, gate, 1.0f, Outcome::atDefault },
        { "ranges randomized", Kind::range, false, true, false, gate, 1.0f, Outcome::changed },
        { "ranges, amount 0", Kind::range, false, true, false, gate, 0.0f, Outcome::unchanged },
        { "locked ranges", Kind::range, true, true, false, gate, 1.0f, Outcome::unchanged },
        { "hidden ranges", Kind::range, false, false, false, gate, 1.0f, Outcome::unchanged },
        { "locked ranges reset", Kind::range, true, true, true, gate, 1.0f, Outcome::atDefault },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The map is declared before the registry and so outlives it. The registry reads it at
        // request time: entries written after construction still count. Fresh objects and a fresh
        // seed per row keep rows independent of their order.
        zu::RandomizableStateMap locks;
        zu::RandomizationManager registry (locks);
        registry.setRandomSeed (42);
        // Declared after the registry, so the controls are destroyed while the registry still
        // exists.
        Population population (row.kind, registry, locks, row.locked, row.visible);
        const auto before = population.values();

        if (row.reset)
            registry.resetGroups (row.groups);
        else
            registry.randomizeGroups (row.groups, row.amount);

        const auto after = population.values();
        switch (row.outcome)
        {
            case Outcome::changed:
                EXPECT_NE (after, before);
                break;
            case Outcome::unchanged:
                EXPECT_EQ (after, before);
                break;
            case Outcome::atDefault:
                EXPECT_EQ (after, population.defaults());
                break;
        }

        // Both ends of a range are drawn, yet the low one must not end up above the high one. For
        // the other kinds the array is empty and nothing is checked.
        for (auto* r : population.ranges)
            EXPECT_LE (r->getMinValue(), r->getMaxValue());
        for (auto* s : population.sliders)
            EXPECT_TRUE (s->getValue() >= 0.0 && s->getValue() <= 10.0);
        // Selects the row with amount 0.25. From 5, a quarter of the way to 0 is 5 - 1.25 = 3.75
        // and a quarter of the way to 10 is 6.25, so a full-range draw would soon leave these
        // bounds.
        if (row.kind == Kind::slider && ! row.reset && row.outcome == Outcome::changed && row.amount < 1.0f)
        {
            for (auto* s : population.sliders) // a quarter of the way from 5 towards anything in 0..10
                EXPECT_TRUE (s->getValue() >= 3.75 && s->getValue() <= 6.25) << s->getValue();
        }
    }
}

// Custom targets are callbacks instead of controls. They log into one list, so the checks cover
// which callback ran, with what amount and in what order.
TEST (RandomizationManager, CustomTargetsRunByGroupWithoutLocksAndKeepTheirIds)
{
    zu::RandomizableStateMap locks;
    zu::RandomizationManager registry (locks);
    juce::StringArray calls;
    bool active = true;
    // The arguments are the groups, the test for being active, the randomize callback with its
    // amount, and the reset callback. The lambdas capture locals by reference, so clearing active
    // later changes what this target answers.
    const auto a = registry.addCustomTarget (
        { "global", "eq" }, [&]
        { return active; },
        [&] (float amount)
        { calls.add ("a random " + juce::String (amount)); },
        [&]
        { calls.add ("a reset"); });
    // An empty std::function throws when called, so the registry has to check for one before
    // asking whether this target is active.
    const auto b = registry.addCustomTarget ({ "tone" }, {}, [&] (float)
                                             { calls.add ("b random"); },
                                             {});
    EXPECT_EQ (a, 1);
    EXPECT_EQ (b, 2);

    registry.randomizeGroups ({ "eq" }, 0.5f);
    EXPECT_EQ (calls, juce::StringArray ({ "a random 0.5" }));
    registry.randomizeGroups ({ "tone" }, 1.0f);
    EXPECT_EQ (calls.size(), 1) << "an empty isActive never randomizes";

    active = false;
    registry.randomizeGroups ({ "global" }, 1.0f);
    // Both tags belong to the first target, yet its reset may run just once, since a request
    // visits a target and not its tags.
    registry.resetGroups ({ "global", "eq" });
    EXPECT_EQ (calls, juce::StringArray ({ "a random 0.5", "a reset" })) << "reset ignores isActive, once per target";

    registry.removeCustomTarget (a);
    // Removing an ID that was not handed out does nothing: the second target is still counted
    // below.
    registry.removeCustomTarget (99);
    EXPECT_EQ (registry.getCounts().customTargets, 1u);
    // ID 1 is free again at this point, but the next one is 3. An old ID kept by a caller
    // therefore cannot come to mean another target.
    EXPECT_EQ (registry.addCustomTarget ({}, {}, {}, {}), 3) << "IDs are never reused";
}

// The controls live in unique_ptrs so that the test decides when they die. The registry must
// notice a dead control by itself, because no call here unregisters one.
TEST (RandomizationManager, DestroyedControlsArePurgedAndDuplicatesCountOnce)
{
    zu::RandomizableStateMap locks;
    zu::RandomizationManager registry (locks);
    registry.setRandomSeed (3);
    auto kept = std::make_unique<zuRandomizableSlider>();
    kept->groupTags = { "gate" };
    kept->setRange (0.0, 1.0);
    kept->setValue (0.5, juce::dontSendNotification);
    int notifications = 0;
    kept->onValueChange = [&]
    { ++notifications; };
    kept->setVisible (true);
    auto gone = std::make_unique<zuRandomizableButton>();
    auto goneBox = std::make_unique<zuRandomizableComboBox>();
    registry.addSlider (kept.get());
    // A repeated pointer and a null one are both accepted and ignored, which leaves the count at
    // 1.
    registry.addSlider (kept.get());
    registry.addSlider (nullptr);
    registry.addButton (gone.get());
    registry.addComboBox (goneBox.get());
    EXPECT_EQ (registry.getCounts().sliders, 1u);

    // Both die while registered; the next request has to pass over them without touching their
    // memory.
    gone.reset();
    goneBox.reset();
    registry.randomizeGroups ({ "gate" }, 1.0f);
    zu::test::pumpMessages(); // a slider notifies its listeners asynchronously
    EXPECT_EQ (notifications, 1) << "registered twice, randomized once";
    const auto counts = registry.getCounts();
    EXPECT_EQ (counts.buttons, 0u);
    EXPECT_EQ (counts.comboBoxes, 0u);
    EXPECT_EQ (counts.sliders, 1u);

    kept.reset();
    // No control carries this tag and the slider is already gone, so the drop to 0 comes from the
    // purge that a request performs whatever it matches.
    registry.resetGroups ({ "nothing" });
    EXPECT_EQ (registry.getCounts().sliders, 0u) << "an empty request still purges";
}

// Values are compared as exact doubles, which holds only if the seed alone decides the draws and
// nothing such as an address or the clock takes part.
TEST (RandomizationManager, TheSeedDecidesTheDraws)
{
    // Builds the registry and sliders anew for a seed, so no generator state carries over between
    // runs.
    auto run = [] (juce::int64 seed)
    {
        zu::RandomizableStateMap locks;
        zu::RandomizationManager registry (locks);
        registry.setRandomSeed (seed);
        juce::OwnedArray<zuRandomizableSlider> sliders;
        std::vector<double> values;
        for (int i = 0; i < 8; ++i)
        {
            auto* s = sliders.add (new zuRandomizableSlider());
            s->setRange (0.0, 1.0);
            s->groupTags = { "g" };
            s->setVisible (true);
            registry.addSlider (s);
        }
        registry.randomizeGroups ({ "g" }, 1.0f);
        // A second request continues the same sequence, so the comparison also covers draws made
        // after the first pass.
        registry.randomizeGroups ({ "g" }, 1.0f);
        for (auto* s : sliders)
            values.push_back (s->getValue());
        return values;
    };
    EXPECT_EQ (run (7), run (7));
    EXPECT_NE (run (7), run (8));
}

// The six items have the IDs 2 to 12 in steps of 2. Drawing an ID from 1 to 6 would hit odd
// numbers, which select nothing, and would not reach 8, 10 or 12; drawing an index 0 to 5 reaches
// them all.
TEST (RandomizationManager, CombosRandomizeByIndexSoIdsThatSkipStillReachEveryItem)
{
    zu::RandomizableStateMap locks;
    zu::RandomizationManager registry (locks);
    registry.setRandomSeed (11);
    zuRandomizableComboBox stages;
    for (int n = 2; n <= 12; n += 2)
        stages.addItem (juce::String (n), n);
    stages.setSelectedId (6, juce::dontSendNotification);
    stages.groupTags = { "phaser" };
    stages.setVisible (true);
    registry.addComboBox (&stages);

    std::set<int> seen;
    // 300 draws over six items leave ample room for each to turn up, and the set drops repeats. A
    // blank selection would add the ID 0 and fail the comparison.
    for (int i = 0; i < 300; ++i)
    {
        registry.randomizeGroups ({ "phaser" }, 1.0f);
        seen.insert (stages.getSelectedId());
    }
    EXPECT_EQ (seen, (std::set<int> { 2, 4, 6, 8, 10, 12 })) << "never blank, every stage count reached";
}

// Locks are keyed by parameter ID for a slider but by randomizationKey for a range, and the two
// requests below cover both.
TEST (RandomizationManager, ParameterIdsOfGroupsInListOrderOnceEach)
{
    zu::RandomizableStateMap locks { { "b", false } };
    zu::RandomizationManager registry (locks);
    zuRandomizableSlider a, b, unnamed, elsewhere;
    a.parameterID = "a";
    b.parameterID = "b";
    elsewhere.parameterID = "x";
    for (auto* s : { &a, &b, &unnamed })
        s->groupTags = { "gate" };
    zuRandomizableButton button;
    button.parameterID = "button";
    button.groupTags = { "gate" };
    RangeControl range;
    range.groupTags = { "gate" };
    range.lowParameterID = "a"; // shared with a slider: listed once
    registry.addSlider (&a);
    registry.addSlider (&b);
    registry.addSlider (&unnamed);
    registry.addSlider (&elsewhere);
    registry.addButton (&button);
    registry.addTwoValueRotarySlider (&range);

    // With false, locked controls are listed too, so "b" stays. The unnamed slider adds nothing,
    // "x" lacks the tag, the button's ID is not part of the list, and the range adds just "highId"
    // because "a" is already there.
    EXPECT_EQ (registry.getParameterIds ({ "gate" }, false), juce::StringArray ({ "a", "b", "highId" }));
    locks["rangeKey"] = false;
    // With true, locked controls drop out: "b" by its own ID, and the range's "highId" through
    // "rangeKey".
    EXPECT_EQ (registry.getParameterIds ({ "gate" }, true), juce::StringArray ({ "a" }));
}

// Whether a control has been registered is read from its callbacks: they are empty before and set
// after. The manager is declared first so that it outlives the registry and the controls.
TEST (RandomizationManager, RegistrationWithTheModulationManagerRunsOnTheMessageThreadThreaded)
{
    zu::modulation::zuModulationManager modulation;
    zu::RandomizableStateMap locks;
    zu::RandomizationManager registry (locks);
    zuRandomizableSlider slider, unbound;
    slider.parameterID = "flangerMix";
    RangeControl range;
    registry.addSlider (&slider);
    registry.addSlider (&unbound);
    registry.addTwoValueRotarySlider (&range);
    EXPECT_FALSE (slider.onOpenModulationEditor) << "no manager yet";

    std::thread host ([&]
                      { registry.setModulationManager (&modulation); });
    // Joining first rules out a race on the callbacks. The message loop has not run since, so the
    // registration is still pending.
    host.join();
    EXPECT_FALSE (slider.onOpenModulationEditor) << "another thread must not touch the components";
    EXPECT_FALSE (range.onOpenModulationEditor);

    // Runs the pending update right here on the message thread, without having to pump messages.
    registry.handleUpdateNowIfNeeded();
    EXPECT_TRUE (slider.onOpenModulationEditor);
    EXPECT_TRUE (slider.getModulationValue);
    EXPECT_FALSE (unbound.onOpenModulationEditor) << "a slider without an ID is not registered";
    EXPECT_TRUE (range.onOpenModulationEditor);

    // On the message thread it registers at once, and controls added later are forwarded at once.
    range.onOpenModulationEditor = nullptr;
    // The range's callback was cleared above, so finding it set again shows that this call did the
    // work itself and left nothing pending.
    registry.setModulationManager (&modulation);
    EXPECT_TRUE (range.onOpenModulationEditor);
    zuRandomizableSlider later;
    later.parameterID = "flangerFeedback";
    registry.addSlider (&later);
    EXPECT_TRUE (later.getModulationValue);
}

// Follows the same hand-over through the real processor. The slider is declared after the
// processor and is destroyed before it.
TEST (RandomizationManager, PrepareToPlayOnAHostThreadRegistersThePanelsControlsLaterThreaded)
{
    ZuEffectAudioProcessor processor;
    zuRandomizableSlider slider;
    slider.parameterID = "flangerMix";
    processor.randomizationManager.addSlider (&slider);

    std::thread host ([&]
                      {
        // Stores the rate and block size in the processor before preparing it, as a host would.
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256); });
    host.join();
    EXPECT_FALSE (slider.getModulationValue);
    // Lets the message thread deliver the registration that prepareToPlay left pending.
    zu::test::pumpMessages();
    EXPECT_TRUE (slider.getModulationValue);
}

// The parent is never made visible, so the slider is not showing on screen although its own flag
// is set. Testing isShowing() instead of isVisible() would leave out controls on tabs that are not
// open.
TEST (RandomizationManager, ControlsOfAHiddenTabStillTakePart)
{
    zu::RandomizableStateMap locks;
    zu::RandomizationManager registry (locks);
    registry.setRandomSeed (5);
    juce::Component hiddenTab;
    zuRandomizableSlider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.groupTags = { "global" };
    hiddenTab.addAndMakeVisible (slider);
    registry.addSlider (&slider);

    registry.randomizeGroups ({ "global" }, 1.0f);
    EXPECT_NE (slider.getValue(), 0.5) << "only the control's own visible flag counts";
}

// While a SinglePass exists, a control or target that has already been drawn is left alone by
// later requests, whichever tag reaches it. The four populations give 32 + 32 + 32 + 64 = 160
// values to compare.
TEST (RandomizationManager, WithinOnePassEachControlAndTargetChangesOnce)
{
    zu::RandomizableStateMap locks;
    zu::RandomizationManager registry (locks);
    registry.setRandomSeed (11);
    std::vector<std::unique_ptr<Population>> populations;
    for (auto kind : { Kind::slider, Kind::button, Kind::combo, Kind::range })
        populations.push_back (std::make_unique<Population> (kind, registry, locks, false, true));
    int targetRuns = 0;
    registry.addCustomTarget (
        { "global" }, []
        { return true; },
        [&targetRuns] (float)
        { ++targetRuns; },
        {});
    const auto values = [&populations]
    {
        std::vector<double> all;
        for (const auto& p : populations)
        {
            const auto v = p->values();
            all.insert (all.end(), v.begin(), v.end());
        }
        return all;
    };

    {
        // A global randomise reaches each control through its own group pass and every panel's.
        zu::RandomizationManager::SinglePass pass (registry);
        registry.randomizeGroups ({ "global" }, 1.0f);
        // Taken after the first request within the pass; the three that follow must leave it as it
        // is.
        const auto first = values();
        {
            zu::RandomizationManager::SinglePass nested (registry);
            registry.randomizeGroups ({ "global", "gate" }, 1.0f);
        }
        // The nested pass has ended but the outer one has not, so this request must still find the
        // controls marked as done.
        registry.randomizeGroups ({ "gate" }, 1.0f);
        registry.randomizeGroups ({ "global" }, 1.0f);
        EXPECT_EQ (values(), first) << "closing a nested pass ends nothing";
        EXPECT_EQ (targetRuns, 1);
    }

    // The outer pass ended with the scope above, so the next request may draw for the controls and
    // run the target a second time.
    const auto afterPass = values();
    registry.randomizeGroups ({ "global" }, 1.0f);
    EXPECT_NE (values(), afterPass) << "a new request draws again";
    EXPECT_EQ (targetRuns, 2);
}
