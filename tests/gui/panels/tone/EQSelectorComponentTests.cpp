/*
 * Tests the selector that shows either the graphic or the parametric EQ of a slot, depending on
 * the slot's mode parameter. The fixture supplies two selectors bound to one processor; slot 1
 * starts in graphic mode, and tests switch a slot by setting its mode. They then check that
 * layout, timers, meters, overlay, resets and randomizing follow the shown EQ and leave the hidden
 * one and the other slot alone. Parameter changes made on another thread reach the panels only
 * after messages are pumped.
 */
#include "tests/gui/panels/tone/EQSelectorFixture.h"

#include "core/SettingsManager.h"
#include "gui/panels/tone/ParametricEQBandEditorPanel.h"
#include "gui/widgets/RandomizationManager.h"

#include <thread>

using zu::test::EQSelectorFixture;

namespace
{
using R = juce::Rectangle<int>;

// Sets the signal level display for one scope and puts the earlier value back on exit. The
// settings manager is a single shared instance, so a value left behind would reach later tests.
struct DisplayFlag
{
    explicit DisplayFlag (bool on)
        : before (zu::SettingsManager::getInstance().getDisplaySignalLevels())
    {
        zu::SettingsManager::getInstance().storeDisplaySignalLevels (on);
    }
    ~DisplayFlag() { zu::SettingsManager::getInstance().storeDisplaySignalLevels (before); }
    bool before;
};

// Sets a parameter from another thread, as a host's automation does, so the attachment's update
// arrives later on the message thread.
void setFromAudioThread (juce::AudioProcessorValueTreeState& store, const juce::String& id, float plainValue)
{
    auto* parameter = store.getParameter (id);
    // A fatal assertion in a helper returns from the helper only, so the calling test carries on
    // and fails at its own checks.
    ASSERT_NE (parameter, nullptr);
    // The thread is joined before returning, so the parameter already holds the new value. Only
    // the update that was posted to the message thread is still outstanding.
    std::thread ([parameter, plainValue]
                 { parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue)); })
        .join();
}
} // namespace

TEST_F (EQSelectorFixture, LayoutOfTheSelectorAndBothEqPanelsAtScalesOneAndTwo)
{
    const struct
    {
        float scale;
        R enable, mode, panel, inputMeter, outputMeter;
        R geqStrip, strength, filterQ, loadIr, bands, geqOutput, geqFft, graph;
        R peqStrength, peqQ, bandList, deleteButton, peqOutput, peqFft, graphArea;
    } rows[] {
        { 1.0f, { 9, 4, 22, 22 }, { 1046, 4, 120, 22 }, { 5, 0, 1155, 140 }, { 5, 40, 3, 60 }, { 1162, 40, 3, 60 }, { 34, 4, 84, 22 }, { 5, 40, 60, 60 }, { 70, 40, 60, 60 }, { 5, 100, 60, 22 }, { 70, 100, 70, 22 }, { 1090, 40, 60, 60 }, { 1080, 100, 70, 22 }, { 145, 40, 935, 100 }, { 5, 40, 60, 60 }, { 70, 40, 60, 60 }, { 5, 100, 80, 22 }, { 90, 100, 22, 22 }, { 1090, 40, 60, 60 }, { 1080, 100, 70, 22 }, { 158, 40, 922, 86 } },
        { 2.0f, { 18, 8, 44, 44 }, { 2092, 8, 240, 44 }, { 10, 0, 2310, 280 }, { 10, 80, 6, 120 }, { 2324, 80, 6, 120 }, { 68, 8, 168, 44 }, { 10, 80, 120, 120 }, { 140, 80, 120, 120 }, { 10, 200, 120, 44 }, { 140, 200, 140, 44 }, { 2180, 80, 120, 120 }, { 2160, 200, 140, 44 }, { 290, 80, 1870, 200 }, { 10, 80, 120, 120 }, { 140, 80, 120, 120 }, { 10, 200, 160, 44 }, { 180, 200, 44, 44 }, { 2180, 80, 120, 120 }, { 2160, 200, 140, 44 }, { 316, 80, 1844, 172 } },
    };

    for (const auto& row : rows)
    {
        // The scale is set before the size because assigning uiScale lays nothing out by itself;
        // the resize that follows does, using the new scale.
        lookAndFeel.uiScale = row.scale;
        slot1.setSize (static_cast<int> (1170 * row.scale), static_cast<int> (140 * row.scale));
        SCOPED_TRACE (row.scale);

        EXPECT_EQ (slot1.enableButton.getBounds(), row.enable);
        EXPECT_EQ (slot1.modeCombo.getBounds(), row.mode);
        EXPECT_EQ (slot1.groupFrame.getBounds(), slot1.getLocalBounds());
        EXPECT_EQ (slot1.graphicPanel->getBounds(), row.panel);
        EXPECT_EQ (slot1.parametricPanel->getBounds(), row.panel);
        EXPECT_EQ (slot1.inputMeter.getBounds(), row.inputMeter);
        EXPECT_EQ (slot1.outputMeter.getBounds(), row.outputMeter);

        // Bounds inside an EQ panel are relative to that panel, which starts at x 5 in the slot.
        // The strip at 34 therefore sits at 39 in the slot, to the right of the enable button that
        // ends at 31.
        auto& g = graphic1();
        EXPECT_EQ (g.getStrip()->getBounds(), row.geqStrip);
        EXPECT_EQ (g.strengthKnob.getBounds(), row.strength);
        EXPECT_EQ (g.filterQKnob.getBounds(), row.filterQ);
        EXPECT_EQ (g.loadIrButton.getBounds(), row.loadIr);
        EXPECT_EQ (g.bandsCombo.getBounds(), row.bands);
        EXPECT_EQ (g.outputKnob.getBounds(), row.geqOutput);
        EXPECT_EQ (g.fftModeCombo.getBounds(), row.geqFft);
        // The graph ends where the FFT combo begins: 145 + 935 = 1080 at scale 1 and 290 + 1870 =
        // 2160 at scale 2. The parametric graph area ends at the same x, 158 + 922 = 1080.
        EXPECT_EQ (g.curveGraph.getBounds(), row.graph);

        auto& p = parametric1();
        EXPECT_EQ (p.getStrip()->getBounds(), row.geqStrip);
        EXPECT_EQ (p.strengthKnob.getBounds(), row.peqStrength);
        EXPECT_EQ (p.globalQKnob.getBounds(), row.peqQ);
        EXPECT_EQ (p.bandList.getBounds(), row.bandList);
        EXPECT_EQ (p.deleteBandButton.getBounds(), row.deleteButton);
        EXPECT_EQ (p.outputKnob.getBounds(), row.peqOutput);
        EXPECT_EQ (p.fftModeCombo.getBounds(), row.peqFft);
        EXPECT_EQ (p.getGraphArea(), row.graphArea);
    }
}

TEST_F (EQSelectorFixture, TheModeParameterChoosesTheShownPanelAndItsTimerThreaded)
{
    ASSERT_EQ (slot1.getMode(), 0);
    EXPECT_TRUE (graphic1().isVisible());
    EXPECT_FALSE (parametric1().isVisible());
    // Only the shown panel keeps its timer running, so the hidden EQ does no periodic work.
    EXPECT_TRUE (graphic1().isTimerRunning());
    EXPECT_FALSE (parametric1().isTimerRunning());

    // Automation arrives off the message thread; the switch follows at the next message.
    setFromAudioThread (processor.parameters, "eq1Mode", 1.0f);
    EXPECT_EQ (slot1.getMode(), 0);
    zu::test::pumpMessages();
    EXPECT_EQ (slot1.getMode(), 1);
    // Combo item ids are the mode plus one, so mode 1 is item 2, and choosing item 1 below writes
    // mode 0.
    EXPECT_EQ (slot1.modeCombo.getSelectedId(), 2);
    EXPECT_FALSE (graphic1().isVisible());
    EXPECT_TRUE (parametric1().isVisible());
    EXPECT_FALSE (graphic1().isTimerRunning());
    EXPECT_TRUE (parametric1().isTimerRunning());
    EXPECT_EQ (slot2.getMode(), 0) << "the other slot keeps its mode";

    // A user choice writes the parameter.
    slot1.modeCombo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("eq1Mode"), 0.0f);
    EXPECT_TRUE (graphic1().isVisible());
}

TEST_F (EQSelectorFixture, SetUpReadsTheStoredModeAndASecondSetUpKeepsTheFirstBinding)
{
    // Both values are stored before the component exists, so it has to read them during setup and
    // cannot rely on a change notification.
    set ("eq2Mode", 1.0f);
    set ("eq2Enabled", 1.0f);
    zu::gui::EQSelectorComponent late { &lookAndFeel };
    editor.addAndMakeVisible (late);
    late.setupSecondSlot (processor, "eq2", "geq2", "peq2");
    EXPECT_EQ (late.getMode(), 1);
    EXPECT_TRUE (late.parametricPanel->isVisible());
    EXPECT_TRUE (late.enableButton.getToggleState());
    EXPECT_EQ (late.parametricPanel->getParametricEQ(), &processor.effectChain.parametricEq2);

    // The address is kept to prove identity: a second setup that rebuilt the panels would leave a
    // different object here.
    auto* firstGraphic = late.graphicPanel.get();
    late.setup (processor, "eq1", "geq1", "peq1", &processor.effectChain.graphicEq1, &processor.effectChain.parametricEq1);
    EXPECT_EQ (late.graphicPanel.get(), firstGraphic);
    EXPECT_EQ (late.enableButton.parameterID, "eq2Enabled");
    late.enableButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("eq2Enabled"), 0.0f);
    EXPECT_FLOAT_EQ (value ("eq1Enabled"), 0.0f);
}

TEST_F (EQSelectorFixture, TurningTheSlotOffDrawsTheOverlayOnTheShownBandEditor)
{
    set ("eq1Mode", 1.0f);
    set ("eq1Enabled", 1.0f);
    // Band 0 has to exist before it can be selected, and it is the selection that opens the band
    // editor checked here.
    set ("peq1NumBands", 1.0f);
    auto& p = parametric1();
    p.selectBand (0);
    auto* bandEditor = p.getBandEditor();
    ASSERT_NE (bandEditor, nullptr);
    EXPECT_FALSE (bandEditor->isShowingDisabledOverlay());

    set ("eq1Enabled", 0.0f);
    EXPECT_FALSE (slot1.enableButton.getToggleState());
    EXPECT_TRUE (bandEditor->isShowingDisabledOverlay());
    set ("eq1Enabled", 1.0f);
    EXPECT_FALSE (bandEditor->isShowingDisabledOverlay());

    // The overlay covers the selector, the EQ graph included.
    const auto graphPixel = [this]
    {
        juce::Image image (juce::Image::ARGB, slot1.getWidth(), slot1.getHeight(), true);
        juce::Graphics g (image);
        slot1.paintEntireComponent (g, true);
        // The graph area is relative to the parametric panel, so the panel's position is added to
        // get slot coordinates. With the area at x 163 and 922 wide, the sample lies at 163 + 461
        // + 7 = 631.
        const auto area = parametric1().getGraphArea() + parametric1().getPosition();
        return image.getPixelAt (area.getCentreX() + 7, area.getCentreY());
    };
    const auto on = graphPixel();
    set ("eq1Enabled", 0.0f);
    EXPECT_NE (graphPixel(), on);
    set ("eq1Enabled", 1.0f);
    EXPECT_EQ (graphPixel(), on);

    EXPECT_EQ (slot1.enableButton.groupTags, juce::StringArray ({ "global", "tone" }));
    EXPECT_EQ (slot1.getRandomizationGroups(), juce::StringArray ({ "eq1", "tone" }));
}

TEST_F (EQSelectorFixture, MetersShowTheShownEqAndSitAtMinus60BeforeSetUp)
{
    DisplayFlag display { true };
    zu::gui::EQSelectorComponent unset { &lookAndFeel };
    unset.setBounds (0, 0, 1170, 140);
    // The timer callback is called directly, so the meters update at a known moment without
    // waiting for a real timer.
    unset.timerCallback();
    EXPECT_TRUE (unset.inputMeter.isVisible());
    EXPECT_FLOAT_EQ (unset.inputMeter.getLevel(), -60.0f);
    EXPECT_FLOAT_EQ (unset.outputMeter.getLevel(), -60.0f);

    set ("eq2Mode", 1.0f);
    auto& graphic = processor.effectChain.graphicEq2;
    auto& parametric = processor.effectChain.parametricEq2;
    // The two EQs get clearly different peaks: 0.001 is -60 dB and 1.0 is 0 dB. A meter reading of
    // 0 dB can therefore only come from the parametric EQ, the one shown in slot 2.
    graphic.inputPeak = 0.001f;
    parametric.inputPeak = 1.0f;
    parametric.outputPeak = 0.0f;
    slot2.timerCallback();
    EXPECT_TRUE (graphic.meteringEnabled.load());
    EXPECT_TRUE (parametric.meteringEnabled.load());
    EXPECT_NEAR (slot2.inputMeter.getLevel(), 0.0f, 1.0e-4f);
    EXPECT_LT (slot2.outputMeter.getLevel(), -50.0f);

    // The setting is changed behind the guard's back, yet the guard still restores the value it
    // saved when it was created.
    zu::SettingsManager::getInstance().storeDisplaySignalLevels (false);
    slot2.timerCallback();
    EXPECT_FALSE (slot2.inputMeter.isVisible());
    EXPECT_FALSE (parametric.meteringEnabled.load());
    EXPECT_FALSE (graphic.meteringEnabled.load());
}

TEST_F (EQSelectorFixture, ToneStripBandOperationsReachOnlyTheShownEqOfEachSlot)
{
    set ("eq2Mode", 1.0f);
    set ("peq1NumBands", 2.0f);
    set ("peq2NumBands", 2.0f);
    const auto graphic2Before = processor.effectChain.graphicEq2.bandValues;
    // Starts from all zeros, so any band that is not zero after randomizing must have been changed
    // by it.
    graphicEq1().resetBands();

    // The order the Tone tab's strip uses.
    for (auto* slot : { &slot1, &slot2 })
        slot->randomizeGraphicBands();
    for (auto* slot : { &slot1, &slot2 })
        slot->randomizeParametricBands (0.5f);

    // This is a reference and not a copy, so the same name shows the reset bands further down.
    const auto& values = graphicEq1().bandValues;
    const int changed = static_cast<int> (std::count_if (values.begin(), values.begin() + graphicEq1().getNumBands(), [] (float v)
                                                         { return v != 0.0f; }));
    EXPECT_EQ (changed, graphicEq1().getNumBands());
    EXPECT_EQ (processor.effectChain.graphicEq2.bandValues, graphic2Before);
    EXPECT_FLOAT_EQ (value ("peq1Freq0"), 1000.0f);
    EXPECT_FLOAT_EQ (value ("peq1Freq1"), 1000.0f);
    // Either change is enough, because a single draw could happen to land on the default of 1000
    // Hz or 0.5.
    EXPECT_TRUE (value ("peq2Freq0") != 1000.0f || value ("peq2Q0") != 0.5f);

    for (auto* slot : { &slot1, &slot2 })
        slot->resetGraphicBands();
    for (auto* slot : { &slot1, &slot2 })
        slot->resetParametricBands();
    EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float v)
                              { return v == 0.0f; }));
    // A parametric reset removes the bands, so the count drops to 0 in slot 2. Slot 1 shows its
    // graphic EQ and keeps its 2 parametric bands.
    EXPECT_FLOAT_EQ (value ("peq2NumBands"), 0.0f);
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 2.0f);
}

TEST_F (EQSelectorFixture, PanelResetAndRandomizeGoToTheShownEqOnly)
{
    set ("geq1Strength", 30.0f);
    set ("peq1GlobalGain", 10.0f);
    slot1.resetParametersToDefaults();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("geq1Strength"), 12.0f);
    EXPECT_FLOAT_EQ (value ("peq1GlobalGain"), 10.0f);

    set ("eq1Mode", 1.0f);
    // Set to 30 again because the first reset brought it back to 12. If it still reads 30 after
    // the second reset, the hidden graphic EQ was left alone.
    set ("geq1Strength", 30.0f);
    slot1.resetParametersToDefaults();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("geq1Strength"), 30.0f);
    EXPECT_FLOAT_EQ (value ("peq1GlobalGain"), 24.0f);
}
