/*
 * Tests a limiter panel whose controls are bound to their parameters but kept out of the
 * randomization registry: the knobs have no parameter ID, no tags and no lock map. Global
 * randomize therefore changes nothing here, while the reset button and the global reset still
 * bring the values back. The fixture sets the panel up and then builds it at a fixed place. Tests
 * move the parameters off their defaults, act on the panel, and compare the result with one of the
 * two value lists.
 */
#include "gui/panels/post/LimiterComponent.h"
#include "tests/gui/panels/BuiltPanelFixture.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the bottom section builds it, beside the looper.
struct LimiterPanelFixture : zu::test::BuiltPanelFixture<zu::gui::LimiterComponent>
{
    zu::dsp::Limiter& effect = processor.effectChain.limiter;

    void SetUp() override
    {
        panel.setup (&effect, &processor.parameters);
        build ({ 659, 5, 265, 110 });
    }

    // Each value differs from its default, so both a control missed by a reset and one touched by
    // a randomize show up. The switch is moved to off because this effect is on by default.
    void moveEverything() { setAll ({ { "limiterThreshold", -20.0f }, { "limiterAttack", 5.0f }, { "limiterRelease", 500.0f }, { "limiterMakeup", 6.0f }, { "limiterEnabled", 0.0f } }); }
    // Repeats the numbers written by moveEverything(), so the two lists have to be changed
    // together.
    void expectMoved() { expectValues ({ { "limiterThreshold", -20.0f }, { "limiterAttack", 5.0f }, { "limiterRelease", 500.0f }, { "limiterMakeup", 6.0f }, { "limiterEnabled", 0.0f } }); }
    void expectDefaults() { expectValues ({ { "limiterThreshold", -1.0f }, { "limiterAttack", 0.5f }, { "limiterRelease", 100.0f }, { "limiterMakeup", 0.0f }, { "limiterEnabled", 1.0f } }); }
};
} // namespace

// An empty parameter ID here does not mean an unbound knob: the knob still shows its parameter's
// value, but the registry has nothing to find it by.
TEST_F (LimiterPanelFixture, KnobsAreBoundButStayOutOfTheRegistry)
{
    const struct
    {
        zuRandomizableSlider* knob;
        const char* id;
        const char* name;
        double defaultValue;
    } knobs[] {
        { &panel.thresholdKnob, "limiterThreshold", "Threshold", -1.0 },
        { &panel.attackKnob, "limiterAttack", "Attack", 0.5 },
        { &panel.releaseKnob, "limiterRelease", "Release", 100.0 },
        { &panel.makeupKnob, "limiterMakeup", "Makeup", 0.0 },
    };
    // Moves the values first, so that a knob showing only its own default would fail the
    // comparison below.
    moveEverything();
    for (const auto& row : knobs)
    {
        EXPECT_NEAR (row.knob->getValue(), value (row.id), 1.0e-4) << row.id;
        EXPECT_EQ (row.knob->getName(), row.name);
        EXPECT_NEAR (row.knob->defaultValue, row.defaultValue, 1.0e-5) << "the double-click default";
        EXPECT_TRUE (row.knob->parameterID.isEmpty()) << row.id;
        EXPECT_TRUE (row.knob->groupTags.isEmpty());
        EXPECT_EQ (row.knob->lockMap, nullptr);
    }
    // The switch starts on, so reading off here proves that it follows its parameter.
    EXPECT_FALSE (panel.enableButton.getToggleState());
    EXPECT_TRUE (panel.enableButton.parameterID.isEmpty());
    EXPECT_EQ (processor.randomizationManager.getCounts().sliders, 0u);
    EXPECT_EQ (processor.randomizationManager.getCounts().buttons, 0u);
    // The panel keeps the state map pointer although its knobs were given no lock map, so a
    // non-null map here does not mean that anything can be locked.
    EXPECT_EQ (panel.stateMap, &processor.randomizableStates) << "stored, nothing more";
    EXPECT_EQ (panel.getRandomizationGroups(), juce::StringArray ({ "global", "limiter" }));
    EXPECT_EQ (panel.getStrip(), nullptr);
    EXPECT_EQ (panel.resetButton.getButtonText(), "i");
}

// The three columns fit the scales 0.75, 1 and 2. Positions add up from truncated pieces: the
// knobs are 46, 62 and 125 pixels apart, so the last one is at 6 + 3 * 46 = 144 in the first
// column, whereas 196 * 0.75 would give 147.
TEST_F (LimiterPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    expectBoundsAtScales ({
        { &panel.enableButton, { Rect (6, 3, 16, 16), Rect (9, 4, 22, 22), Rect (18, 8, 44, 44) } },
        { &panel.resetButton, { Rect (25, 3, 16, 16), Rect (35, 4, 22, 22), Rect (70, 8, 44, 44) } },
        { &panel.thresholdKnob, { Rect (6, 30, 45, 45), Rect (10, 40, 60, 60), Rect (20, 80, 120, 120) } },
        { &panel.attackKnob, { Rect (52, 30, 45, 45), Rect (72, 40, 60, 60), Rect (145, 80, 120, 120) } },
        { &panel.releaseKnob, { Rect (98, 30, 45, 45), Rect (134, 40, 60, 60), Rect (270, 80, 120, 120) } },
        { &panel.makeupKnob, { Rect (144, 30, 45, 45), Rect (196, 40, 60, 60), Rect (395, 80, 120, 120) } },
        { &panel.inputMeter, { Rect (3, 30, 2, 45), Rect (5, 40, 3, 60), Rect (10, 80, 6, 120) } },
        { &panel.outputMeter, { Rect (193, 30, 2, 45), Rect (257, 40, 3, 60), Rect (514, 80, 6, 120) } },
    });
}

TEST_F (LimiterPanelFixture, MeterTimerShowsTheLimitersPeaks)
{
    // As linear levels, 2.0 is about +6 dB and 0.25 about -12 dB, far enough apart not to be
    // mistaken for each other.
    expectMeterTicks (effect, 2.0f, 0.25f);
}

TEST_F (LimiterPanelFixture, ResetButtonReturnsAllFiveControls)
{
    moveEverything();
    // triggerClick() only posts the click, so messages must be pumped before the result can be
    // read.
    panel.resetButton.triggerClick();
    zu::test::pumpMessages();
    expectDefaults();
}

TEST_F (LimiterPanelFixture, GlobalRandomizeLeavesTheLimiterWhileGlobalResetReturnsIt)
{
    moveEverything();
    processor.randomizationManager.setRandomSeed (5);
    // Several passes with a fixed seed make the outcome repeatable and leave little room for a
    // draw that happens to land on the moved values.
    for (int i = 0; i < 4; ++i)
        panel.randomizeParameters();
    zu::test::pumpMessages();
    expectMoved();

    // This reset is read without pumping, so it has to write the parameters before it returns.
    panel.resetParametersToDefaults();
    expectDefaults();
}

TEST_F (LimiterPanelFixture, KnobsOfferNeitherHostMenuNorLock)
{
    int calls = 0;
    panel.setHostParameterMenuCallback ([&] (const juce::String&, juce::Point<int>)
                                        { ++calls; });
    // A copy, not a reference, because the presses below must be compared with the earlier state.
    const auto before = processor.randomizableStates;
    // The cast gives both entries the type int: combining two flags yields int, while a single
    // flag keeps its enum type, and a braced list in a loop needs one common type.
    for (const int mods : { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, int (juce::ModifierKeys::rightButtonModifier) })
    {
        const auto event = zu::test::pressOn (panel.thresholdKnob, juce::ModifierKeys (mods));
        panel.thresholdKnob.mouseDown (event);
        panel.thresholdKnob.mouseUp (event);
    }
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (processor.randomizableStates, before) << "a right click locks nothing";
    EXPECT_FLOAT_EQ (value ("limiterThreshold"), -1.0f);
}

TEST_F (LimiterPanelFixture, PaintsTheDisabledOverlayWhileOff)
{
    const auto [off, on] = snapshotsOffAndOn ("limiterEnabled");
    ASSERT_EQ (off.getWidth(), 265);
    // The point lies below the knobs and meters, which end at y = 100, so a difference here comes
    // from the overlay and not from a control.
    EXPECT_NE (off.getPixelAt (130, 105), on.getPixelAt (130, 105));
}
