/*
 * Checks the test signal generator's panel against a real processor: which controls each signal
 * type shows, what the buttons and menus set in the generator, where everything lies at two
 * scales, and what a reset restores. The fixture connects the panel to the generator and the
 * parameters before giving it a size. Tests then act on a control and read either the generator or
 * the panel. The last test leaves the panel unconnected to check the reset values it holds itself.
 */
#include "tests/gui/loopers/LooperTestSupport.h"

#include "core/ZuEffectAudioProcessor.h"
#include "gui/loopers/TestAudioGeneratorComponent.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PanelWiring.h"

using zu::gui::TestAudioGeneratorComponent;
namespace lt = zu::test::loopers;

namespace
{
struct GeneratorPanelFixture : ::testing::Test
{
    GeneratorPanelFixture()
    {
        panel.setup (&generator(), &processor.parameters);
        zu::test::wireAsItsOwnerDoes (panel, processor);
        panel.setSize (250, 135);
    }

    zu::TestAudioGenerator& generator() { return processor.effectChain.testGenerator; }

    // Which of the type-dependent controls show: frequency, sweep time, direction, wear, trigger, step.
    std::string shown() const
    {
        std::string flags;
        // One digit per control, in the order given above, so "011000" means sweep time and
        // direction only. isVisible reads the control's own flag, so the panel need not be on
        // screen.
        for (const juce::Component* c : { (const juce::Component*) &panel.frequencyKnob, (const juce::Component*) &panel.sweepTimeKnob, (const juce::Component*) &panel.sweepDirectionCombo, (const juce::Component*) &panel.wearKnob, (const juce::Component*) &panel.triggerButton, (const juce::Component*) &panel.stepButton })
            flags += c->isVisible() ? '1' : '0';
        return flags;
    }

    zuCustomLookAndFeel lookAndFeel;
    ZuEffectAudioProcessor processor;
    TestAudioGeneratorComponent panel { lookAndFeel };
};
} // namespace

TEST_F (GeneratorPanelFixture, TypeShowsOnlyTheControlsItUses)
{
    const struct
    {
        // Menu ids start at one while the type starts at zero: id 18 is type 17.
        int id;
        const char* flags;
    } rows[] {
        { 1, "000000" },
        { 2, "000000" },
        { 11, "000000" },
        { 12, "000100" },
        { 13, "100000" },
        { 16, "100000" },
        { 17, "011000" },
        { 18, "011000" },
        { 19, "000010" },
        { 20, "000001" },
    };
    for (const auto& row : rows)
    {
        panel.typeCombo.setSelectedId (row.id, juce::sendNotificationSync);
        EXPECT_EQ (shown(), row.flags) << row.id << " " << panel.typeCombo.getText();
        EXPECT_EQ (panel.getShownType(), row.id - 1);
        EXPECT_TRUE (panel.gainKnob.isVisible() && panel.typeCombo.isVisible());
    }
    // getItemText takes an index, not an id, so 12 is the thirteenth entry.
    EXPECT_EQ (panel.typeCombo.getItemText (12), "Sine");

    // Automation moves the menu through its attachment, and the controls follow.
    auto* type = processor.parameters.getParameter ("testGenType");
    // The parameter takes a value from 0 to 1, so type 17 is converted first. The loop ended on id
    // 20, which shows only the step button, so the sweep controls can only appear if the menu
    // followed.
    type->setValueNotifyingHost (type->convertTo0to1 (17.0f));
    zu::test::pumpMessages();
    EXPECT_EQ (shown(), "011000");
}

TEST_F (GeneratorPanelFixture, TriggerAndStepActOnTheGeneratorAndResetLeavesTheStep)
{
    // The handlers are called directly, which runs them at once without a mouse event or a message
    // loop.
    panel.triggerButton.onClick();
    EXPECT_TRUE (generator().impulsePending.load());
    panel.stepButton.onClick();
    EXPECT_TRUE (generator().stepOn.load());
    // Two more clicks must end on again: off, then on. The step is thus on before the reset, which
    // has to leave it so.
    panel.stepButton.onClick();
    panel.stepButton.onClick();
    EXPECT_TRUE (generator().stepOn.load());

    panel.typeCombo.setSelectedId (18, juce::sendNotificationSync);
    panel.sweepDirectionCombo.setSelectedId (3, juce::sendNotificationSync);
    // The generator stores the direction from zero, so menu id 3 arrives as 2.
    EXPECT_EQ (generator().sweepDirection, 2);
    panel.frequencyKnob.setValue (1000.0, juce::sendNotificationSync);
    panel.resetParametersToDefaults();
    EXPECT_EQ (panel.typeCombo.getSelectedId(), 1);
    EXPECT_EQ (panel.sweepDirectionCombo.getSelectedId(), 1);
    // The tolerance leaves room for rounding between the knob and its parameter; the panel without
    // parameters below has to give exactly 440.
    EXPECT_NEAR (panel.frequencyKnob.getValue(), 440.0, 0.5);
    EXPECT_EQ (shown(), "000000");
    EXPECT_TRUE (generator().stepOn.load());
    EXPECT_EQ (panel.enableButton.groupTags, juce::StringArray ("global"));
    EXPECT_EQ (panel.typeCombo.groupTags, juce::StringArray ("global", "audioGenerator"));
}

TEST_F (GeneratorPanelFixture, LayoutFollowsTheScaledNumbers)
{
    const struct
    {
        float scale;
        int width, height;
        juce::Rectangle<int> toggle, type, direction, gain, typeKnob, button, meter;
    } rows[] {
        { 1.0f, 250, 135, { 4, 4, 22, 22 }, { 5, 40, 130, 22 }, { 140, 40, 85, 22 }, { 5, 70, 60, 60 }, { 65, 70, 60, 60 }, { 65, 80, 60, 22 }, { 242, 65, 3, 60 } },
        { 1.5f, 375, 202, { 6, 6, 33, 33 }, { 7, 60, 195, 33 }, { 209, 60, 127, 33 }, { 7, 105, 90, 90 }, { 97, 105, 90, 90 }, { 97, 120, 90, 33 }, { 364, 97, 4, 90 } },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        panel.setSize (row.width, row.height);
        // setSize calls resized only when the size changes, and a new scale alone is no change of
        // size; the direct call makes the layout read the scale in every row.
        panel.resized();
        EXPECT_EQ (panel.enableButton.getBounds(), row.toggle) << row.scale;
        EXPECT_EQ (panel.typeCombo.getBounds(), row.type) << row.scale;
        EXPECT_EQ (panel.sweepDirectionCombo.getBounds(), row.direction) << row.scale;
        EXPECT_EQ (panel.gainKnob.getBounds(), row.gain) << row.scale;
        EXPECT_EQ (panel.wearKnob.getBounds(), row.typeKnob) << row.scale;
        EXPECT_EQ (panel.stepButton.getBounds(), row.button) << row.scale;
        EXPECT_EQ (panel.outputMeter.getBounds(), row.meter) << row.scale;
        ASSERT_NE (panel.getStrip(), nullptr);
        // The gap to the toggle scales too: 26 + 4 = 30 at scale 1 and 39 + 6 = 45 at 1.5.
        EXPECT_EQ (panel.getStrip()->getX(), row.toggle.getRight() + (int) (4 * row.scale)) << row.scale;
    }
}

// Without setup there are no parameters to take defaults from, so the reset has to set the
// controls itself.
TEST (GeneratorPanelWithoutStore, ResetFallsBackToFixedValues)
{
    zuCustomLookAndFeel lookAndFeel;
    TestAudioGeneratorComponent panel { &lookAndFeel };
    // A slider limits values to its range, so the range must hold both 3000 and 440 for the check
    // to mean anything.
    panel.frequencyKnob.setRange (20.0, 20000.0);
    panel.frequencyKnob.setValue (3000.0);
    panel.typeCombo.setSelectedId (14, juce::sendNotificationSync);
    panel.resetParametersToDefaults();
    EXPECT_EQ (panel.typeCombo.getSelectedId(), 1);
    EXPECT_DOUBLE_EQ (panel.frequencyKnob.getValue(), 440.0);
    EXPECT_FALSE (panel.frequencyKnob.isVisible());
    EXPECT_FALSE (panel.enableButton.getToggleState());
}
