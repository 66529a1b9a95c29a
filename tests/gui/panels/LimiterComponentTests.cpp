#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/post/LimiterComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the bottom section builds it.
struct LimiterPanelFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    zu::gui::LimiterComponent panel { lookAndFeel };
    zu::dsp::Limiter& effect = processor.effectChain.limiter;

    void SetUp() override
    {
        panel.setup (&effect, &processor.parameters);
        panel.parameterRandomizableStates = &processor.parameterRandomizableStates;
        panel.configureControls();
        panel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
        layOut (1.0f);
    }

    void layOut (float scale)
    {
        lookAndFeel.uiScale = scale;
        panel.setSize (static_cast<int> (265 * scale), static_cast<int> (110 * scale));
        panel.resized();
    }

    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Every limiter parameter moved off its default.
    void moveEverything()
    {
        for (const auto& [id, plain] : changed)
            set (id, plain);
    }

    void expectDefaults()
    {
        const std::pair<const char*, float> defaults[] { { "limiterThreshold", -1.0f }, { "limiterAttack", 0.5f }, { "limiterRelease", 100.0f }, { "limiterMakeup", 0.0f }, { "limiterEnabled", 1.0f } };
        for (const auto& [id, plain] : defaults)
            EXPECT_FLOAT_EQ (value (id), plain) << id;
    }

    const std::pair<const char*, float> changed[5] { { "limiterThreshold", -20.0f }, { "limiterAttack", 5.0f }, { "limiterRelease", 500.0f }, { "limiterMakeup", 6.0f }, { "limiterEnabled", 0.0f } };
};
} // namespace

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
    EXPECT_FALSE (panel.enableToggle.getToggleState());
    EXPECT_TRUE (panel.enableToggle.parameterID.isEmpty());
    EXPECT_EQ (processor.randomizationManager.getCounts().sliders, 0u);
    EXPECT_EQ (processor.randomizationManager.getCounts().buttons, 0u);
    EXPECT_EQ (panel.stateMap, &processor.randomizableStates) << "stored, nothing more";
    EXPECT_EQ (panel.getRandomizationGroups(), juce::StringArray ({ "global", "limiter" }));
    EXPECT_EQ (panel.getStrip(), nullptr);
    EXPECT_EQ (panel.resetButton.getButtonText(), "i");
}

TEST_F (LimiterPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    const struct
    {
        float scale;
        Rect toggle, reset;
        std::array<int, 4> knobX;
        int knobY, knob;
        Rect inputMeter, outputMeter;
    } rows[] {
        { 0.75f, { 6, 3, 16, 16 }, { 25, 3, 16, 16 }, { 6, 52, 98, 144 }, 30, 45, { 3, 30, 2, 45 }, { 193, 30, 2, 45 } },
        { 1.0f, { 9, 4, 22, 22 }, { 35, 4, 22, 22 }, { 10, 72, 134, 196 }, 40, 60, { 5, 40, 3, 60 }, { 257, 40, 3, 60 } },
        { 2.0f, { 18, 8, 44, 44 }, { 70, 8, 44, 44 }, { 20, 145, 270, 395 }, 80, 120, { 10, 80, 6, 120 }, { 514, 80, 6, 120 } },
    };
    for (const auto& row : rows)
    {
        layOut (row.scale);
        SCOPED_TRACE (row.scale);
        EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (panel.enableToggle.getBounds(), row.toggle);
        EXPECT_EQ (panel.resetButton.getBounds(), row.reset);
        const zuRandomizableSlider* knobs[] { &panel.thresholdKnob, &panel.attackKnob, &panel.releaseKnob, &panel.makeupKnob };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (knobs[i]->getBounds(), Rect (row.knobX[i], row.knobY, row.knob, row.knob)) << i;
        EXPECT_EQ (panel.inputMeter.getBounds(), row.inputMeter);
        EXPECT_EQ (panel.outputMeter.getBounds(), row.outputMeter);
    }
}

TEST_F (LimiterPanelFixture, MeterTimerShowsTheLimitersPeaks)
{
    auto& settings = zu::SettingsManager::getInstance();
    const bool before = settings.getDisplaySignalLevels();

    settings.storeDisplaySignalLevels (true);
    effect.inputPeak = 2.0f;
    effect.outputPeak = 0.25f;
    panel.timerCallback();
    EXPECT_TRUE (effect.meteringEnabled.load());
    EXPECT_NEAR (panel.inputMeter.getLevel(), 6.0206f, 1.0e-3f);
    EXPECT_NEAR (panel.outputMeter.getLevel(), -12.0412f, 1.0e-3f);

    settings.storeDisplaySignalLevels (false);
    panel.timerCallback();
    EXPECT_FALSE (effect.meteringEnabled.load());
    EXPECT_FALSE (panel.inputMeter.isVisible());
    EXPECT_FALSE (panel.outputMeter.isVisible());
    settings.storeDisplaySignalLevels (before);
}

TEST_F (LimiterPanelFixture, ResetButtonReturnsAllFiveControls)
{
    moveEverything();
    panel.resetButton.triggerClick();
    zu::test::pumpMessages();
    expectDefaults();
}

TEST_F (LimiterPanelFixture, GlobalRandomizeLeavesTheLimiterWhileGlobalResetReturnsIt)
{
    moveEverything();
    processor.randomizationManager.setRandomSeed (5);
    for (int i = 0; i < 4; ++i)
        panel.randomizeParameters();
    zu::test::pumpMessages();
    for (const auto& [id, plain] : changed)
        EXPECT_FLOAT_EQ (value (id), plain) << id;

    panel.resetParametersToDefaults();
    expectDefaults();
}

TEST_F (LimiterPanelFixture, KnobsOfferNoHostMenu)
{
    int calls = 0;
    panel.setHostParameterMenuCallback ([&] (const juce::String&, juce::Point<int>)
                                        { ++calls; });
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, alt, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel.thresholdKnob, &panel.thresholdKnob, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    panel.thresholdKnob.mouseDown (event);
    panel.thresholdKnob.mouseUp (event);
    EXPECT_EQ (calls, 0);
}

TEST_F (LimiterPanelFixture, PaintsTheDisabledOverlayWhileOff)
{
    const auto snapshot = [this] (bool enabled)
    {
        set ("limiterEnabled", enabled ? 1.0f : 0.0f);
        return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    };
    const auto off = snapshot (false), on = snapshot (true);
    ASSERT_EQ (off.getWidth(), 265);
    EXPECT_NE (off.getPixelAt (130, 105), on.getPixelAt (130, 105));
}
