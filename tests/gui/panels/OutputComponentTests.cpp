/*
 * Tests the output stage panel: three knobs, an invert toggle, a reset button and two meters, with
 * no enable switch. Unlike an effect panel, it gets its meter levels from two callbacks. The
 * fixture sets up and builds the panel without level sources or registry, and wire() supplies both
 * later, so a test can look at the state before and after. Without the registry the panel's own
 * reset still works, while the reset button and randomize do nothing.
 */
#include "gui/panels/post/OutputComponent.h"
#include "tests/gui/panels/BuiltPanelFixture.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the Post tab builds it; wire() adds the level sources and the registry.
struct OutputPanelFixture : zu::test::BuiltPanelFixture<zu::gui::OutputComponent>
{
    // Stand in for the processor's levels. The callbacks read them anew at each call, so a test
    // only has to assign a value and run the timer.
    float preOutput = 0.0f, finalOutput = 0.0f;

    void SetUp() override
    {
        panel.setup (&processor.parameters);
        // The final false leaves the registry out; tests that need it call wire() themselves.
        build ({ 1130, 300, 205, 135 }, false);
    }

    void wire()
    {
        panel.setLevelSources ([this]
                               { return preOutput; },
                               [this]
                               { return finalOutput; });
        // Needed before the reset button or a randomize can have any effect.
        panel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
    }
};
} // namespace

// The parameters are set to values other than the common default of 0, so a knob that did not
// follow its parameter would be noticed.
TEST_F (OutputPanelFixture, EveryControlCarriesItsParameterTagsAndDefault)
{
    wire();
    const juce::StringArray tags { "global", "output" };
    const struct
    {
        zuRandomizableSlider* knob;
        const char* id;
        const char* name;
        float plain;
    } knobs[] {
        { &panel.gainKnob, "outputGain", "Output", -6.0f },
        { &panel.panKnob, "outputPan", "Pan", 0.5f },
        { &panel.delayKnob, "delayRightSamples", "Delay R", 120.0f },
    };
    for (const auto& row : knobs)
    {
        set (row.id, row.plain);
        EXPECT_EQ (row.knob->parameterID, row.id);
        EXPECT_EQ (row.knob->getName(), row.name);
        EXPECT_EQ (row.knob->groupTags, tags) << row.id;
        EXPECT_DOUBLE_EQ (row.knob->defaultValue, 0.0) << row.id;
        EXPECT_NEAR (row.knob->getValue(), row.plain, 1.0e-4) << row.id;
        EXPECT_EQ (row.knob->getTextBoxWidth(), 60);
    }
    EXPECT_TRUE (panel.gainKnob.getTextFromValue (0.0).endsWith (" dB"));
    EXPECT_TRUE (panel.delayKnob.getTextFromValue (0.0).endsWith (" smp"));

    set ("invertRight", 1.0f);
    EXPECT_TRUE (panel.invertToggle.getToggleState());
    EXPECT_EQ (panel.invertToggle.parameterID, "invertRight");
    EXPECT_EQ (panel.invertToggle.groupTags, tags);
    EXPECT_EQ (panel.invertToggle.getButtonText(), "invert R");

    EXPECT_EQ (panel.getRandomizationGroups(), tags);
    EXPECT_EQ (panel.getStrip(), nullptr);
    // The button exists as a member inherited by the panel but has no parent, so it is neither
    // shown nor clickable.
    EXPECT_EQ (panel.enableButton.getParentComponent(), nullptr) << "the output stage has no switch";
    EXPECT_EQ (panel.resetButton.getButtonText(), "i");
}

// The right meter fits a position counted from the right edge: 205 - 5 - 3 = 197 in the middle
// column, and 153 - 3 - 2 = 148 in the first, where 205 * 0.75 is cut to 153.
TEST_F (OutputPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    expectBoundsAtScales ({
        { &panel.resetButton, { Rect (6, 3, 16, 16), Rect (9, 4, 22, 22), Rect (18, 8, 44, 44) } },
        { &panel.gainKnob, { Rect (6, 30, 45, 45), Rect (10, 40, 60, 60), Rect (20, 80, 120, 120) } },
        { &panel.panKnob, { Rect (52, 30, 45, 45), Rect (72, 40, 60, 60), Rect (145, 80, 120, 120) } },
        { &panel.delayKnob, { Rect (98, 30, 45, 45), Rect (134, 40, 60, 60), Rect (270, 80, 120, 120) } },
        { &panel.invertToggle, { Rect (13, 78, 75, 16), Rect (20, 105, 100, 22), Rect (40, 210, 200, 44) } },
        { &panel.inputMeter, { Rect (3, 30, 2, 45), Rect (5, 40, 3, 60), Rect (10, 80, 6, 120) } },
        { &panel.outputMeter, { Rect (148, 30, 2, 45), Rect (197, 40, 3, 60), Rect (394, 80, 6, 120) } },
    });
}

TEST_F (OutputPanelFixture, MetersShowTheLevelSourcesOnceTheyAreSet)
{
    zu::test::ScopedSignalLevelDisplay display (true);

    // Running the timer without sources must be harmless: the meters simply stay at their resting
    // level of -60 dB.
    panel.timerCallback();
    EXPECT_FLOAT_EQ (panel.inputMeter.getLevel(), -60.0f) << "no source yet: the meter keeps its level";
    EXPECT_FLOAT_EQ (panel.outputMeter.getLevel(), -60.0f);

    wire();
    preOutput = 0.5f;
    finalOutput = 1.0f;
    panel.timerCallback();
    // A level of 0.5 is 20 * log10(0.5) = -6.02 dB. The meter gets there from -60 dB in a single
    // tick, so rises are not smoothed.
    EXPECT_NEAR (panel.inputMeter.getLevel(), -6.0206f, 1.0e-3f) << "left: the level before the output stage";
    EXPECT_NEAR (panel.outputMeter.getLevel(), 0.0f, 1.0e-4f) << "right: the final output";
    finalOutput = 0.0f;
    panel.timerCallback();
    // Falls are gradual, so one tick does not reach the floor. With a release step of 0.15, as in
    // the HP/LP meter helper, it would go from 0 to -100 * 0.15 = -15 dB. Only the direction is
    // checked here.
    EXPECT_LT (panel.outputMeter.getLevel(), 0.0f) << "a zero level falls towards -100 dB";

    display.set (false);
    panel.timerCallback();
    EXPECT_FALSE (panel.inputMeter.isVisible());
    EXPECT_FALSE (panel.outputMeter.isVisible());
}

// A lock protects a control from randomize, not from the reset button, which returns locked
// controls as well.
TEST_F (OutputPanelFixture, ResetButtonReturnsLockedControlsButNeedsTheRegistry)
{
    set ("outputGain", 6.0f);
    panel.resetButton.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("outputGain"), 6.0f) << "nothing without a registry";

    wire();
    // In this map false means locked.
    processor.randomizableStates["outputGain"] = false;
    setAll ({ { "outputGain", 6.0f }, { "outputPan", -0.5f }, { "delayRightSamples", 300.0f }, { "invertRight", 1.0f } });
    panel.resetButton.triggerClick();
    zu::test::pumpMessages();
    expectValues ({ { "outputGain", 0.0f }, { "outputPan", 0.0f }, { "delayRightSamples", 0.0f }, { "invertRight", 0.0f } });
}

TEST_F (OutputPanelFixture, PanelResetAndRandomizeReachEveryControl)
{
    set ("outputPan", 1.0f);
    set ("invertRight", 1.0f);
    // Runs before wire() on purpose: this reset writes the parameters directly and needs no
    // registry, unlike the reset button and randomize.
    panel.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (value ("outputPan"), 0.0f);
    EXPECT_FLOAT_EQ (value ("invertRight"), 0.0f);

    panel.randomizeParameters();
    // The gain was never moved in this test, so 0 means that the randomize did not touch it.
    EXPECT_FLOAT_EQ (value ("outputGain"), 0.0f) << "nothing without a registry";

    wire();
    // A fixed seed makes the draws repeatable, so the inequality checks below do not depend on
    // luck.
    processor.randomizationManager.setRandomSeed (11);
    panel.randomizeParameters();
    zu::test::pumpMessages();
    EXPECT_NE (value ("outputGain"), 0.0f);
    EXPECT_NE (value ("delayRightSamples"), 0.0f);
}

// The panel handles clicks on its knobs itself. It asks for modulation on a ctrl-click, unless the
// knob has its own editor callback, which then takes precedence.
TEST_F (OutputPanelFixture, CtrlClickAsksForModulationOnlyWithoutAnEditorCallback)
{
    std::vector<std::pair<juce::String, juce::String>> requests;
    panel.onModulationRequest = [&] (const juce::String& id, const juce::String& name)
    { requests.emplace_back (id, name); };

    // Calls the panel's handler directly with an event that originates from the knob, which is how
    // the panel tells the knobs apart.
    const auto press = [this] (juce::Component& knob, juce::ModifierKeys mods)
    { panel.mouseDown (zu::test::pressOn (knob, mods)); };
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    press (panel.gainKnob, ctrl);
    press (panel.panKnob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    press (panel.delayKnob, ctrl);
    // An empty handler is enough: its mere presence must keep the panel from sending a request for
    // this knob.
    panel.panKnob.onOpenModulationEditor = [] (const juce::String&, const juce::String&, juce::Rectangle<int>) {};
    press (panel.panKnob, ctrl);

    // The plain click on the pan knob and its later ctrl-click are both absent. The gain is
    // reported as "Output Gain" although its knob is named "Output", so the name does not come
    // from the knob.
    const std::vector<std::pair<juce::String, juce::String>> expected { { "outputGain", "Output Gain" }, { "delayRightSamples", "Delay R" } };
    EXPECT_EQ (requests, expected);
}

TEST_F (OutputPanelFixture, PaintsWithoutAnyDisabledOverlay)
{
    const auto snapshot = [this] (bool hiddenToggle)
    {
        // Changes the unparented switch silently. If painting looked at its state, the two
        // snapshots would differ.
        panel.enableButton.setToggleState (hiddenToggle, juce::dontSendNotification);
        panel.repaint();
        return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    };
    const auto a = snapshot (false), b = snapshot (true);
    ASSERT_EQ (a.getWidth(), 205);
    // The points lie on the gain knob, on the invert toggle and on an empty part of the top row,
    // so both controls and background are sampled.
    for (const auto& point : { juce::Point<int> (40, 70), juce::Point<int> (100, 120), juce::Point<int> (150, 20) })
        EXPECT_EQ (a.getPixelAt (point.x, point.y), b.getPixelAt (point.x, point.y));
}
