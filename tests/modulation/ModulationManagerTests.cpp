#include <gtest/gtest.h>

#include "ModulationTestHelpers.h"
#include "modulation/zuModulationManager.h"
#include "support/TestParameters.h"

using namespace zu::modulation;
using namespace zu::test;

namespace
{
// Stands in for the editor's randomizable slider: the members the manager installs, as the slider holds them.
class StandInSlider : public juce::Component, public ModulatableControl
{
public:
    explicit StandInSlider (const juce::String& id)
        : parameterID (id) {}

    juce::Component& getModulationComponent() override { return *this; }
    juce::String getModulationParameterID() const override { return parameterID; }
    void setModulationEditorRequest (EditorRequest request) override { onOpenModulationEditor = std::move (request); }
    void setModulationToggleRequest (ToggleRequest request) override { onToggleModulation = std::move (request); }
    void setModulationCallbacks (std::function<float()> value, std::function<bool()> modulated) override
    {
        getModulationValue = std::move (value);
        isModulated = std::move (modulated);
    }

    // Empty unless a test sets it, as only the test of visible moves does.
    std::optional<ModulationArc> getModulationArc() override { return arc; }

    // True once the property has been written, whatever its value; a false value counts too.
    bool shows (const char* property) const { return getProperties().contains (property); }
    // Reads 0 for a property that was not written.
    double property (const juce::Identifier& name) const { return getProperties()[name]; }

    juce::String parameterID;
    std::optional<ModulationArc> arc;
    EditorRequest onOpenModulationEditor;
    ToggleRequest onToggleModulation;
    std::function<float()> getModulationValue;
    std::function<bool()> isModulated;
};

// Stands in for the two-value sliders: it records what the manager's timer shows on each end.
class StandInRange : public juce::Component, public ModulatableRangeControl
{
public:
    StandInRange (const juce::String& lowID, const juce::String& highID)
        : low (lowID), high (highID) {}

    juce::Component& getModulationComponent() override { return *this; }
    juce::String getLowParameterID() const override { return low; }
    juce::String getHighParameterID() const override { return high; }
    void setModulationEditorRequest (ModulatableControl::EditorRequest request) override { onOpenModulationEditor = std::move (request); }
    void setModulationToggleRequest (ModulatableControl::ToggleRequest request) override { onToggleModulation = std::move (request); }
    // Replaces the whole display and carries the call count on, so tests can tell a repeated value
    // from no call.
    void setLowModulationDisplay (bool active, float position) override { lowShown = { active, position, lowShown.calls + 1 }; }
    void setHighModulationDisplay (bool active, float position) override { highShown = { active, position, highShown.calls + 1 }; }

    struct Display
    {
        bool active = false;
        // Lies outside 0..1, so a display that was not fed differs from one set to position 0.
        float position = -1.0f;
        int calls = 0;
    };

    juce::String low, high;
    ModulatableControl::EditorRequest onOpenModulationEditor;
    ModulatableControl::ToggleRequest onToggleModulation;
    Display lowShown, highShown;
};

// Keeps the IDs in call order with repeats, so a test can check how often and in which order the
// manager reports.
class RecordingListener : public zuModulationManager::Listener
{
public:
    void modulationSettingsChanged (const juce::String& id) override { changed.add (id); }
    juce::StringArray changed;
};

// Gives null for text that does not parse as XML.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}

// Without header and line breaks the whole section compares as one string.
juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

class ModulationManagerTest : public ::testing::Test
{
protected:
    // Called by the tests themselves, because some need a manager that is not attached yet. The
    // fixed seed makes random waveforms repeat from run to run.
    void attachAndPrepare()
    {
        manager.attach (&parameters.tree);
        manager.getEngine().setRandomSeed (5);
        manager.getEngine().prepare (testSampleRate, testBlockSize);
    }

    // Declared before the manager, so it is destroyed after it and the attached tree outlives its
    // user.
    TestParameters parameters;
    zuModulationManager manager;
};
} // namespace

// The text is compared exactly, so a renamed attribute, another order or another number format
// fails here. Such a change would also matter to sections saved earlier.
TEST_F (ModulationManagerTest, WritesTheGoldenModulationSection)
{
    auto& engine = manager.getEngine();
    engine.setGlobalRate (2.5f);
    engine.setGlobalSmoothing (100.0f);
    engine.setGlobalTempoSync (true);
    engine.setGlobalNoteValueIndex (9);

    auto lfo = lfoSettings (3, 0.25f);
    auto envelope = envelopeSettings (2.0f);
    envelope.envSource = 1;
    manager.setSettings ("reverbMix", lfo);
    manager.setSettings ("compThreshold", envelope);
    // Depth 0.0005 lies below the activity threshold, and the default settings on the next line
    // have both terms off, so neither record is written.
    manager.setSettings ("aaaShallow", lfoSettings (0, 0.0005f));
    manager.setSettings ("delayMix", {});

    // compThreshold comes first although it was set after reverbMix. The fields of a disabled term
    // are written too.
    const auto* expected =
        R"(<Modulation><Global rate="2.5" smoothing="100.0" tempoSync="1" noteValueIndex="9"/>)"
        R"(<Parameter id="compThreshold"><ModulationSettings lfoEnabled="0" envEnabled="1" lfoDepth="0.5" lfoCombineMode="0")"
        R"( envCombineMode="0" enabled="0" sourceType="0" depth="0.5" smoothing="0.0" waveform="0" rate="0.5" noteValueIndex="7")"
        R"( tempoSync="0" phase="0.0" chaosAmount="0.5" perlinOctaves="0.5" perlinOffset="0.0" envAttackMs="1.0")"
        R"( envReleaseMs="10.0" envThreshold="0.0" envAmount="2.0" envSource="1" envInvert="0" randomMode="0" randomRate="0.5")"
        R"( randomSmoothness="0.5"/></Parameter>)"
        R"(<Parameter id="reverbMix"><ModulationSettings lfoEnabled="1" envEnabled="0" lfoDepth="0.25" lfoCombineMode="0")"
        R"( envCombineMode="0" enabled="0" sourceType="0" depth="0.5" smoothing="0.0" waveform="3" rate="0.5" noteValueIndex="7")"
        R"( tempoSync="0" phase="0.0" chaosAmount="0.5" perlinOctaves="0.5" perlinOffset="0.0" envAttackMs="10.0")"
        R"( envReleaseMs="100.0" envThreshold="0.0" envAmount="1.0" envSource="0" envInvert="0" randomMode="0" randomRate="0.5")"
        R"( randomSmoothness="0.5"/></Parameter></Modulation>)";
    EXPECT_EQ (singleLine (*manager.createXml()), juce::String (expected));
}

// A depth of 0.001 is exactly the threshold and still inactive. The long rate is 7.83 as a float,
// written with the digits of a double.
TEST_F (ModulationManagerTest, WithoutActiveRecordsTheSectionHoldsOnlyTheGlobals)
{
    manager.setSettings ("reverbMix", lfoSettings (0, 0.001f));
    manager.setSettings ("delayMix", envelopeSettings (0.0f));
    EXPECT_EQ (singleLine (*manager.createXml()),
               R"(<Modulation><Global rate="7.829999923706055" smoothing="42.0" tempoSync="0" noteValueIndex="7"/></Modulation>)");
}

// A second manager writes the section and this one reads it, so writing and reading are checked
// against each other.
TEST_F (ModulationManagerTest, RestoringASectionReplacesRecordsAndGlobals)
{
    zuModulationManager source;
    source.getEngine().setGlobalRate (12.0f);
    source.getEngine().setGlobalTempoSync (true);
    auto special = lfoSettings (6, 0.3f);
    special.phase = 0.75f;
    special.envEnabled = true;
    source.setSettings ("flangerLeftRate", special);
    source.setSettings ("wahMinFreq", envelopeSettings());

    // Set only to be dropped: restoring replaces the records instead of merging them, and a
    // dropped ID reads as default settings.
    manager.setSettings ("reverbMix", lfoSettings());
    manager.restoreFromXml (source.createXml().get());

    EXPECT_EQ (manager.getSettings ("flangerLeftRate"), special);
    EXPECT_EQ (manager.getSettings ("wahMinFreq"), envelopeSettings());
    EXPECT_FALSE (manager.hasModulation ("reverbMix"));
    EXPECT_EQ (manager.getSettings ("reverbMix"), ModulationSettings());
    EXPECT_EQ (manager.getEngine().getGlobalRate(), 12.0f);
    EXPECT_TRUE (manager.getEngine().getGlobalTempoSync());
}

// Each case starts from rate 3, smoothing 80, note 11, sync on and one record, so a kept value
// differs from a default. The record goes even when the section has no Global element; only
// another root element leaves things as they were.
TEST_F (ModulationManagerTest, RestoreRulesForMissingAndMalformedParts)
{
    struct Case
    {
        const char* name;
        const char* xml;
        // Expected state after the restore, from here to the end of the struct.
        float rate;
        float smoothing;
        int note;
        bool sync;
        bool reverbKept;
    };
    // A Global element without values gives rate 1 and smoothing 0, not the 7.83 and 42 of a fresh
    // engine. Non-finite numbers are treated as missing, while finite ones are clamped: 1e9 to 99,
    // -4 to 0, 1e12 to 15.
    const Case cases[] {
        { "noGlobalKeepsTheGlobals", R"(<Modulation/>)", 3.0f, 80.0f, 11, true, false },
        { "globalWithoutValuesTakesTheRestoreDefaults", R"(<Modulation><Global/></Modulation>)", 1.0f, 0.0f, 7, false, false },
        { "nonFiniteGlobalsCountAsMissing", R"(<Modulation><Global rate="nan" smoothing="inf" noteValueIndex="-inf" tempoSync="1"/></Modulation>)", 1.0f, 0.0f, 7, true, false },
        { "globalsOutOfRangeAreClamped", R"(<Modulation><Global rate="1e9" smoothing="-4" noteValueIndex="1e12"/></Modulation>)", 99.0f, 0.0f, 15, false, false },
        { "anotherRootChangesNothing", R"(<Modulations><Global rate="9"/></Modulations>)", 3.0f, 80.0f, 11, true, true },
    };

    for (const auto& c : cases)
    {
        zuModulationManager m;
        m.getEngine().setGlobalRate (3.0f);
        m.getEngine().setGlobalSmoothing (80.0f);
        m.getEngine().setGlobalNoteValueIndex (11);
        m.getEngine().setGlobalTempoSync (true);
        m.setSettings ("reverbMix", lfoSettings());

        m.restoreFromXml (parse (c.xml).get());
        EXPECT_EQ (m.getEngine().getGlobalRate(), c.rate) << c.name;
        EXPECT_EQ (m.getEngine().getGlobalSmoothing(), c.smoothing) << c.name;
        EXPECT_EQ (m.getEngine().getGlobalNoteValueIndex(), c.note) << c.name;
        EXPECT_EQ (m.getEngine().getGlobalTempoSync(), c.sync) << c.name;
        EXPECT_EQ (m.hasModulation ("reverbMix"), c.reverbKept) << c.name;
    }

    // Null is what a failed parse gives, so the manager has to accept it.
    manager.restoreFromXml (nullptr);
    // A Parameter element without a child adds no modulation, an element with another name is
    // skipped, the later of two entries with one ID wins, and the name of the settings element
    // does not matter.
    manager.restoreFromXml (parse (R"(<Modulation>
        <Parameter id=""><ModulationSettings lfoEnabled="1"/></Parameter>
        <Parameter id="empty"/>
        <Other id="other"><ModulationSettings lfoEnabled="1"/></Other>
        <Parameter id="twice"><ModulationSettings lfoEnabled="1" waveform="1"/></Parameter>
        <Parameter id="anyTag"><Whatever envEnabled="1" lfoEnabled="0"/></Parameter>
        <Parameter id="twice"><ModulationSettings lfoEnabled="1" waveform="2"/></Parameter>
        </Modulation>)")
                                .get());
    EXPECT_FALSE (manager.hasModulation ("empty"));
    EXPECT_FALSE (manager.hasModulation ("other"));
    EXPECT_EQ (manager.getSettings ("twice").waveform, 2);
    EXPECT_TRUE (manager.getSettings ("anyTag").envEnabled);
}

// Toggling an ID with both terms off switches on the terms that can have an effect: the LFO if it
// has depth, the envelope if it has an amount. If neither has, the LFO alone goes on. Toggling
// again switches both off.
TEST_F (ModulationManagerTest, ToggleSwitchesTermsByTheirDepthAndAmount)
{
    // There is no record yet, so the defaults count: depth 0.5 and amount 1 bring on both terms.
    manager.toggleModulation ("reverbMix");
    EXPECT_TRUE (manager.getSettings ("reverbMix").lfoEnabled);
    EXPECT_TRUE (manager.getSettings ("reverbMix").envEnabled);

    manager.toggleModulation ("reverbMix");
    EXPECT_FALSE (manager.getSettings ("reverbMix").lfoEnabled);
    EXPECT_FALSE (manager.getSettings ("reverbMix").envEnabled);

    ModulationSettings silent;
    silent.lfoDepth = 0.0f;
    silent.envAmount = 0.0f;
    manager.setSettings ("delayMix", silent);
    manager.toggleModulation ("delayMix");
    EXPECT_TRUE (manager.getSettings ("delayMix").lfoEnabled);
    EXPECT_FALSE (manager.getSettings ("delayMix").envEnabled);
    // The LFO is enabled, but at depth 0 that does not count as modulation.
    EXPECT_FALSE (manager.hasModulation ("delayMix"));

    auto envelopeOnly = silent;
    // Amount 3 with depth 0, so only the envelope comes on.
    envelopeOnly.envAmount = 3.0f;
    manager.setSettings ("wahMix", envelopeOnly);
    manager.toggleModulation ("wahMix");
    EXPECT_FALSE (manager.getSettings ("wahMix").lfoEnabled);
    EXPECT_TRUE (manager.getSettings ("wahMix").envEnabled);
}

// The copy is a snapshot of one record: pasting before a copy adds nothing active, and later
// changes to the source do not reach it.
TEST_F (ModulationManagerTest, CopyAndPasteMoveOneRecord)
{
    manager.pasteSettings ("reverbMix");
    EXPECT_EQ (singleLine (*manager.createXml()).contains ("Parameter"), false);

    const auto source = lfoSettings (7, 0.6f);
    manager.setSettings ("flangerFeedback", source);
    manager.copySettings ("flangerFeedback");
    // Copying an ID without a record keeps the earlier copy, as the paste below shows.
    manager.copySettings ("noRecordHere");
    manager.pasteSettings ("reverbMix");
    EXPECT_EQ (manager.getSettings ("reverbMix"), source);

    manager.setSettings ("flangerFeedback", envelopeSettings());
    manager.pasteSettings ("delayMix");
    EXPECT_EQ (manager.getSettings ("delayMix"), source);
}

// Removing in the manager does not remove the engine's record but switches it off, so the engine
// still knows the ID afterwards.
TEST_F (ModulationManagerTest, RemovingAndClearingLeaveInactiveEngineRecordsAndTellListeners)
{
    attachAndPrepare();
    RecordingListener listener;
    manager.addListener (&listener);

    manager.setSettings ("reverbMix", lfoSettings());
    manager.setSettings ("delayMix", lfoSettings());
    manager.setSettings ("wahMix", lfoSettings());
    tickFor (manager.getEngine(), 10);
    EXPECT_TRUE (manager.getEngine().isModulated ("delayMix"));

    manager.removeModulation ("delayMix");
    // The engine takes over the switched-off settings on this tick.
    tickFor (manager.getEngine(), 1);
    EXPECT_TRUE (manager.getEngine().hasModulator ("delayMix"));
    EXPECT_FALSE (manager.getEngine().isModulated ("delayMix"));
    EXPECT_EQ (manager.getSettings ("delayMix"), ModulationSettings());

    manager.clearAll();
    tickFor (manager.getEngine(), 1);
    EXPECT_FALSE (manager.getEngine().hasActiveModulation());
    // Three entries for setting and one for the removal; then clearAll reports the two records
    // that were left, but not delayMix again.
    EXPECT_EQ (listener.changed, juce::StringArray ({ "reverbMix", "delayMix", "wahMix", "delayMix", "reverbMix", "wahMix" }));
    // The listener is a local and dies before the fixture's manager, so it has to sign off.
    manager.removeListener (&listener);
}

// Until attach the settings live in the manager only. The modulated value then reads 0 and the
// position 0.5, the middle.
TEST_F (ModulationManagerTest, SettingsBeforeAttachReachTheEngineWhenAttached)
{
    manager.setSettings ("outputGain", lfoSettings (4, 1.0f));
    EXPECT_FALSE (manager.getEngine().hasModulator ("outputGain"));
    EXPECT_EQ (manager.getModulatedValue ("outputGain"), 0.0f);
    EXPECT_EQ (manager.getModulatedNormalisedValue ("outputGain"), 0.5f);

    attachAndPrepare();
    tickFor (manager.getEngine(), 4800);
    auto* parameter = parameters.tree.getParameter ("outputGain");
    const auto offset = manager.getEngine().getModulationOffset ("outputGain");
    // Full depth on -24..24 gives an offset of 48 either way, enough to reach or pass an end from
    // any start value in the range. So the modulated value must stop at 24 or -24, and the
    // position at 1 or 0.
    EXPECT_EQ (std::abs (offset), 48.0f);
    EXPECT_EQ (manager.getEngine().getModulationOffset (parameter->getParameterIndex()), offset);
    EXPECT_EQ (manager.getModulatedValue ("outputGain"), offset > 0.0f ? 24.0f : -24.0f);
    EXPECT_EQ (manager.getModulatedNormalisedValue ("outputGain"), offset > 0.0f ? 1.0f : 0.0f);
}

// Depth 0.2 with skew 0.4 gives 0.2 ^ 2.5, about 0.0179, of the width 99, which is an offset near
// 1.77. From 20 that stays inside the range, so no clamping hides the sum.
TEST_F (ModulationManagerTest, TheModulatedPositionFollowsTheParameterTaper)
{
    attachAndPrepare();
    parameters.set ("globalModRate", 20.0f);
    auto s = lfoSettings (4, 0.2f);
    manager.setSettings ("globalModRate", s);
    manager.setSettings ("unknownID", s);
    tickFor (manager.getEngine(), 100);

    const auto& range = parameters.tree.getParameter ("globalModRate")->getNormalisableRange();
    const auto offset = manager.getEngine().getModulationOffset ("globalModRate");
    EXPECT_NEAR (std::abs (offset), 99.0f * std::pow (0.2f, 1.0f / 0.4f), 1.0e-3);
    EXPECT_FLOAT_EQ (manager.getModulatedNormalisedValue ("globalModRate"), range.convertTo0to1 (20.0f + offset));
    EXPECT_FLOAT_EQ (manager.getModulatedValue ("globalModRate"), 20.0f + offset);

    // A record for an ID the store lacks works on 0..1 and shows nothing.
    EXPECT_NEAR (std::abs (manager.getEngine().getModulationOffset ("unknownID")), 0.2f, 1.0e-6);
    EXPECT_EQ (manager.getModulatedValue ("unknownID"), 0.0f);
    EXPECT_EQ (manager.getModulatedNormalisedValue ("unknownID"), 0.5f);
}

// An empty parameter ID leaves nothing to modulate, so the unbound slider gets the editor request
// but neither toggle nor value callbacks. A null slider is ignored.
TEST_F (ModulationManagerTest, RegisteredSlidersAreWiredToTheEditorTheToggleAndTheEngine)
{
    attachAndPrepare();
    juce::StringArray requests;
    manager.openModulationEditor = [&] (const juce::String& id, const juce::String& name, juce::Rectangle<int> bounds)
    { requests.add (id + "|" + name + "|" + bounds.toString()); };

    StandInSlider bound ("reverbMix"), unbound ({});
    manager.registerSlider (&bound);
    manager.registerSlider (&unbound);
    manager.registerSlider (nullptr);

    ASSERT_TRUE (bound.onOpenModulationEditor && bound.onToggleModulation && bound.getModulationValue && bound.isModulated);
    ASSERT_TRUE (unbound.onOpenModulationEditor);
    EXPECT_FALSE (unbound.onToggleModulation || unbound.getModulationValue || unbound.isModulated);

    bound.onOpenModulationEditor ("reverbMix", "Reverb Mix", { 1, 2, 3, 4 });
    EXPECT_EQ (requests, juce::StringArray ({ "reverbMix|Reverb Mix|1 2 3 4" }));

    // reverbMix has no record yet, so the toggle creates one from the default depth and amount.
    bound.onToggleModulation ("reverbMix");
    EXPECT_TRUE (manager.hasModulation ("reverbMix"));
    tickFor (manager.getEngine(), 100);
    EXPECT_TRUE (bound.isModulated());
    EXPECT_EQ (bound.getModulationValue(), manager.getEngine().getNormalisedModulation ("reverbMix"));

    // The installed request looks at the manager's handler when it is called, not when the slider
    // is registered, so it must do nothing once the handler is gone.
    manager.openModulationEditor = nullptr;
    bound.onOpenModulationEditor ("reverbMix", "Reverb Mix", {});
    EXPECT_EQ (requests.size(), 1);
}

// Activity and position are written as component properties, so a control needs no further
// interface to be shown.
TEST_F (ModulationManagerTest, TheTimerShowsTheStoredActivityAndTheModulatedPosition)
{
    attachAndPrepare();
    StandInSlider slider ("reverbMix"), display ("reverbMix"), idle ("delayMix");
    manager.registerSlider (&slider);
    // Shown like a registered slider, but it gets no toggle.
    manager.addDisplaySlider (&display);
    manager.registerSlider (&idle);
    EXPECT_FALSE (display.onToggleModulation);

    manager.timerCallback();
    // Without modulation the property is not even written; only when modulation ends later is it
    // written as false.
    EXPECT_FALSE (slider.shows ("hasModulation"));

    manager.setSettings ("reverbMix", lfoSettings (4, 0.5f));
    tickFor (manager.getEngine(), 10);
    manager.timerCallback();
    for (auto* s : { &slider, &display })
    {
        EXPECT_TRUE ((bool) s->getProperties()["hasModulation"]);
        EXPECT_FLOAT_EQ ((float) s->property ("modulationValue"), manager.getEngine().getNormalisedModulation ("reverbMix"));
        EXPECT_FLOAT_EQ ((float) s->property ("modulationModulatedNorm"), manager.getModulatedNormalisedValue ("reverbMix"));
    }
    EXPECT_FALSE (idle.shows ("hasModulation"));

    // Taken out before the change, so it keeps showing the last state it was given.
    manager.unregisterSlider (&display);
    // No engine tick follows, so the engine has not taken the change over yet; the timer has to go
    // by the manager's stored settings.
    manager.removeModulation ("reverbMix");
    manager.timerCallback();
    EXPECT_FALSE ((bool) slider.getProperties()["hasModulation"]);
    EXPECT_EQ (slider.property ("modulationValue"), 0.0);
    EXPECT_TRUE ((bool) display.getProperties()["hasModulation"]);
}

// Each end of a two-value control has its own ID and is fed on its own; an end with an empty ID
// gets no calls.
TEST_F (ModulationManagerTest, TheTimerFeedsBothEndsOfTwoValueControlsAndForgetsDestroyedOnes)
{
    attachAndPrepare();
    StandInRange rotary ("wahMinFreq", "wahMaxFreq"), horizontal ("", "delayMix");
    manager.registerTwoValueRotarySlider (&rotary);
    manager.registerTwoValueHorizontalSlider (&horizontal);
    ASSERT_TRUE (rotary.onOpenModulationEditor && rotary.onToggleModulation);

    rotary.onToggleModulation ("wahMaxFreq");
    manager.setSettings ("delayMix", lfoSettings (4, 0.3f));
    tickFor (manager.getEngine(), 10);

    // Destroyed while still registered, so the timer below must pass it over.
    auto doomed = std::make_unique<StandInSlider> ("delayMix");
    manager.registerSlider (doomed.get());
    doomed.reset();

    manager.timerCallback();
    EXPECT_FALSE (rotary.lowShown.active);
    // An inactive end is fed as well, with position 0, which differs from the -1 it starts with.
    EXPECT_EQ (rotary.lowShown.position, 0.0f);
    EXPECT_TRUE (rotary.highShown.active);
    EXPECT_FLOAT_EQ (rotary.highShown.position, manager.getModulatedNormalisedValue ("wahMaxFreq"));
    EXPECT_EQ (horizontal.lowShown.calls, 0);
    EXPECT_TRUE (horizontal.highShown.active);
    EXPECT_FLOAT_EQ (horizontal.highShown.position, manager.getModulatedNormalisedValue ("delayMix"));

    // The engine has not ticked in between, so the control is fed again although its position is
    // the same.
    manager.timerCallback();
    EXPECT_EQ (rotary.highShown.calls, 2);
}

// The timer walks every control only while something is modulated or after a record or a control
// changed; an idle editor's ticks leave every control alone. A walk shows on the range's call count.
TEST_F (ModulationManagerTest, WithNothingModulatedTheTimerWalksOnlyAfterARecordOrAControlChanged)
{
    attachAndPrepare();
    StandInRange range ("delayMix", "reverbMix");
    // Registered only in the fourth step, but made now because the checks after each step read its
    // property.
    auto late = std::make_unique<StandInSlider> ("delayMix");
    manager.registerTwoValueRotarySlider (&range);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int walks; // in two ticks after the act
        // Expected of both controls that show delayMix.
        bool delayShownActive;
    };
    // The steps run in order and build on each other. A change asks for one walk even if it leaves
    // nothing active, because a control may have to be switched off; an active record makes both
    // ticks walk.
    const Step steps[] {
        { "a new control is shown once", [] {}, 1, false },
        { "idle ticks", [] {}, 0, false },
        { "an inactive record", [&]
          { manager.setSettings ("delayMix", ModulationSettings {}); },
          1,
          false },
        { "a control registered later", [&]
          { manager.registerSlider (late.get()); },
          1,
          false },
        { "an active record walks every tick", [&]
          { manager.setSettings ("delayMix", lfoSettings (4, 0.3f)); },
          2,
          true },
        { "removing it clears the display once", [&]
          { manager.removeModulation ("delayMix"); },
          1,
          false },
        { "clearing all with nothing active", [&]
          { manager.clearAll(); },
          1,
          false },
        { "idle again", [] {}, 0, false },
    };
    for (const auto& step : steps)
    {
        step.act();
        // Counted from here, so walks of earlier steps do not add in.
        const auto before = range.lowShown.calls;
        manager.timerCallback();
        manager.timerCallback();
        EXPECT_EQ (range.lowShown.calls - before, step.walks) << step.what;
        EXPECT_EQ (range.lowShown.active, step.delayShownActive) << step.what;
        // Before the slider is registered the property is missing and reads as false.
        EXPECT_EQ ((bool) late->getProperties()["hasModulation"], step.delayShownActive) << step.what;
    }
}

// The timer compares a move with the smallest step that shows on the knob's ring. A larger move is
// passed on at once; a smaller one waits until the position is the same at two timer calls, so the
// knob still ends on the right value.
TEST_F (ModulationManagerTest, KnobsTakeModulatedPositionsThatMoveVisiblyAtOnceAndSmallerMovesOnceSettled)
{
    attachAndPrepare();
    // A square wave holds the modulation still, so the position moves only with the parameter.
    parameters.set ("globalModRate", 20.0f);
    manager.setSettings ("globalModRate", lfoSettings (4, 0.2f));
    // A ring too small for any move to show, and one on which every move shows.
    StandInSlider tiny ("globalModRate"), huge ("globalModRate");
    // The visible step is half a pixel divided by outer radius times travel. At one pixel per unit
    // that is 0.5 / (0.0001 * 4) = 1250 here, far more than the whole range 0..1, and about
    // 1.25e-7 for the other ring.
    tiny.arc = ModulatableControl::ModulationArc { { 0.0f, 0.0f }, 1.0e-4f, 0.0f, -2.0f, 2.0f };
    huge.arc = ModulatableControl::ModulationArc { { 0.0f, 0.0f }, 1.0e6f, 4.0f, -2.0f, 2.0f };
    manager.registerSlider (&tiny);
    manager.registerSlider (&huge);
    const auto drawn = [] (StandInSlider& s)
    { return (float) s.property (ModulatableControl::modulatedNormProperty); };

    tickFor (manager.getEngine(), 100);
    manager.timerCallback();
    const auto first = manager.getModulatedNormalisedValue ("globalModRate");
    EXPECT_FLOAT_EQ (drawn (tiny), first) << "switching the display on always draws the position";

    parameters.set ("globalModRate", 30.0f);
    tickFor (manager.getEngine(), 100);
    const auto moving = manager.getModulatedNormalisedValue ("globalModRate");
    // The checks below mean something only if the position has really moved.
    ASSERT_GT (std::abs (moving - first), 1.0e-3f);
    manager.timerCallback();
    EXPECT_FLOAT_EQ (drawn (tiny), first) << "an invisible move waits";
    EXPECT_FLOAT_EQ (drawn (huge), moving);
    EXPECT_FLOAT_EQ ((float) tiny.property (ModulatableControl::modulationValueProperty), manager.getNormalisedModulation ("globalModRate"))
        << "the undrawn modulation is kept fresh all the same";

    // The engine has not ticked since the last call, so the position is the same twice and counts
    // as settled.
    manager.timerCallback();
    EXPECT_FLOAT_EQ (drawn (tiny), moving) << "once the position stops, its last value is drawn";
}

// Checks the area from both sides: it must contain the part of the ring between the positions, and
// it must not grow beyond a box around that part.
TEST (ModulationArc, TheRepaintedAreaCoversTheRingBetweenTwoPositionsAndLittleElse)
{
    // Centre (100, 100), ring from radius 36 to 44, from 6 o'clock's left (-3/4 pi) round to its right.
    const auto pi = juce::MathConstants<float>::pi;
    // Position p lies at the angle -0.75 pi + 1.5 pi * p, clockwise from the top, so 0.5 is 12
    // o'clock and 0 is the lower left end.
    const ModulatableControl::ModulationArc arc { { 100.0f, 100.0f }, 40.0f, 8.0f, -0.75f * pi, 0.75f * pi };
    const auto margin = 4 + 2; // half the stroke, and antialiasing

    struct Case
    {
        float from, to;
        // The ring itself without a margin: y from 56 to 64 at the top is radius 44 down to 36.
        // The whole ring reaches down to about y 131, because its ends lie 44 * cos (pi / 4),
        // about 31, below the centre.
        juce::Rectangle<float> mustCover;
        // Widened by the margin on each side before the check.
        juce::Rectangle<float> mustStayWithin;
    };
    const Case cases[] = {
        // At 12 o'clock, both ways round: only the top of the ring.
        { 0.49f, 0.51f, { 99.0f, 56.0f, 2.0f, 8.0f }, { 90.0f, 50.0f, 20.0f, 20.0f } },
        { 0.51f, 0.49f, { 99.0f, 56.0f, 2.0f, 8.0f }, { 90.0f, 50.0f, 20.0f, 20.0f } },
        // From the left end past 9 o'clock to 12: the left bulge and the top.
        { 0.0f, 0.5f, { 56.0f, 56.0f, 44.0f, 74.0f }, { 50.0f, 50.0f, 60.0f, 90.0f } },
        // The whole ring, and positions beyond the ends clamped to it.
        { -1.0f, 2.0f, { 56.0f, 56.0f, 88.0f, 76.0f }, { 50.0f, 50.0f, 100.0f, 100.0f } },
    };
    for (const auto& c : cases)
    {
        const auto area = arc.areaBetween (c.from, c.to).toFloat();
        EXPECT_TRUE (area.contains (c.mustCover)) << c.from << " to " << c.to << ": " << area.toString();
        EXPECT_TRUE (c.mustStayWithin.expanded ((float) margin).contains (area)) << c.from << " to " << c.to << ": " << area.toString();
    }

    // Half a pixel at the outer edge (44 units, 1.5 pi of travel), at 1 and 2 pixels per unit.
    EXPECT_NEAR (arc.visibleStep (1.0f), 0.5f / (44.0f * 1.5f * pi), 1.0e-7f);
    // For this arc the step is about 0.0024 at one pixel per unit; twice the pixels halve it to
    // about 0.0012.
    EXPECT_NEAR (arc.visibleStep (2.0f), arc.visibleStep (1.0f) / 2.0f, 1.0e-7f);
}
