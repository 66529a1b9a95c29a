#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/post/TremoloComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the Post tab builds it.
struct TremoloPanelFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    zu::gui::TremoloComponent panel { lookAndFeel };
    zu::dsp::Tremolo& effect = processor.effectChain.tremolo;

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
        panel.setSize (static_cast<int> (210 * scale), static_cast<int> (135 * scale));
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

TEST_F (TremoloPanelFixture, EveryControlCarriesItsParameterTagsAndDefault)
{
    auto& tempo = panel.tempoControl;
    const juce::StringArray own { "global", "tremolo" };
    const struct
    {
        zuRandomizableSlider* knob;
        const char* id;
        float plain;
        double defaultValue;
    } knobs[] {
        { &tempo.getLeftValueKnob(), "tremoloLeftRate", 3.0f, 5.0 },
        { &tempo.getRightValueKnob(), "tremoloRightRate", 3.0f, 5.0 },
        { &tempo.getLeftNoteKnob(), "tremoloLeftNoteValue", 10.0f, 7.0 },
        { &tempo.getRightNoteKnob(), "tremoloRightNoteValue", 12.0f, 7.0 },
        { &panel.depthKnob, "tremoloDepth", 0.25f, 0.5 },
    };
    for (const auto& row : knobs)
    {
        set (row.id, row.plain);
        EXPECT_EQ (row.knob->parameterID, row.id);
        EXPECT_EQ (row.knob->groupTags, own) << row.id;
        EXPECT_DOUBLE_EQ (row.knob->defaultValue, row.defaultValue) << row.id;
        EXPECT_NEAR (row.knob->getValue(), row.plain, 1.0e-4) << row.id;
        EXPECT_EQ (row.knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    }
    EXPECT_EQ (tempo.getLeftValueKnob().getTextBoxWidth(), 70);
    EXPECT_EQ (panel.depthKnob.getTextBoxWidth(), 60);

    set ("tremoloWaveform", 2.0f);
    EXPECT_EQ (panel.waveformBox.parameterID, "tremoloWaveform");
    EXPECT_EQ (panel.waveformBox.getSelectedId(), 3);
    EXPECT_EQ (panel.waveformBox.getText(), "Square");
    EXPECT_EQ (panel.waveformBox.defaultItemId, 1);
    EXPECT_EQ (panel.waveformBox.groupTags, own);

    set ("tremoloEnabled", 1.0f);
    EXPECT_TRUE (panel.enableToggle.getToggleState());
    EXPECT_EQ (panel.enableToggle.parameterID, "tremoloEnabled");
    EXPECT_EQ (panel.enableToggle.groupTags, juce::StringArray ({ "global" })) << "the strip never switches the effect";

    EXPECT_EQ (panel.getRandomizationGroups(), own);
    EXPECT_EQ (panel.getStrip()->getRandomizationGroups(), juce::StringArray ({ "tremolo" }));
    EXPECT_EQ (panel.groupFrame.getText(), "tremolo");
    EXPECT_EQ (panel.enableToggle.getTooltip(), "Enable/disable tremolo");
}

TEST_F (TremoloPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    const struct
    {
        float scale;
        Rect toggle;
        int stripX;
        Rect tempo, depth, waveform, inputMeter, outputMeter;
    } rows[] {
        { 0.75f, { 6, 3, 16, 16 }, 25, { 6, 30, 97, 45 }, { 103, 30, 45, 45 }, { 3, 78, 60, 16 }, { 3, 30, 2, 45 }, { 152, 30, 2, 45 } },
        { 1.0f, { 9, 4, 22, 22 }, 35, { 10, 40, 130, 60 }, { 140, 40, 60, 60 }, { 5, 105, 80, 22 }, { 5, 40, 3, 60 }, { 202, 40, 3, 60 } },
        { 2.0f, { 18, 8, 44, 44 }, 70, { 20, 80, 260, 120 }, { 280, 80, 120, 120 }, { 10, 210, 160, 44 }, { 10, 80, 6, 120 }, { 404, 80, 6, 120 } },
    };
    for (const auto& row : rows)
    {
        layOut (row.scale);
        SCOPED_TRACE (row.scale);
        EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (panel.enableToggle.getBounds(), row.toggle);
        EXPECT_EQ (panel.getStrip()->getBounds(), Rect (row.stripX, row.toggle.getY(), panel.getStrip()->getRequiredWidth(), row.toggle.getHeight()));
        EXPECT_EQ (panel.tempoControl.getBounds(), row.tempo);
        EXPECT_EQ (panel.depthKnob.getBounds(), row.depth);
        EXPECT_EQ (panel.waveformBox.getBounds(), row.waveform);
        EXPECT_EQ (panel.inputMeter.getBounds(), row.inputMeter);
        EXPECT_EQ (panel.outputMeter.getBounds(), row.outputMeter);
    }
}

TEST_F (TremoloPanelFixture, MeterTimerShowsTheTremolosPeaks)
{
    auto& settings = zu::SettingsManager::getInstance();
    const bool before = settings.getDisplaySignalLevels();

    settings.storeDisplaySignalLevels (true);
    effect.inputPeak = 0.5f;
    effect.outputPeak = 2.0f;
    panel.timerCallback();
    EXPECT_TRUE (effect.meteringEnabled.load());
    EXPECT_NEAR (panel.inputMeter.getLevel(), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (panel.outputMeter.getLevel(), 6.0206f, 1.0e-3f);
    EXPECT_TRUE (panel.outputMeter.isClipping());

    settings.storeDisplaySignalLevels (false);
    panel.timerCallback();
    EXPECT_FALSE (effect.meteringEnabled.load());
    EXPECT_FALSE (panel.inputMeter.isVisible());
    settings.storeDisplaySignalLevels (before);
}

TEST_F (TremoloPanelFixture, StripRandomizeLeavesTheSwitchWhileThePanelsMayFlipIt)
{
    set ("tremoloEnabled", 1.0f);
    processor.randomizationManager.setRandomSeed (3);
    for (int i = 0; i < 12; ++i)
    {
        effect.enableCrossfade.restartRequested = false;
        panel.getStrip()->randomize (1.0f);
        zu::test::pumpMessages();
        ASSERT_TRUE (effect.enableCrossfade.restartRequested.load());
        ASSERT_FLOAT_EQ (value ("tremoloEnabled"), 1.0f) << i;
    }
    EXPECT_NE (value ("tremoloDepth"), 0.5f);

    bool flipped = false;
    for (int i = 0; i < 12 && ! flipped; ++i)
    {
        panel.randomizeParameters();
        zu::test::pumpMessages();
        flipped = value ("tremoloEnabled") < 0.5f;
    }
    EXPECT_TRUE (flipped);
}

TEST_F (TremoloPanelFixture, PanelResetKeepsNoteValuesWhileTheStripResetReturnsThem)
{
    const std::pair<const char*, float> changed[] {
        { "tremoloLeftRate", 9.0f }, { "tremoloRightRate", 11.0f }, { "tremoloDepth", 0.9f }, { "tremoloWaveform", 2.0f }, { "tremoloEnabled", 1.0f }, { "tremoloLeftNoteValue", 12.0f }, { "tremoloRightNoteValue", 3.0f }, { "tremoloRateLinked", 0.0f }
    };
    for (const auto& [id, plain] : changed)
        set (id, plain);

    panel.resetParametersToDefaults();
    const std::pair<const char*, float> afterPanelReset[] {
        { "tremoloLeftRate", 5.0f }, { "tremoloRightRate", 5.0f }, { "tremoloDepth", 0.5f }, { "tremoloWaveform", 0.0f }, { "tremoloEnabled", 0.0f }, { "tremoloLeftNoteValue", 12.0f }, { "tremoloRightNoteValue", 3.0f }, { "tremoloRateLinked", 0.0f }
    };
    for (const auto& [id, plain] : afterPanelReset)
        EXPECT_FLOAT_EQ (value (id), plain) << id;

    set ("tremoloEnabled", 1.0f);
    panel.getStrip()->reset();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("tremoloLeftNoteValue"), 7.0f);
    EXPECT_FLOAT_EQ (value ("tremoloRightNoteValue"), 7.0f);
    EXPECT_FLOAT_EQ (value ("tremoloEnabled"), 1.0f);
}

TEST_F (TremoloPanelFixture, SyncedNoteValuesFollowAFixedTempo)
{
    set ("tremoloTempoSync", 1.0f);
    ASSERT_TRUE (panel.tempoControl.isSynced());
    // "1/8" is two cycles a beat: 4 Hz at 120 BPM, whatever the host plays.
    panel.tempoControl.getLeftNoteKnob().setValue (10.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("tremoloLeftRate"), 4.0f, 1.0e-4f);
}

TEST_F (TremoloPanelFixture, PaintsTheDisabledOverlayWhileOff)
{
    const auto snapshot = [this] (bool enabled)
    {
        set ("tremoloEnabled", enabled ? 1.0f : 0.0f);
        return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    };
    const auto off = snapshot (false), on = snapshot (true);
    ASSERT_EQ (off.getWidth(), 210);
    EXPECT_NE (off.getPixelAt (100, 120), on.getPixelAt (100, 120));
}
