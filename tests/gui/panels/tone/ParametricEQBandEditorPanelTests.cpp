/*
 * Tests the small floating editor for a single parametric EQ band. The EQ panel owns the
 * selection: selecting a band opens the editor or rebinds the open one to that band's parameters,
 * and selecting -1 closes it. Edits and strip actions are then checked in the parameter store, for
 * the bound band and for its neighbours.
 */
#include "tests/gui/panels/tone/EQSelectorFixture.h"

#include "gui/panels/tone/ParametricEQBandEditorPanel.h"

using zu::test::EQSelectorFixture;

namespace
{
using R = juce::Rectangle<int>;

struct BandEditorFixture : EQSelectorFixture
{
    // Switches the first EQ slot to its parametric mode and turns on four bands, so the indices
    // selected below refer to bands in use.
    BandEditorFixture()
    {
        set ("eq1Mode", 1.0f);
        set ("peq1NumBands", 4.0f);
    }

    zu::gui::ParametricEQComponent& panel() { return parametric1(); }
};
} // namespace

TEST_F (BandEditorFixture, LayoutAtScalesOneAndTwo)
{
    const struct
    {
        float scale;
        R size, strip, type, freq, qx, gx;
    } rows[] {
        { 1.0f, { 0, 0, 339, 70 }, { 6, 4, 74, 22 }, { 6, 44, 75, 18 }, { 101, 3, 52, 64 }, { 157, 3, 52, 64 }, { 213, 3, 52, 64 } },
        { 2.0f, { 0, 0, 678, 140 }, { 12, 8, 148, 44 }, { 12, 88, 150, 36 }, { 202, 6, 104, 128 }, { 314, 6, 104, 128 }, { 426, 6, 104, 128 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.scale);
        lookAndFeel.uiScale = row.scale;
        // Built after the scale is set and never resized by the test, so its size and layout have
        // to come from its constructor.
        zu::gui::ParametricEQBandEditorPanel bandEditor { &lookAndFeel };
        EXPECT_EQ (bandEditor.getLocalBounds(), row.size);
        EXPECT_EQ (bandEditor.randomizationStrip.getBounds(), row.strip);
        EXPECT_EQ (bandEditor.typeCombo.getBounds(), row.type);
        EXPECT_EQ (bandEditor.freqKnob.getBounds(), row.freq);
        EXPECT_EQ (bandEditor.qxKnob.getBounds(), row.qx);
        EXPECT_EQ (bandEditor.gxKnob.getBounds(), row.gx);
        EXPECT_EQ (bandEditor.getTitle(), "band editor");
        EXPECT_EQ (bandEditor.typeCombo.getNumItems(), 12);
        EXPECT_EQ (bandEditor.typeCombo.getItemText (8), "Peak");
    }
}

TEST_F (BandEditorFixture, MovingTheSelectionRebindsTheSameEditor)
{
    panel().selectBand (2);
    auto* bandEditor = panel().getBandEditor();
    ASSERT_NE (bandEditor, nullptr);
    EXPECT_EQ (bandEditor->getTitle(), "band 3");
    EXPECT_EQ (bandEditor->freqKnob.parameterID, "peq1Freq2");
    EXPECT_EQ (bandEditor->qxKnob.parameterID, "peq1Q2");
    EXPECT_EQ (bandEditor->gxKnob.parameterID, "peq1Gain2");
    EXPECT_EQ (bandEditor->typeCombo.parameterID, "peq1Type2");
    EXPECT_EQ (bandEditor->getParentComponent(), &editor) << "shown on the top-level editor";
    // The editor is a child of the top-level window, so its x is the sum of the slot's and the
    // panel's offsets.
    EXPECT_EQ (bandEditor->getX(), slot1.getX() + parametric1().getX());

    bandEditor->freqKnob.setValue (3000.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("peq1Freq2"), 3000.0f, 0.5f);

    panel().selectBand (0);
    // The same object must survive the change of selection; only its bindings and title move to
    // the new band.
    EXPECT_EQ (panel().getBandEditor(), bandEditor);
    EXPECT_EQ (bandEditor->getTitle(), "band 1");
    EXPECT_EQ (bandEditor->getBandIndex(), 0);
    // Band 3 is changed first. If its attachment were still alive, the knob could show 500 instead
    // of 250.
    set ("peq1Freq2", 500.0f);
    set ("peq1Freq0", 250.0f);
    EXPECT_NEAR (bandEditor->freqKnob.getValue(), 250.0, 0.5) << "band 3 is no longer attached";
    bandEditor->gxKnob.setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("peq1Gain0"), -0.5f);
    EXPECT_NEAR (value ("peq1Freq2"), 500.0f, 0.5f);

    // "Off" is a type like any other: the node stays.
    bandEditor->typeCombo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("peq1Type0"), 0.0f);
    zu::test::paint (panel());
    const auto node = panel().getNodePosition (0).toInt();
    EXPECT_EQ (panel().hitTestNode (node.x, node.y), 0);

    panel().selectBand (-1);
    EXPECT_EQ (panel().getBandEditor(), nullptr);
}

TEST_F (BandEditorFixture, TheEditorsStripRandomizesOrResetsOnlyTheSelectedBand)
{
    panel().selectBand (1);
    auto* bandEditor = panel().getBandEditor();
    ASSERT_NE (bandEditor, nullptr);
    processor.randomizableStates["peq1Q1"] = false;
    panel().setRandomSeed (5);

    // An amount of 0 would change nothing if it were applied; here the strip ignores it and still
    // draws new values.
    bandEditor->randomizationStrip.randomize (0.0f);
    EXPECT_NE (value ("peq1Freq1"), 1000.0f) << "whatever the clicked amount";
    EXPECT_FLOAT_EQ (value ("peq1Q1"), 0.5f) << "locked";
    EXPECT_FLOAT_EQ (value ("peq1Freq0"), 1000.0f);
    EXPECT_FLOAT_EQ (value ("peq1Freq2"), 1000.0f);

    // Moves Q off its default and removes the lock, since a missing entry counts as unlocked.
    // Otherwise the reset to 0.5 would prove nothing.
    set ("peq1Q1", 0.9f);
    processor.randomizableStates.erase ("peq1Q1");
    bandEditor->randomizationStrip.reset();
    EXPECT_FLOAT_EQ (value ("peq1Freq1"), 1000.0f);
    EXPECT_FLOAT_EQ (value ("peq1Q1"), 0.5f);
}
