/*
 * Tests the pitch shifter panel and the advanced panel that it opens and closes. The main controls
 * exist all the time, while the advanced panel is created by a toggle, destroyed by the next one
 * and rebuilt when the algorithm changes. Its controls are in the registry only while it is open.
 * The selected algorithm decides which page it shows. Tests must therefore fetch the advanced
 * panel again after each toggle, algorithm change or new layout, and check it for null before use.
 */
#include "gui/panels/pre/PitchShifterAdvancedPanel.h"
#include "gui/panels/pre/PitchShifterComponent.h"
#include "tests/gui/panels/BuiltPanelFixture.h"

#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;

// The panel as the Pre tab builds it, at its place in the tab.
struct PitchPanelFixture : zu::test::BuiltPanelFixture<zu::gui::PitchShifterComponent>
{
    zu::dsp::PitchShifter& effect = processor.effectChain.pitchShifter;

    void SetUp() override
    {
        panel.setup (&effect, &processor.parameters);
        // The position matters as well as the size, because the advanced panel is placed relative
        // to it.
        build ({ 510, 155, 475, 135 });
    }

    // Null while the advanced panel is closed. Do not keep the result across a toggle or an
    // algorithm change.
    zu::gui::PitchShifterAdvancedPanel* advanced() { return panel.getAdvancedPanel(); }
};
} // namespace

// One table covers three kinds of control; the casts below pick the checks that suit each kind.
TEST_F (PitchPanelFixture, EveryControlCarriesAndFollowsItsParameter)
{
    const struct
    {
        juce::Component* control;
        const char* id;
        float plain;
    } rows[] {
        { &panel.enableButton, "psEnabled", 1.0f },
        { &panel.pitchKnob, "psSemitones", 7.0f },
        { &panel.algorithmBox, "psAlgorithm", 1.0f },
        { &panel.delayDryToggle, "psSignalsmithDelayDry", 1.0f },
        { &panel.getKnob (1), "psOctMinus2", 0.25f },
        { &panel.getKnob (2), "psOctMinus1", 0.5f },
        { &panel.getKnob (3), "psOctBase", 0.75f },
        { &panel.getKnob (4), "psOctPlus1", 0.2f },
        { &panel.getKnob (5), "psOctPlus2", 1.0f },
        { &panel.getKnob (6), "psSignalsmithDry", 0.4f },
    };
    const juce::StringArray tags { "global", "pitchshifter" };
    for (const auto& row : rows)
    {
        // The control is read right after this without an explicit pump, so it has to follow the
        // parameter by the time set() returns.
        set (row.id, row.plain);
        if (auto* slider = dynamic_cast<zuRandomizableSlider*> (row.control))
        {
            EXPECT_EQ (slider->parameterID, row.id);
            EXPECT_EQ (slider->groupTags, tags) << row.id;
            EXPECT_NEAR (slider->getValue(), row.plain, 1.0e-4) << row.id;
        }
        else if (auto* button = dynamic_cast<zuRandomizableButton*> (row.control))
        {
            EXPECT_EQ (button->parameterID, row.id);
            EXPECT_EQ (button->groupTags, tags) << row.id;
            EXPECT_TRUE (button->getToggleState()) << row.id;
        }
        else if (auto* combo = dynamic_cast<zuRandomizableComboBox*> (row.control))
        {
            EXPECT_EQ (combo->parameterID, row.id);
            EXPECT_EQ (combo->groupTags, tags);
            // Item IDs are the parameter value plus one, so algorithm 1 is item 2 and the default
            // algorithm 0 is item 1. ID 0 is left for "no selection".
            EXPECT_EQ (combo->getSelectedId(), 2);
            EXPECT_EQ (combo->defaultItemId, 1);
        }
        else
        {
            // Catches a row whose control is of some other type, which would otherwise pass
            // without a single check.
            ADD_FAILURE() << row.id;
        }
    }
    EXPECT_EQ (panel.getKnob (0).getName(), "Pitch");
    EXPECT_EQ (panel.getKnob (6).getName(), "Dry");
    EXPECT_TRUE (panel.pitchKnob.getTextFromValue (3.0).endsWith (" st"));
    EXPECT_EQ (panel.getRandomizationGroups(), tags);
    // Stops the test here if there is no strip, since the next check dereferences it.
    ASSERT_NE (panel.getStrip(), nullptr);
    EXPECT_EQ (panel.getStrip()->getRandomizationGroups(), juce::StringArray ({ "pitchshifter" }));
    EXPECT_EQ (panel.getKnob (1).getTextBoxWidth(), 70);
    EXPECT_EQ (panel.getKnob (1).getTextBoxPosition(), juce::Slider::TextBoxBelow);
}

// Knob positions add up from truncated steps of 48, 65 and 130 pixels. The last knob in the first
// column is thus at 6 + 6 * 48 = 294, while 400 * 0.75 would give 300. The gear button does not
// share its neighbours' rounding: it sits at y = 79 in that column and the algorithm box at 78,
// although both are at 105 in the middle one.
TEST_F (PitchPanelFixture, ChildrenFollowTheLayoutAtEachScale)
{
    expectBoundsAtScales ({
        { &panel.enableButton, { Rect (6, 3, 16, 16), Rect (9, 4, 22, 22), Rect (18, 8, 44, 44) } },
        { panel.getStrip(), { Rect (25, 3, 61, 16), Rect (35, 4, 84, 22), Rect (70, 8, 168, 44) } },
        { &panel.getKnob (0), { Rect (6, 30, 45, 45), Rect (10, 40, 60, 60), Rect (20, 80, 120, 120) } },
        { &panel.getKnob (1), { Rect (54, 30, 45, 45), Rect (75, 40, 60, 60), Rect (150, 80, 120, 120) } },
        { &panel.getKnob (2), { Rect (102, 30, 45, 45), Rect (140, 40, 60, 60), Rect (280, 80, 120, 120) } },
        { &panel.getKnob (3), { Rect (150, 30, 45, 45), Rect (205, 40, 60, 60), Rect (410, 80, 120, 120) } },
        { &panel.getKnob (4), { Rect (198, 30, 45, 45), Rect (270, 40, 60, 60), Rect (540, 80, 120, 120) } },
        { &panel.getKnob (5), { Rect (246, 30, 45, 45), Rect (335, 40, 60, 60), Rect (670, 80, 120, 120) } },
        { &panel.getKnob (6), { Rect (294, 30, 45, 45), Rect (400, 40, 60, 60), Rect (800, 80, 120, 120) } },
        { &panel.algorithmBox, { Rect (13, 78, 112, 16), Rect (20, 105, 150, 22), Rect (40, 210, 300, 44) } },
        { &panel.delayDryToggle, { Rect (132, 78, 75, 16), Rect (180, 105, 100, 22), Rect (360, 210, 200, 44) } },
        { panel.gearButton.get(), { Rect (334, 79, 15, 15), Rect (445, 105, 20, 20), Rect (890, 210, 40, 40) } },
        { &panel.inputMeter, { Rect (3, 30, 2, 45), Rect (5, 40, 3, 60), Rect (10, 80, 6, 120) } },
        { &panel.outputMeter, { Rect (351, 30, 2, 45), Rect (467, 40, 3, 60), Rect (934, 80, 6, 120) } },
    });
}

TEST_F (PitchPanelFixture, MeterTimerShowsThePitchShiftersPeaks)
{
    expectMeterTicks (effect, 1.0f, 0.0f);
}

// The page is chosen when the panel opens, so the algorithm is set before the toggle.
TEST_F (PitchPanelFixture, AdvancedPanelShowsThePageOfTheSelectedAlgorithm)
{
    const struct
    {
        float algorithm;
        const char* title;
        bool crossfadeVisible, pageVisible;
    } rows[] {
        { 0.0f, "octaver/advanced", true, false },
        { 1.0f, "signalsmith/advanced", false, true },
    };
    for (const auto& row : rows)
    {
        set ("psAlgorithm", row.algorithm);
        panel.toggleAdvancedPanel();
        auto* page = advanced();
        ASSERT_NE (page, nullptr) << row.title;
        EXPECT_EQ (page->getTitle(), row.title);
        EXPECT_EQ (page->crossfadeKnob.isVisible(), row.crossfadeVisible);
        EXPECT_EQ (page->spectralPage.isVisible(), row.pageVisible);
        EXPECT_EQ (page->getWidth(), 350);
        EXPECT_EQ (page->getHeight(), 150);
        EXPECT_EQ (page->strip.getRandomizationGroups(), juce::StringArray ({ "pitchshifter-advanced" }));
        // The main strip restarts the effect's enable crossfade; here the wrapper that could do so
        // is left empty.
        EXPECT_FALSE (page->strip.actionWrapper) << "the advanced strip runs without a crossfade restart";
        // This destroys the object that page points to, so the next line asks the panel again
        // instead of using page.
        panel.toggleAdvancedPanel();
        EXPECT_EQ (advanced(), nullptr) << "a second click closes it";
    }
}

// Checks both pages at scale 1 and then the same open panel at scale 2.
TEST_F (PitchPanelFixture, AdvancedPagesLayOutAtTheirNumbers)
{
    set ("psAlgorithm", 0.0f);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    EXPECT_EQ (advanced()->crossfadeKnob.getBounds(), Rect (5, 37, 60, 60));
    EXPECT_EQ (advanced()->crossfadeKnob.getTextBoxWidth(), 80);
    // The strip reports its own width, so only its position and height are fixed numbers here.
    EXPECT_EQ (advanced()->strip.getBounds(), Rect (5, 0, advanced()->strip.getRequiredWidth(), 22));
    // The y position is 155 + 135 - 1 = 289, so the advanced panel overlaps the main panel's
    // bottom edge by one pixel.
    EXPECT_EQ (advanced()->getPosition(), juce::Point<int> (510, 155 + 135 - 1)) << "below the panel, left edges aligned";

    // The change rebuilds the open panel, which is why the page reference is taken only after it.
    set ("psAlgorithm", 1.0f);
    auto& page = advanced()->spectralPage;
    EXPECT_EQ (page.getBounds(), Rect (5, 37, 325, 87));
    // Five knobs of 60 with gaps of 5 put the last one at 4 * 65 = 260. The toggles start at 65
    // and are 22 high, which gives the page height of 87.
    const std::pair<juce::Component*, Rect> children[] {
        { &page.blockKnob, { 0, 0, 60, 60 } },
        { &page.intervalKnob, { 65, 0, 60, 60 } },
        { &page.tonalityKnob, { 130, 0, 60, 60 } },
        { &page.formantKnob, { 195, 0, 60, 60 } },
        { &page.formantBaseKnob, { 260, 0, 60, 60 } },
        { &page.splitComputationToggle, { 0, 65, 100, 22 } },
        { &page.formantCompensationToggle, { 105, 65, 100, 22 } },
    };
    for (const auto& [child, bounds] : children)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // The open panel follows the editor's scale on the next layout.
    layOut (2.0f);
    // Fetched again because the layout may have replaced the panel; the page reference from above
    // is not used any more.
    ASSERT_NE (advanced(), nullptr);
    EXPECT_EQ (advanced()->getWidth(), 700);
    EXPECT_EQ (advanced()->getHeight(), 300);
    EXPECT_EQ (advanced()->spectralPage.getBounds(), Rect (10, 74, 650, 174));
}

// Covers the ways an algorithm change can arrive: with the panel closed, from the box on the
// message thread, and from another thread. Only an open panel is rebuilt, and a change never opens
// a closed one.
TEST_F (PitchPanelFixture, AlgorithmChangeRebuildsAnOpenAdvancedPanelOnlyThreaded)
{
    set ("psAlgorithm", 0.0f);
    set ("psAlgorithm", 1.0f);
    EXPECT_EQ (advanced(), nullptr) << "a closed panel stays closed";

    set ("psAlgorithm", 0.0f);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    EXPECT_EQ (advanced()->getAlgorithm(), 0);

    // From the editor, at once.
    panel.algorithmBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_NE (advanced(), nullptr);
    EXPECT_EQ (advanced()->getAlgorithm(), 1);
    EXPECT_TRUE (advanced()->spectralPage.isVisible());
    EXPECT_FLOAT_EQ (value ("psAlgorithm"), 1.0f);

    // From host automation on another thread, once the message loop delivers it.
    std::thread host ([this]
                      { processor.parameters.getParameter ("psAlgorithm")->setValueNotifyingHost (0.0f); });
    // Joined before pumping, so the parameter is already written and just the message-thread part
    // is outstanding.
    host.join();
    zu::test::pumpMessages();
    ASSERT_NE (advanced(), nullptr);
    EXPECT_EQ (advanced()->getTitle(), "octaver/advanced");
    EXPECT_TRUE (advanced()->crossfadeKnob.isVisible());

    // No selection opens the panel without a page.
    panel.toggleAdvancedPanel();
    // Sent without notification, so the parameter stays at 0. That the title is not the octaver's
    // shows that the page is chosen from the box and not from the parameter.
    panel.algorithmBox.setSelectedId (0, juce::dontSendNotification);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    EXPECT_EQ (advanced()->getTitle(), "pitch shifter/advanced");
    EXPECT_FALSE (advanced()->crossfadeKnob.isVisible());
    EXPECT_FALSE (advanced()->spectralPage.isVisible());
    EXPECT_EQ (advanced()->getHeight(), 150);
}

// The advanced panel has to pick up the current state when it is created and also follow later
// changes while it is open.
TEST_F (PitchPanelFixture, AdvancedPanelFollowsTheEnableToggleAndRegistersItsControls)
{
    panel.enableButton.setToggleState (false, juce::sendNotificationSync);
    int hostMenuCalls = 0;
    // Set before the advanced panel exists, so the main panel has to remember the callback and
    // pass it on to the controls it creates later.
    panel.setHostParameterMenuCallback ([&] (const juce::String&, juce::Point<int>)
                                        { ++hostMenuCalls; });
    set ("psAlgorithm", 1.0f);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    EXPECT_TRUE (advanced()->isShowingDisabledOverlay()) << "opened while the effect is off";
    // The notification must be sent here, as the open panel learns of the change through the
    // toggle.
    panel.enableButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (advanced()->isShowingDisabledOverlay());

    auto& xfade = advanced()->crossfadeKnob;
    EXPECT_EQ (xfade.parameterID, "psResampleCrossfadeMs");
    // This knob lacks the plain "pitchshifter" tag that the spectral page's controls carry, so an
    // action on that group alone does not include it.
    EXPECT_EQ (xfade.groupTags, juce::StringArray ({ "global", "pitchshifter-advanced" }));
    EXPECT_DOUBLE_EQ (xfade.defaultValue, 5.0);
    // Asserted rather than expected, because calling an empty std::function throws.
    ASSERT_TRUE (xfade.getHostParameterMenuCallback());
    ASSERT_TRUE (advanced()->spectralPage.formantKnob.getHostParameterMenuCallback());
    // The arguments are irrelevant; the call only has to arrive at the counter set above.
    advanced()->spectralPage.formantKnob.getHostParameterMenuCallback() ({}, {});
    EXPECT_EQ (hostMenuCalls, 1);
    EXPECT_EQ (advanced()->getStateMap(), &processor.randomizableStates);
    EXPECT_EQ (advanced()->getEffect(), &effect);
}

// The advanced panel is closed here, and its two sampled parameters must keep 12 and 1.5 while the
// main ones return. The base octave level goes back to 0.5 and not to 0, so a reset that merely
// zeroed everything would fail.
TEST_F (PitchPanelFixture, ResetReturnsTheMainControlsButNotTheAdvancedOnes)
{
    setAll ({ { "psEnabled", 1.0f }, { "psSemitones", -5.0f }, { "psAlgorithm", 1.0f }, { "psSignalsmithDelayDry", 1.0f }, { "psOctMinus2", 0.9f }, { "psOctBase", 0.1f }, { "psSignalsmithDry", 0.8f }, { "psResampleCrossfadeMs", 12.0f }, { "psSignalsmithFormantFactor", 1.5f } });
    panel.resetParametersToDefaults();
    expectValues ({ { "psEnabled", 0.0f }, { "psSemitones", 0.0f }, { "psAlgorithm", 0.0f }, { "psSignalsmithDelayDry", 0.0f }, { "psOctMinus2", 0.0f }, { "psOctBase", 0.5f }, { "psSignalsmithDry", 0.0f }, { "psResampleCrossfadeMs", 12.0f }, { "psSignalsmithFormantFactor", 1.5f } });
}

TEST_F (PitchPanelFixture, StripRestartsTheCrossfadeAndGlobalRandomizeReachesAnOpenAdvancedPanel)
{
    // Cleared first, so that a true value afterwards can only come from the strip's action.
    effect.enableCrossfade.restartRequested = false;
    panel.getStrip()->randomize (1.0f);
    // Read before any pump: the restart has to be requested during the randomize call itself, not
    // when the knob changes are delivered.
    EXPECT_TRUE (effect.enableCrossfade.restartRequested.load());

    // The algorithm is locked here, so the page stays while its knob is randomized.
    processor.randomizableStates["psAlgorithm"] = false;
    set ("psAlgorithm", 0.0f);
    // A known starting value, so that any draw other than 5 counts as a change.
    set ("psResampleCrossfadeMs", 5.0f);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    panel.randomizeParameters();
    zu::test::pumpMessages();
    EXPECT_NE (value ("psResampleCrossfadeMs"), 5.0f);
    EXPECT_FLOAT_EQ (value ("psAlgorithm"), 0.0f);

    // Closed, the advanced controls are gone from the registry.
    panel.toggleAdvancedPanel();
    // Set again after closing, since the earlier randomize moved it. Staying at 5 now shows that
    // the closed panel's knob is no longer reached.
    set ("psResampleCrossfadeMs", 5.0f);
    panel.randomizeParameters();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("psResampleCrossfadeMs"), 5.0f);
}

// The block size is set to 0 before opening, so the knob has to show a plain "0" from the start.
TEST_F (PitchPanelFixture, SpectralPageBindsTagsAndShowsZeroSizes)
{
    set ("psAlgorithm", 1.0f);
    set ("psSignalsmithBlockSamples", 0.0f);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    auto& page = advanced()->spectralPage;

    const struct
    {
        juce::Component* control;
        const char* id;
        double defaultValue;
    } rows[] {
        { &page.blockKnob, "psSignalsmithBlockSamples", 0.0 },
        { &page.intervalKnob, "psSignalsmithIntervalSamples", 0.0 },
        { &page.splitComputationToggle, "psSignalsmithSplitComputation", 0.0 },
        { &page.tonalityKnob, "psSignalsmithTonalityLimit", 8000.0 },
        { &page.formantKnob, "psSignalsmithFormantFactor", 1.0 },
        { &page.formantCompensationToggle, "psSignalsmithFormantCompensate", 0.0 },
        { &page.formantBaseKnob, "psSignalsmithFormantBase", 100.0 },
    };
    // These controls carry both strip groups, so the main strip can reach them too while the page
    // is open.
    const juce::StringArray tags { "global", "pitchshifter", "pitchshifter-advanced" };
    for (const auto& row : rows)
    {
        // For the toggles, the table's default is not compared; the check is that their default
        // state is off.
        if (auto* knob = dynamic_cast<zuRandomizableSlider*> (row.control))
        {
            EXPECT_EQ (knob->parameterID, row.id);
            EXPECT_EQ (knob->groupTags, tags);
            EXPECT_DOUBLE_EQ (knob->defaultValue, row.defaultValue) << row.id;
            EXPECT_EQ (knob->getTextBoxWidth(), 70);
        }
        else if (auto* toggle = dynamic_cast<zuRandomizableButton*> (row.control))
        {
            EXPECT_EQ (toggle->parameterID, row.id);
            EXPECT_EQ (toggle->groupTags, tags);
            EXPECT_FALSE (toggle->defaultState);
        }
    }
    // Trimmed, so that padding around the number does not matter.
    EXPECT_EQ (page.blockKnob.getTextFromValue (page.blockKnob.getValue()).trim(), "0");

    set ("psSignalsmithTonalityLimit", 12000.0f);
    set ("psSignalsmithFormantCompensate", 1.0f);
    // Half a unit is allowed here, as a value this large may be snapped slightly on its way
    // through the normalised range.
    EXPECT_NEAR (page.tonalityKnob.getValue(), 12000.0, 0.5);
    EXPECT_TRUE (page.formantCompensationToggle.getToggleState());

    // The advanced strip resets the page and the crossfade knob together.
    advanced()->strip.reset();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("psSignalsmithTonalityLimit"), 8000.0f);
    EXPECT_FLOAT_EQ (value ("psSignalsmithFormantCompensate"), 0.0f);
}

TEST_F (PitchPanelFixture, PaintsWithAndWithoutTheDisabledOverlay)
{
    const auto [off, on] = snapshotsOffAndOn ("psEnabled");
    ASSERT_EQ (off.getWidth(), 475);
    ASSERT_EQ (off.getHeight(), 135);
    // The overlay covers the whole panel while the effect is off.
    EXPECT_NE (off.getPixelAt (45, 120), on.getPixelAt (45, 120));

    set ("psAlgorithm", 1.0f);
    panel.toggleAdvancedPanel();
    ASSERT_NE (advanced(), nullptr);
    // Painting the open advanced panel has to work by itself; only the snapshot's width is
    // checked, not its content.
    const auto page = advanced()->createComponentSnapshot (advanced()->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (page.getWidth(), 350);
}
