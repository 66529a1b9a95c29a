/*
 * Tests the parametric EQ panel: adding, dragging and removing bands, hit testing, the wheel,
 * resets, randomization, modulation and the analyser display. The parameter store is the source of
 * truth. Bands fill indices from 0 up to the band count, and the panel, its list and its editor
 * follow from that. The dB scale is chosen while painting and a node's height depends on it, so
 * tests paint before they use node positions. Mouse handlers are mostly called directly; the last
 * test sends real events through a window instead.
 */
#include "tests/gui/panels/tone/EQSelectorFixture.h"

#include "gui/panels/tone/ParametricEQBandEditorPanel.h"
#include "modulation/zuModulationManager.h"

using zu::test::EQSelectorFixture;
using zu::test::mouseAt;
using zu::test::paint;

namespace
{
// Puts the first slot in parametric mode with the EQ switched on. Bands are written and read
// through the parameter store, so a check on the effect itself is a separate step.
struct ParametricEQFixture : EQSelectorFixture
{
    ParametricEQFixture()
    {
        set ("eq1Mode", 1.0f);
        set ("eq1Enabled", 1.0f);
    }

    zu::gui::ParametricEQComponent& panel() { return parametric1(); }

    // Gain is a fraction from -1 to 1 of the global gain: at the default of 24 dB, 0.5 means 12
    // dB. The type is the choice's index held as a float.
    struct Band
    {
        float type, frequency, gain, q;
    };

    void setBand (int i, Band band)
    {
        set ("peq1Type" + juce::String (i), band.type);
        set ("peq1Freq" + juce::String (i), band.frequency);
        set ("peq1Gain" + juce::String (i), band.gain);
        set ("peq1Q" + juce::String (i), band.q);
    }

    Band band (int i) const
    {
        const auto n = juce::String (i);
        return { value ("peq1Type" + n), value ("peq1Freq" + n), value ("peq1Gain" + n), value ("peq1Q" + n) };
    }

    // Four well separated bands; band k sits at gain (k + 1) / 8.
    void useFourBands()
    {
        const Band bands[] { { 8, 100, 0.125f, 0.3f }, { 3, 400, 0.25f, 0.4f }, { 9, 2000, 0.375f, 0.6f }, { 8, 8000, 0.5f, 0.7f } };
        for (int i = 0; i < 4; ++i)
            setBand (i, bands[i]);
        // The count goes up after the values are in place, so the bands come into use already
        // holding them. The list is then refreshed by hand instead of waiting for a timer tick.
        set ("peq1NumBands", 4.0f);
        panel().refreshBandList();
    }

    juce::Point<float> node (int i) { return panel().getNodePosition (i); }

    void doubleClick (juce::Point<float> p) { panel().mouseDoubleClick (mouseAt (panel(), p, 2)); }

    zu::modulation::ModulationSettings lfo() const
    {
        zu::modulation::ModulationSettings settings;
        settings.lfoEnabled = true;
        settings.lfoDepth = 1.0f;
        settings.rate = 5.0f;
        return settings;
    }

    zu::modulation::zuModulationManager& modulation() { return processor.modulationManager; }
};

// Half a hertz of slack absorbs rounding on the way through the parameters, yet cannot hide a
// mixed-up band: the test bands lie at least 300 Hz apart.
void expectBand (const ParametricEQFixture::Band& actual, const ParametricEQFixture::Band& expected)
{
    EXPECT_FLOAT_EQ (actual.type, expected.type);
    EXPECT_NEAR (actual.frequency, expected.frequency, 0.5f);
    EXPECT_NEAR (actual.gain, expected.gain, 1.0e-4f);
    EXPECT_NEAR (actual.q, expected.q, 1.0e-4f);
}
} // namespace

// Adds the first band, then the thirty-second, then tries a thirty-third.
TEST_F (ParametricEQFixture, DoubleClickOnEmptySpaceAddsABandUpToThirtyTwo)
{
    const auto area = panel().getGraphArea().toFloat();
    doubleClick ({ area.getCentreX(), area.getY() + area.getHeight() / 4.0f });
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 1.0f);
    // Halfway along a log axis from 20 Hz to 20 kHz is sqrt(20 x 20000), about 632 Hz.
    EXPECT_NEAR (value ("peq1Freq0"), 632.0f, 20.0f) << "the middle of the log axis";
    // A quarter down from the top of the +/-48 scale is +24 dB, the full global gain.
    EXPECT_NEAR (value ("peq1Gain0"), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ (value ("peq1Type0"), 8.0f);
    EXPECT_EQ (panel().getSelectedBand(), 0);
    ASSERT_NE (panel().getBandEditor(), nullptr);
    // One entry for the band plus the list's "no selection" entry.
    EXPECT_EQ (panel().bandList.getNumItems(), 2);

    // Jumps close to the limit, so the next band goes to index 31, whose list id is 32.
    set ("peq1NumBands", 31.0f);
    doubleClick ({ area.getX() + 3.0f, area.getBottom() - 3.0f });
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 32.0f);
    EXPECT_NEAR (value ("peq1Gain31"), -1.0f, 0.1f);
    EXPECT_EQ (panel().getSelectedBand(), 31);
    EXPECT_EQ (panel().bandList.getSelectedId(), 32);

    // The count is at its limit, so this click on a different spot must leave it at 32.
    doubleClick ({ area.getX() + 40.0f, area.getY() + 40.0f });
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 32.0f);
}

// Removes the band at index 1 and checks that the later ones move down in the parameters, in the
// effect and in a saved state.
TEST_F (ParametricEQFixture, RemovingBandTwoOfFourShiftsTheParametersAndSurvivesASaveAndReload)
{
    useFourBands();
    // What should remain, read before the removal: old bands 0, 2 and 3, which must end up at 0, 1
    // and 2.
    const auto kept = std::array { band (0), band (2), band (3) };
    // One LFO before the removed band, one on it and one on the last band, so that each place
    // relative to the gap is covered.
    for (const auto* id : { "peq1Freq0", "peq1Freq1", "peq1Q3" })
        modulation().setSettings (id, lfo());
    // Settles the dB scale for the four bands; node heights read before that could belong to
    // another range.
    paint (panel());

    doubleClick (node (1));
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 3.0f);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        expectBand (band (i), kept[(size_t) i]);
        // The effect must have followed as well, not just the parameters.
        EXPECT_NEAR (parametricEq1().getBandFrequency (i), kept[(size_t) i].frequency, 0.5f);
    }
    // The slot freed at the end goes back to defaults, so a band added there later does not
    // inherit the old band 3.
    expectBand (band (3), { 8, 1000, 0, 0.5f });
    EXPECT_TRUE (modulation().getSettings ("peq1Freq0").lfoEnabled) << "bands before the removed one keep theirs";
    EXPECT_FALSE (modulation().getSettings ("peq1Freq1").lfoEnabled);
    EXPECT_FALSE (modulation().getSettings ("peq1Q3").lfoEnabled);
    EXPECT_EQ (panel().getSelectedBand(), -1);
    EXPECT_EQ (panel().getBandEditor(), nullptr);
    EXPECT_EQ (panel().bandList.getNumItems(), 4);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // A second, independent processor, so the values checked below can only come from the saved
    // state.
    zu::test::ProcessorDriver reloaded;
    reloaded.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto& store = reloaded.processor.parameters;
    EXPECT_FLOAT_EQ (store.getRawParameterValue ("peq1NumBands")->load(), 3.0f);
    for (int i = 0; i < 3; ++i)
    {
        const auto n = juce::String (i);
        expectBand ({ store.getRawParameterValue ("peq1Type" + n)->load(), store.getRawParameterValue ("peq1Freq" + n)->load(), store.getRawParameterValue ("peq1Gain" + n)->load(), store.getRawParameterValue ("peq1Q" + n)->load() }, kept[(size_t) i]);
    }
    EXPECT_EQ (reloaded.processor.effectChain.parametricEq1.getNumBands(), 3);
}

TEST_F (ParametricEQFixture, DeleteButtonBandListAndEditorFollowTheSelection)
{
    useFourBands();
    // triggerClick is asynchronous, so the pump has to come before the check; otherwise "nothing
    // happened" would hold trivially.
    panel().deleteBandButton.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 4.0f) << "nothing selected";

    // List ids are band index plus one, so 3 selects band 2. Id 1000, used below, is the entry
    // that clears the selection.
    panel().bandList.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel().getSelectedBand(), 2);
    auto* bandEditor = panel().getBandEditor();
    ASSERT_NE (bandEditor, nullptr);
    EXPECT_EQ (bandEditor->getTitle(), "band 3");
    panel().bandList.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_EQ (panel().getSelectedBand(), -1);
    EXPECT_EQ (panel().getBandEditor(), nullptr);

    panel().selectBand (3);
    panel().deleteBandButton.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 3.0f);
    // The last band was deleted, so nothing shifts and index 2 keeps its 2000 Hz.
    EXPECT_NEAR (value ("peq1Freq2"), 2000.0f, 0.5f);
    EXPECT_EQ (panel().getSelectedBand(), -1);
}

TEST_F (ParametricEQFixture, HitTestTakesTheLowerIndexAndUsesTwiceTheRadius)
{
    // Bands 0 and 1 lie exactly on top of each other, so the hit has to be settled by index.
    setBand (0, { 8, 1000, 0.2f, 0.5f });
    setBand (1, { 8, 1000, 0.2f, 0.5f });
    setBand (2, { 8, 5000, -0.5f, 0.5f });
    set ("peq1NumBands", 3.0f);
    paint (panel());

    const auto p = node (0).toInt();
    EXPECT_EQ (panel().hitTestNode (p.x, p.y), 0);
    EXPECT_EQ (panel().hitTestNode (p.x + 15, p.y), 0) << "within 2r = 16";
    // With a node radius of 8 the reach is 16 pixels: 15 is a hit and 18 a miss.
    EXPECT_EQ (panel().hitTestNode (p.x + 18, p.y), -1);
    const auto q = node (2).toInt();
    EXPECT_EQ (panel().hitTestNode (q.x, q.y - 10), 2);

    // Switching band 0 off uncovers band 1 at the same point, so the hit passes to it.
    set ("peq1Active0", 0.0f);
    EXPECT_EQ (panel().hitTestNode (p.x, p.y), 1) << "an inactive band is no node";
    EXPECT_EQ (panel().hitTestNode (panel().getGraphArea().getX() - 40, p.y), -1);
}

// Drags one node past the top and the bottom of the plot, checking the clamps and that the scale
// holds until release.
TEST_F (ParametricEQFixture, DraggingMovesFrequencyAndGainOnAFrozenScale)
{
    setBand (0, { 8, 1000, 0.0f, 0.5f });
    set ("peq1NumBands", 1.0f);
    paint (panel());
    ASSERT_FLOAT_EQ (panel().getDbRange(), 6.0f);
    const auto area = panel().getGraphArea().toFloat();

    panel().mouseDown (mouseAt (panel(), node (0)));
    EXPECT_EQ (panel().getSelectedBand(), 0);
    panel().mouseDrag (mouseAt (panel(), { area.getX() + area.getWidth() * 2.0f / 3.0f, area.getY() - 200.0f }));
    // Two thirds of the way along the axis is 20 x 1000^(2/3) = 2000 Hz.
    EXPECT_NEAR (value ("peq1Freq0"), 2000.0f, 30.0f);
    EXPECT_FLOAT_EQ (value ("peq1Gain0"), 1.0f) << "far above the plot: the full global gain";
    paint (panel());
    // The band is now at 24 dB, far off the +/-6 plot, but rescaling here would pull the scale
    // from under the pointer.
    EXPECT_FLOAT_EQ (panel().getDbRange(), 6.0f) << "frozen while dragging";

    panel().mouseDrag (mouseAt (panel(), { area.getX(), area.getBottom() + 500.0f }));
    EXPECT_FLOAT_EQ (value ("peq1Gain0"), -1.0f);
    EXPECT_NEAR (value ("peq1Freq0"), 20.0f, 0.5f);
    panel().mouseUp (mouseAt (panel(), {}));
    // The range catches up in steps: release ends the freeze, the tick picks up the change, and
    // the paint settles on 24.
    panel().timerCallback();
    paint (panel());
    EXPECT_FLOAT_EQ (panel().getDbRange(), 24.0f);

    // With no global gain a pointer height cannot be turned into a fraction, so the drag stores 0
    // instead of dividing by it. The band was at -1 before, which makes the change visible.
    set ("peq1GlobalGain", 0.0f);
    panel().mouseDown (mouseAt (panel(), node (0)));
    panel().mouseDrag (mouseAt (panel(), { area.getCentreX(), area.getY() }));
    EXPECT_FLOAT_EQ (value ("peq1Gain0"), 0.0f);
    panel().mouseUp (mouseAt (panel(), {}));
}

// Turns the wheel over the node from several starting values, then once off the node and once with
// the Q under modulation.
TEST_F (ParametricEQFixture, WheelStepsTheStoredQWithinItsRangeEvenWhileModulated)
{
    setBand (0, { 8, 1000, 0.0f, 0.5f });
    set ("peq1NumBands", 1.0f);
    paint (panel());
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    juce::MouseWheelDetails down = up;
    down.deltaY = -1.0f;

    const struct
    {
        float start;
        const juce::MouseWheelDetails& wheel;
        float expected;
    } rows[] { { 0.5f, up, 0.55f }, { 0.98f, up, 1.0f }, { 0.12f, down, 0.1f }, { 0.1f, down, 0.1f }, { 1.0f, up, 1.0f } };
    for (const auto& row : rows)
    {
        set ("peq1Q0", row.start);
        panel().mouseWheelMove (mouseAt (panel(), node (0)), row.wheel);
        EXPECT_NEAR (value ("peq1Q0"), row.expected, 1.0e-4f) << row.start;
    }

    const auto area = panel().getGraphArea();
    set ("peq1Q0", 0.5f);
    panel().mouseWheelMove (mouseAt (panel(), { (float) area.getRight() - 2.0f, (float) area.getY() + 2.0f }), up);
    EXPECT_FLOAT_EQ (value ("peq1Q0"), 0.5f) << "not over a node";

    // Under modulation the effect's Q is base + offset; one notch moves the base by one step.
    modulation().setSettings ("peq1Q0", lfo());
    auto sine = [] (int, int64_t n)
    { return 0.3f * std::sin (0.05f * static_cast<float> (n)); };
    // Runs audio until the LFO has pushed the effect's Q at least 0.05 away from the stored 0.5. A
    // step taken from the effect's value would then miss 0.55 by far more than the tolerance.
    for (int i = 0; i < 20 && std::abs (parametricEq1().getBandQ (0) - 0.5f) < 0.05f; ++i)
        driver.process (512, sine);
    ASSERT_GT (std::abs (parametricEq1().getBandQ (0) - 0.5f), 0.05f) << "the modulation moved the effect's Q";
    panel().mouseWheelMove (mouseAt (panel(), node (0)), up);
    EXPECT_NEAR (value ("peq1Q0"), 0.55f, 1.0e-4f);
}

// Randomizes the four bands with one frequency locked, then resets, following both the values and
// the modulation.
TEST_F (ParametricEQFixture, BandResetAndRandomizationKeepLocksAndReachModulation)
{
    useFourBands();
    // Band 20 is beyond the count of four; its LFO shows later that the reset also clears
    // modulation on unused bands.
    modulation().setSettings ("peq1Gain20", lfo());
    processor.randomizableStates["peq1Freq0"] = false;
    // Fixed seeds for both the panel and its strip make the random draws repeatable, so the
    // inequality checks cannot fail by chance from run to run.
    panel().setRandomSeed (11);
    panel().getStrip()->setRandomSeed (12);

    // This toggle makes randomizeBands draw modulation as well as values.
    panel().getStrip()->modulationToggle.setToggleState (true, juce::dontSendNotification);
    panel().randomizeBands (1.0f);
    EXPECT_FLOAT_EQ (value ("peq1Freq0"), 100.0f) << "locked";
    EXPECT_NE (value ("peq1Freq1"), 400.0f);
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 4.0f);
    // A draw may leave some parameters unmodulated, so one active setting among the twelve is
    // enough.
    bool anyModulation = false;
    for (int i = 0; i < 4; ++i)
        for (const auto* field : { "Freq", "Q", "Gain" })
            anyModulation = anyModulation || modulation().getSettings ("peq1" + juce::String (field) + juce::String (i)).isActive();
    EXPECT_TRUE (anyModulation);
    EXPECT_FALSE (modulation().getSettings ("peq1Freq5").isActive()) << "unused bands are left alone";

    panel().resetBands();
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 0.0f);
    // Starts at 1 because band 0 has its frequency locked and is checked separately below.
    for (int i = 1; i < 32; ++i)
        expectBand (band (i), { 8, 1000, 0, 0.5f });
    EXPECT_FLOAT_EQ (value ("peq1Freq0"), 100.0f) << "a locked band value survives the reset";
    EXPECT_FALSE (modulation().getSettings ("peq1Gain20").lfoEnabled);
    EXPECT_EQ (panel().bandList.getNumItems(), 1);
}

// Unlike resetBands, the panel's reset returns the values of the bands to their defaults but keeps
// the count at four. It also drops the selection.
TEST_F (ParametricEQFixture, PanelResetAndRandomizeLeaveTheBandCount)
{
    useFourBands();
    set ("peq1GlobalGain", 6.0f);
    panel().selectBand (1);
    panel().resetParametersToDefaults();
    zu::test::pumpMessages();
    EXPECT_EQ (panel().getSelectedBand(), -1);
    EXPECT_FLOAT_EQ (value ("peq1GlobalGain"), 24.0f);
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 4.0f);
    for (int i = 0; i < 4; ++i)
        expectBand (band (i), { 8, 1000, 0, 0.5f });

    panel().setRandomSeed (3);
    panel().randomizeParameters();
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 4.0f);
    EXPECT_NE (value ("peq1Freq2"), 1000.0f);
    EXPECT_EQ (panel().getRandomizationGroups(), juce::StringArray ({ "global", "peq1", "tone" }));
    EXPECT_EQ (panel().strengthKnob.parameterID, "peq1GlobalGain");
}

// The timer compares a signature of the bands in use, so a change made from outside the panel,
// such as by a preset, still leads to a new scale.
TEST_F (ParametricEQFixture, AChangeOfAnyBandRescalesWithinOneTick)
{
    paint (panel());
    EXPECT_FLOAT_EQ (panel().getDbRange(), 48.0f) << "no band";
    const auto empty = panel().computeBandStateSignature();

    // A preset that brings one band at +1 x 24 dB.
    setBand (0, { 8, 1000, 1.0f, 0.5f });
    set ("peq1NumBands", 1.0f);
    const auto one = panel().computeBandStateSignature();
    EXPECT_NE (one, empty);
    // The tick notices the changed signature and the paint then picks the range, so both are
    // needed, in this order.
    panel().timerCallback();
    paint (panel());
    EXPECT_FLOAT_EQ (panel().getDbRange(), 24.0f);

    // 0.1 x 24 dB is 2.4 dB, which brings the scale down to the first step, 6.
    set ("peq1Gain0", 0.1f);
    EXPECT_NE (panel().computeBandStateSignature(), one);
    panel().timerCallback();
    paint (panel());
    EXPECT_FLOAT_EQ (panel().getDbRange(), 6.0f);

    // An unused band's change does not count.
    const auto before = panel().computeBandStateSignature();
    // Band 5 lies beyond the count of one, so it must not enter the signature and cause needless
    // rescaling.
    set ("peq1Freq5", 300.0f);
    EXPECT_EQ (panel().computeBandStateSignature(), before);
    // Negative trims widen the area: the repaint covers 28 pixels left of the plot, 10 right, 10
    // above and 14 below.
    EXPECT_EQ (panel().getRepaintArea(), panel().getGraphArea().withTrimmedLeft (-28).withTrimmedRight (-10).withTrimmedTop (-10).withTrimmedBottom (-14));
}

TEST_F (ParametricEQFixture, TheTimerTakesNewSpectraOnlyWhileTheAnalyserIsOn)
{
    // Seeded noise between -0.25 and 0.25. The lambda is mutable because each sample advances its
    // own generator.
    auto noise = [random = juce::Random (4)] (int, int64_t) mutable
    { return random.nextFloat() * 0.5f - 0.25f; };
    for (int i = 0; i < 20; ++i)
        driver.process (512, noise);
    EXPECT_FALSE (parametricEq1().hasNewPreSpectrum()) << "analyser off";

    set ("eq1FFTMode", 3.0f);
    // The two spectra may be ready at different times, so the loop waits for both flags, for at
    // most 40 blocks.
    for (int i = 0; i < 40 && ! (parametricEq1().hasNewPreSpectrum() && parametricEq1().hasNewPostSpectrum()); ++i)
        driver.process (512, noise);
    ASSERT_TRUE (parametricEq1().hasNewPreSpectrum());
    ASSERT_TRUE (parametricEq1().hasNewPostSpectrum());
    panel().timerCallback();
    EXPECT_FALSE (parametricEq1().hasNewPreSpectrum());
    EXPECT_FALSE (parametricEq1().hasNewPostSpectrum());
    // The box's id is one above the mode's value, so mode 3 shows as 4.
    EXPECT_EQ (panel().fftModeCombo.getSelectedId(), 4);
    paint (panel());
}

// Sends mouse events through a native window, which exercises JUCE's own double-click detection
// and its routing to components.
TEST_F (ParametricEQFixture, RealClicksAddABandAndAClickOutsideClosesItsEditor)
{
    editor.setVisible (true);
    // Without being on the desktop the editor has no peer to take the events.
    editor.addToDesktop (0);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    auto now = juce::Time::currentTimeMillis();
    const auto press = [&] (juce::Point<int> position, int clicks)
    {
        for (int i = 0; i < clicks; ++i)
        {
            // Each press and release moves the clock on by 1 ms, close enough for two presses on
            // one spot to count as a double click.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++now);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++now);
        }
        zu::test::pumpMessages();
    };
    // The peer expects positions in the editor's coordinates, so the slot's and the panel's
    // offsets are added up.
    const auto origin = slot1.getPosition() + panel().getPosition();
    const auto spot = origin + panel().getGraphArea().getCentre();

    press (spot, 2);
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 1.0f);
    ASSERT_NE (panel().getBandEditor(), nullptr);
    EXPECT_TRUE (panel().getBandEditor()->isShowing());

    // A point away from both the panel and its band editor; a single press there must clear the
    // selection but keep the band.
    press ({ 700, 800 }, 1);
    EXPECT_EQ (panel().getBandEditor(), nullptr);
    EXPECT_EQ (panel().getSelectedBand(), -1);
    EXPECT_EQ (panel().bandList.getSelectedId(), 0);

    // Puts a second between the presses, so the next ones start a new click count instead of
    // continuing the earlier one.
    now += 1000;
    // The same gesture that adds a band on empty space removes it when made on its node.
    press (origin + panel().getNodePosition (0).toInt(), 2);
    EXPECT_FLOAT_EQ (value ("peq1NumBands"), 0.0f);
    editor.removeFromDesktop();
}
