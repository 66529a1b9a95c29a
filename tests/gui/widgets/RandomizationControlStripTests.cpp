/*
 * Exercises a strip of controls that randomizes, resets and optionally modulates the sliders of
 * its groups. A press on its amount button turns the horizontal position into an amount from 0 to
 * 1, runs the randomization inside an optional wrapper and then reports the amount to a callback.
 * The strip owns no sliders: it goes through a registry, which also supplies the modulation
 * manager. Fixed seeds make the draws repeatable, and the last test shows that the strip also
 * works with no registry at all.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

namespace
{
// Makes a left press at any x, including points left of the button or beyond its right edge, so
// that clamping can be tested. Only mouseDown is ever sent, because the amount button acts on the
// press.
juce::MouseEvent pressAt (juce::Component& target, float x)
{
    const juce::Point<float> position { x, 2.0f };
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false };
}

// A strip over one registered slider of group "g", in a registry with a fixed seed.
struct StripFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    // Refers to the registry inside the processor, so the processor must be declared first. The
    // slider and the strip come later and are destroyed before it.
    zu::RandomizationManager& registry = processor.randomizationManager;
    zuRandomizableSlider slider;
    zu::zuRandomizationControlStrip strip;

    StripFixture()
    {
        slider.setRange (0.0, 100.0);
        slider.setValue (50.0, juce::dontSendNotification);
        slider.defaultValue = 10.0;
        slider.parameterID = "compThreshold";
        // The tag ties the slider to the strip, which is set to the same group below.
        slider.groupTags = { "g" };
        slider.lockMap = &processor.randomizableStates;
        slider.setVisible (true);
        registry.addSlider (&slider);
        // Registry and strip are seeded separately. Slider values follow the registry's seed
        // alone, which is why the twin in the first test can repeat a draw by knowing just the 7.
        registry.setRandomSeed (7);
        strip.setRandomizationManager (&registry);
        strip.setRandomizationGroups ({ "g" });
        strip.setRandomSeed (11);
        strip.setSize (strip.getRequiredWidth(), 24);
    }
};
} // namespace

TEST_F (StripFixture, OneClickRandomizesOnceInsideTheWrapperAndThenCallsBack)
{
    juce::StringArray events;
    double valueBeforeAction = -1.0;
    float amountSeen = -1.0f;
    // The wrapper decides when the action runs. Reading the slider first shows that nothing was
    // drawn before that, and the order of events shows that the callback also falls inside the
    // wrapper.
    strip.setActionWrapper ([&] (zu::zuRandomizationControlStrip::Action action)
                            {
        valueBeforeAction = slider.getValue();
        events.add ("before");
        action();
        events.add ("after"); });
    strip.setOnRandomize ([&] (float amount)
                          { amountSeen = amount;
        events.add ("callback"); });

    // A press at x equal to the width asks for the full amount, 1.
    strip.amountButton.mouseDown (pressAt (strip.amountButton, static_cast<float> (strip.amountButton.getWidth())));

    ASSERT_EQ (events.size(), 3) << events.joinIntoString (", ").toStdString();
    EXPECT_EQ (events[0], "before");
    EXPECT_EQ (events[1], "callback");
    EXPECT_DOUBLE_EQ (valueBeforeAction, 50.0) << "nothing randomized outside the wrapper";
    EXPECT_FLOAT_EQ (amountSeen, 1.0f);
    EXPECT_EQ (events[2], "after");

    // The same seed drawn once more gives the value of a single pass.
    zuRandomizableSlider twin;
    twin.setRange (0.0, 100.0);
    twin.setValue (50.0, juce::dontSendNotification);
    twin.groupTags = { "g" };
    twin.setVisible (true);
    zu::RandomizableStateMap locks;
    // A second registry with its own lock map replays the draw with equal range, starting value,
    // group, seed and amount. Had the click randomized twice, the slider would hold a later number
    // of the sequence and differ from the twin.
    zu::RandomizationManager other (locks);
    other.addSlider (&twin);
    other.setRandomSeed (7);
    other.randomizeGroups ({ "g" }, 1.0f);
    EXPECT_DOUBLE_EQ (slider.getValue(), twin.getValue());
}

TEST_F (StripFixture, ClickPositionWithinTheButtonChoosesTheAmount)
{
    const float w = static_cast<float> (strip.amountButton.getWidth());
    ASSERT_GT (w, 0.0f);
    // The amount is x divided by the width, limited to 0 to 1: a quarter of the width gives 0.25,
    // twice the width gives 1 and -5 gives 0.
    const struct
    {
        float x, amount;
    } rows[] { { 0.0f, 0.0f }, { w * 0.25f, 0.25f }, { w * 0.5f, 0.5f }, { w, 1.0f }, { w * 2.0f, 1.0f }, { -5.0f, 0.0f } };

    for (const auto& row : rows)
    {
        // Starts outside the valid range, so a callback that never comes fails the check even for
        // the rows that expect 0.
        float seen = -1.0f;
        strip.setOnRandomize ([&] (float amount)
                              { seen = amount; });
        strip.amountButton.mouseDown (pressAt (strip.amountButton, row.x));
        EXPECT_NEAR (seen, row.amount, 1.0e-6f) << "x " << row.x;
        EXPECT_NEAR (strip.amountButton.getLastAmount(), row.amount, 1.0e-6f);
    }
    // Amount 0 keeps the slider where it was.
    slider.setValue (42.0, juce::dontSendNotification);
    strip.amountButton.mouseDown (pressAt (strip.amountButton, 0.0f));
    EXPECT_DOUBLE_EQ (slider.getValue(), 42.0);
}

TEST_F (StripFixture, AStripBuiltBeforePrepareUsesTheManagerTheRegistryGetsLater)
{
    ASSERT_EQ (registry.getModulationManager(), nullptr);
    EXPECT_EQ (strip.getEffectiveModulationManager(), nullptr);
    // The strip was built and given its registry while there was no manager. It has to ask the
    // registry each time it needs one; a pointer kept from set-up would still be null.
    registry.setModulationManager (&processor.modulationManager);
    EXPECT_EQ (strip.getEffectiveModulationManager(), &processor.modulationManager);

    // This toggle makes a randomize pass cover the modulation settings as well as the slider
    // values.
    strip.modulationToggle.setToggleState (true, juce::dontSendNotification);
    strip.randomize (1.0f);
    const auto randomized = processor.modulationManager.getSettings ("compThreshold");
    // The rate is compared with that of freshly constructed settings, so any drawn rate other than
    // the default passes.
    EXPECT_NE (randomized.rate, zu::modulation::ModulationSettings {}.rate);

    // Reset removes modulation even from a locked parameter.
    processor.randomizableStates["compThreshold"] = false;
    auto on = zu::modulation::ModulationSettings {};
    // Switches the LFO on directly, so that reset certainly has something to remove, whatever the
    // random pass chose.
    on.lfoEnabled = true;
    processor.modulationManager.setSettings ("compThreshold", on);
    ASSERT_TRUE (processor.modulationManager.hasModulation ("compThreshold"));
    bool resetCalled = false;
    strip.setOnReset ([&]
                      { resetCalled = true; });
    strip.reset();
    EXPECT_FALSE (processor.modulationManager.hasModulation ("compThreshold"));
    EXPECT_TRUE (resetCalled);
}

TEST_F (StripFixture, ModulationFollowsTheToggleAndAmountZeroNeverEnablesASource)
{
    registry.setModulationManager (&processor.modulationManager);
    // The toggle is left untouched here, so even the full amount must not give the parameter any
    // modulation.
    strip.randomize (1.0f);
    EXPECT_FALSE (processor.modulationManager.hasModulation ("compThreshold"));
    EXPECT_FALSE (processor.modulationManager.getSettings ("compThreshold").lfoEnabled);

    // Calls the modulation step directly by ID, without a slider for it in the fixture. It is
    // repeated because enabling a source is a matter of chance, and at amount 0 that chance has to
    // be nil.
    for (int i = 0; i < 20; ++i)
        strip.randomizeModulation ("compRatio", 0.0f);
    const auto settings = processor.modulationManager.getSettings ("compRatio");
    const zu::modulation::ModulationSettings defaults;
    EXPECT_FALSE (settings.lfoEnabled);
    EXPECT_FALSE (settings.envEnabled);
    EXPECT_EQ (settings.rate, defaults.rate);
    EXPECT_EQ (settings.envAmount, defaults.envAmount);
}

TEST (RandomizationControlStrip, WithoutARegistryStillCallsBackAndLaysOutByScale)
{
    zu::zuRandomizationControlStrip strip;
    int randomized = 0, reset = 0;
    strip.setOnRandomize ([&] (float)
                          { ++randomized; });
    strip.setOnReset ([&]
                      { ++reset; });
    // Without a registry there is nothing to randomize or reset, yet each call must still reach
    // its callback exactly once.
    strip.randomize (0.5f);
    strip.reset();
    EXPECT_EQ (randomized, 1);
    EXPECT_EQ (reset, 1);

    // Without a look-and-feel: b 24, g 2, w 40 -> 2*24 + 2*2 + 40 - 4.
    EXPECT_EQ (strip.getRequiredWidth(), 88);
    strip.setSize (88, 24);
    // Reading from the left, the reset button takes 0 to 24, and a gap of 2 puts the amount button
    // at 26, ending at 66. Adding the gap and taking off 4 puts the toggle at 64, so it overlaps
    // the amount button by 2 pixels and ends at 88.
    EXPECT_EQ (strip.resetButton.getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    EXPECT_EQ (strip.amountButton.getBounds(), juce::Rectangle<int> (26, 4, 40, 20));
    EXPECT_EQ (strip.modulationToggle.getBounds(), juce::Rectangle<int> (64, 0, 24, 24));
}
