#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/post/OutputComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the Post tab builds it, level sources included when a test asks for them.
struct OutputPanelFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    zu::gui::OutputComponent panel { lookAndFeel };
    float preOutput = 0.0f, finalOutput = 0.0f;

    void SetUp() override
    {
        panel.setup (&processor.parameters);
        panel.parameterRandomizableStates = &processor.parameterRandomizableStates;
        panel.configureControls();
        layOut (1.0f);
    }

    void wire()
    {
        panel.setLevelSources ([this]
                               { return preOutput; },
                               [this]
                               { return finalOutput; });
        panel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
    }

    void layOut (float scale)
    {
        lookAndFeel.uiScale = scale;
        panel.setSize (static_cast<int> (205 * scale), static_cast<int> (135 * scale));
        panel.resized();
    }

    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
};
} // namespace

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
    EXPECT_EQ (panel.enableToggle.getParentComponent(), nullptr) << "the output stage has no switch";
    EXPECT_EQ (panel.resetButton.getButtonText(), "i");
}

TEST_F (OutputPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    const struct
    {
        float scale;
        Rect reset, gain, pan, delay, invert, inputMeter, outputMeter;
    } rows[] {
        { 0.75f, { 6, 3, 16, 16 }, { 6, 30, 45, 45 }, { 52, 30, 45, 45 }, { 98, 30, 45, 45 }, { 13, 78, 75, 16 }, { 3, 30, 2, 45 }, { 148, 30, 2, 45 } },
        { 1.0f, { 9, 4, 22, 22 }, { 10, 40, 60, 60 }, { 72, 40, 60, 60 }, { 134, 40, 60, 60 }, { 20, 105, 100, 22 }, { 5, 40, 3, 60 }, { 197, 40, 3, 60 } },
        { 2.0f, { 18, 8, 44, 44 }, { 20, 80, 120, 120 }, { 145, 80, 120, 120 }, { 270, 80, 120, 120 }, { 40, 210, 200, 44 }, { 10, 80, 6, 120 }, { 394, 80, 6, 120 } },
    };
    for (const auto& row : rows)
    {
        layOut (row.scale);
        SCOPED_TRACE (row.scale);
        EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (panel.resetButton.getBounds(), row.reset);
        EXPECT_EQ (panel.gainKnob.getBounds(), row.gain);
        EXPECT_EQ (panel.panKnob.getBounds(), row.pan);
        EXPECT_EQ (panel.delayKnob.getBounds(), row.delay);
        EXPECT_EQ (panel.invertToggle.getBounds(), row.invert);
        EXPECT_EQ (panel.inputMeter.getBounds(), row.inputMeter);
        EXPECT_EQ (panel.outputMeter.getBounds(), row.outputMeter);
    }
}

TEST_F (OutputPanelFixture, MetersShowTheLevelSourcesOnceTheyAreSet)
{
    auto& settings = zu::SettingsManager::getInstance();
    const bool before = settings.getDisplaySignalLevels();
    settings.storeDisplaySignalLevels (true);

    panel.timerCallback();
    EXPECT_FLOAT_EQ (panel.inputMeter.getLevel(), -60.0f) << "no source yet: the meter keeps its level";
    EXPECT_FLOAT_EQ (panel.outputMeter.getLevel(), -60.0f);

    wire();
    preOutput = 0.5f;
    finalOutput = 1.0f;
    panel.timerCallback();
    EXPECT_NEAR (panel.inputMeter.getLevel(), -6.0206f, 1.0e-3f) << "left: the level before the output stage";
    EXPECT_NEAR (panel.outputMeter.getLevel(), 0.0f, 1.0e-4f) << "right: the final output";
    finalOutput = 0.0f;
    panel.timerCallback();
    EXPECT_LT (panel.outputMeter.getLevel(), 0.0f) << "a zero level falls towards -100 dB";

    settings.storeDisplaySignalLevels (false);
    panel.timerCallback();
    EXPECT_FALSE (panel.inputMeter.isVisible());
    EXPECT_FALSE (panel.outputMeter.isVisible());
    settings.storeDisplaySignalLevels (before);
}

TEST_F (OutputPanelFixture, ResetButtonReturnsLockedControlsButNeedsTheRegistry)
{
    set ("outputGain", 6.0f);
    panel.resetButton.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("outputGain"), 6.0f) << "nothing without a registry";

    wire();
    processor.randomizableStates["outputGain"] = false;
    const std::pair<const char*, float> changed[] { { "outputGain", 6.0f }, { "outputPan", -0.5f }, { "delayRightSamples", 300.0f }, { "invertRight", 1.0f } };
    for (const auto& [id, plain] : changed)
        set (id, plain);

    panel.resetButton.triggerClick();
    zu::test::pumpMessages();
    for (const auto& [id, plain] : changed)
        EXPECT_FLOAT_EQ (value (id), 0.0f) << id;
}

TEST_F (OutputPanelFixture, PanelResetAndRandomizeReachEveryControl)
{
    set ("outputPan", 1.0f);
    set ("invertRight", 1.0f);
    panel.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (value ("outputPan"), 0.0f);
    EXPECT_FLOAT_EQ (value ("invertRight"), 0.0f);

    panel.randomizeParameters();
    EXPECT_FLOAT_EQ (value ("outputGain"), 0.0f) << "nothing without a registry";

    wire();
    processor.randomizationManager.setRandomSeed (11);
    panel.randomizeParameters();
    zu::test::pumpMessages();
    EXPECT_NE (value ("outputGain"), 0.0f);
    EXPECT_NE (value ("delayRightSamples"), 0.0f);
}

TEST_F (OutputPanelFixture, CtrlClickAsksForModulationOnlyWithoutAnEditorCallback)
{
    std::vector<std::pair<juce::String, juce::String>> requests;
    panel.onModulationRequest = [&] (const juce::String& id, const juce::String& name)
    { requests.emplace_back (id, name); };

    const auto press = [this] (juce::Component& knob, juce::ModifierKeys mods)
    {
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        panel.mouseDown (event);
    };
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    press (panel.gainKnob, ctrl);
    press (panel.panKnob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    press (panel.delayKnob, ctrl);
    panel.panKnob.onOpenModulationEditor = [] (const juce::String&, const juce::String&, juce::Rectangle<int>) {};
    press (panel.panKnob, ctrl);

    const std::vector<std::pair<juce::String, juce::String>> expected { { "outputGain", "Output Gain" }, { "delayRightSamples", "Delay R" } };
    EXPECT_EQ (requests, expected);
}

TEST_F (OutputPanelFixture, PaintsWithoutAnyDisabledOverlay)
{
    const auto snapshot = [this] (bool hiddenToggle)
    {
        panel.enableToggle.setToggleState (hiddenToggle, juce::dontSendNotification);
        panel.repaint();
        return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    };
    const auto a = snapshot (false), b = snapshot (true);
    ASSERT_EQ (a.getWidth(), 205);
    for (const auto& point : { juce::Point<int> (40, 70), juce::Point<int> (100, 120), juce::Point<int> (150, 20) })
        EXPECT_EQ (a.getPixelAt (point.x, point.y), b.getPixelAt (point.x, point.y));
}
