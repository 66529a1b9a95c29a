/*
 * Checks the tremolo panel in both directions: parameters written through the fixture must appear
 * in the controls, and panel or strip actions must arrive in the parameters. The base fixture
 * supplies the processor, the panel and the helpers, and this one adds the tremolo and the panel's
 * place in the editor. Much of the code is about how far an action reaches, since the panel and
 * its strip treat the enable switch and the note values differently.
 */
#include "gui/panels/post/TremoloComponent.h"
#include "tests/gui/panels/BuiltPanelFixture.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the Post tab builds it.
struct TremoloPanelFixture : zu::test::BuiltPanelFixture<zu::gui::TremoloComponent>
{
    // The processor comes from the base fixture, which is constructed before this member, so the
    // reference can be bound here.
    zu::dsp::Tremolo& effect = processor.effectChain.tremolo;

    void SetUp() override
    {
        // The panel is given its effect and parameters before build() places it. The 210 by 135
        // size is what the painting test relies on for its snapshot width and its sample point.
        panel.setup (&effect, &processor.parameters);
        build ({ 20, 300, 210, 135 });
    }
};
} // namespace

TEST_F (TremoloPanelFixture, EveryControlCarriesItsParameterTagsAndDefault)
{
    auto& tempo = panel.tempoControl;
    const juce::StringArray own { "global", "tremolo" };
    // Each plain value differs from the default in its row, such as a rate of 3.0 against 5.0, so
    // a knob that ignored its parameter and stayed at its default would fail the read-back.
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
    EXPECT_EQ (panel.depthKnob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (panel.depthKnob.getName(), "Depth");
    EXPECT_EQ (panel.depthKnob.getTooltip(), "Modulation depth - intensity of volume fluctuation (0 to 1)");

    // The parameter counts waveforms from 0 while combo box item IDs count from 1, so 2.0 selects
    // item 3, "Square". In the same way the default item 1 stands for the 0.0 that the panel reset
    // returns to.
    set ("tremoloWaveform", 2.0f);
    EXPECT_EQ (panel.waveformBox.parameterID, "tremoloWaveform");
    EXPECT_EQ (panel.waveformBox.getSelectedId(), 3);
    EXPECT_EQ (panel.waveformBox.getText(), "Square");
    EXPECT_EQ (panel.waveformBox.defaultItemId, 1);
    EXPECT_EQ (panel.waveformBox.groupTags, own);

    set ("tremoloEnabled", 1.0f);
    EXPECT_TRUE (panel.enableButton.getToggleState());
    EXPECT_EQ (panel.enableButton.parameterID, "tremoloEnabled");
    EXPECT_EQ (panel.enableButton.groupTags, juce::StringArray ({ "global" })) << "the strip never switches the effect";

    EXPECT_EQ (panel.getRandomizationGroups(), own);
    EXPECT_EQ (panel.getStrip()->getRandomizationGroups(), juce::StringArray ({ "tremolo" }));
    EXPECT_EQ (panel.groupFrame.getText(), "tremolo");
    EXPECT_EQ (panel.enableButton.getTooltip(), "Enable/disable tremolo");
}

TEST_F (TremoloPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    // Each child has its bounds at three quarters, normal and double size. Fractions are cut and
    // carried along: the tempo control's width of 130 becomes 97, not 97.5, and the depth knob
    // then starts at 6 + 97 = 103 rather than at 140 * 0.75 = 105.
    expectBoundsAtScales ({
        { &panel.enableButton, { Rect (6, 3, 16, 16), Rect (9, 4, 22, 22), Rect (18, 8, 44, 44) } },
        { panel.getStrip(), { Rect (25, 3, 61, 16), Rect (35, 4, 84, 22), Rect (70, 8, 168, 44) } },
        { &panel.tempoControl, { Rect (6, 30, 97, 45), Rect (10, 40, 130, 60), Rect (20, 80, 260, 120) } },
        { &panel.depthKnob, { Rect (103, 30, 45, 45), Rect (140, 40, 60, 60), Rect (280, 80, 120, 120) } },
        { &panel.waveformBox, { Rect (3, 78, 60, 16), Rect (5, 105, 80, 22), Rect (10, 210, 160, 44) } },
        { &panel.inputMeter, { Rect (3, 30, 2, 45), Rect (5, 40, 3, 60), Rect (10, 80, 6, 120) } },
        { &panel.outputMeter, { Rect (152, 30, 2, 45), Rect (202, 40, 3, 60), Rect (404, 80, 6, 120) } },
    });
}

TEST_F (TremoloPanelFixture, MeterTimerShowsTheTremolosPeaks)
{
    // A peak of 2.0 is above full scale at 1.0, so the output meter must report clipping once the
    // ticks have run.
    expectMeterTicks (effect, 0.5f, 2.0f);
    EXPECT_TRUE (panel.outputMeter.isClipping());
}

TEST_F (TremoloPanelFixture, StripRandomizeLeavesTheSwitchWhileThePanelsMayFlipIt)
{
    set ("tremoloEnabled", 1.0f);
    // A fixed seed gives the same draws on each run, so the checks on the depth and on the flipped
    // switch do not depend on luck.
    processor.randomizationManager.setRandomSeed (3);
    for (int i = 0; i < 12; ++i)
    {
        // Cleared in every round, so a set flag can only come from this round's randomize and not
        // from an earlier one.
        effect.enableCrossfade.restartRequested = false;
        panel.getStrip()->randomize (1.0f);
        zu::test::pumpMessages();
        ASSERT_TRUE (effect.enableCrossfade.restartRequested.load());
        ASSERT_FLOAT_EQ (value ("tremoloEnabled"), 1.0f) << i;
    }
    // Depth has left its default of 0.5, which shows that the rounds did change values and that
    // the steady switch is not just the result of a strip that did nothing.
    EXPECT_NE (value ("tremoloDepth"), 0.5f);

    bool flipped = false;
    // The switch may come out on in any single round, so the loop allows up to 12 and stops at the
    // first one that turns it off.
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
    // Left and right get different values, so a mix-up between the sides would show. After the
    // panel reset the rates of 9 and 11 are both back at 5, while the note values stay at 12 and 3
    // and the link stays off.
    setAll ({ { "tremoloLeftRate", 9.0f }, { "tremoloRightRate", 11.0f }, { "tremoloDepth", 0.9f }, { "tremoloWaveform", 2.0f }, { "tremoloEnabled", 1.0f }, { "tremoloLeftNoteValue", 12.0f }, { "tremoloRightNoteValue", 3.0f }, { "tremoloRateLinked", 0.0f } });
    panel.resetParametersToDefaults();
    expectValues ({ { "tremoloLeftRate", 5.0f }, { "tremoloRightRate", 5.0f }, { "tremoloDepth", 0.5f }, { "tremoloWaveform", 0.0f }, { "tremoloEnabled", 0.0f }, { "tremoloLeftNoteValue", 12.0f }, { "tremoloRightNoteValue", 3.0f }, { "tremoloRateLinked", 0.0f } });

    // The panel reset has just switched the effect off. Without turning it on again, the last
    // check could not tell whether the strip leaves the switch alone.
    set ("tremoloEnabled", 1.0f);
    panel.getStrip()->reset();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("tremoloLeftNoteValue"), 7.0f);
    EXPECT_FLOAT_EQ (value ("tremoloRightNoteValue"), 7.0f);
    EXPECT_FLOAT_EQ (value ("tremoloEnabled"), 1.0f);
}

TEST_F (TremoloPanelFixture, SyncedNoteValuesFollowAFixedTempo)
{
    // Sync has to be on before the note knob moves, because it is the note value that must set the
    // rate here.
    set ("tremoloTempoSync", 1.0f);
    ASSERT_TRUE (panel.tempoControl.isSynced());
    // "1/8" is two cycles a beat: 4 Hz at 120 BPM, whatever the host plays.
    panel.tempoControl.getLeftNoteKnob().setValue (10.0, juce::sendNotificationSync);
    // 120 BPM is 2 beats a second, and two cycles a beat make 4. The knob's listeners were called
    // synchronously inside setValue(), so no messages need pumping before this read.
    EXPECT_NEAR (value ("tremoloLeftRate"), 4.0f, 1.0e-4f);
}

TEST_F (TremoloPanelFixture, PaintsTheDisabledOverlayWhileOff)
{
    // The sample point (100, 120) lies to the right of the waveform box, which ends at x = 85, and
    // below the knobs, which end at y = 100. It therefore shows the panel's own surface, where the
    // overlay makes the difference.
    const auto [off, on] = snapshotsOffAndOn ("tremoloEnabled");
    ASSERT_EQ (off.getWidth(), 210);
    EXPECT_NE (off.getPixelAt (100, 120), on.getPixelAt (100, 120));
}
