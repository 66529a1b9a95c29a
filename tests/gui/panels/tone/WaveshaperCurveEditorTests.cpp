/*
 * Drives a waveshaper curve editor with hand-made mouse events and checks its layout, the curve's
 * table, the preset box and the painted pixels. The fixture attaches the editor to a curve holding
 * preset 1; events go straight to the editor's handlers, and the result is read back from the
 * table and the box. Changes also travel the other way: a load on the curve reaches the box once
 * messages are pumped. The layout tests use an editor with no curve.
 */
#include <gtest/gtest.h>

#include "dsp/WaveshaperCurve.h"
#include "gui/panels/tone/GraphicEQCurveGraph.h"
#include "gui/panels/tone/WaveshaperCurveEditor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"

#include <thread>

using zu::dsp::WaveshaperCurve;
using zu::gui::WaveshaperCurveEditor;
using R = juce::Rectangle<int>;

namespace
{
// Box item ids are the preset index plus one, as JUCE keeps id 0 for no selection: preset 6 is
// shown by id 7.
constexpr int customId = WaveshaperCurve::customPreset + 1;

// The point is in c's own coordinates and also stands as the mouse-down position, so even a drag
// made here reports no distance from its start.
juce::MouseEvent curveMouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p.toFloat(), juce::Time::getCurrentTime(), 1, false);
}

struct CurveEditorFixture : ::testing::Test
{
    CurveEditorFixture()
    {
        editor.setSize (210, 90);
        curve.loadPreset (1);
        editor.setCurve (&curve);
    }

    void press (juce::Point<int> p) { editor.mouseDown (curveMouseAt (editor, p)); }
    void drag (juce::Point<int> p) { editor.mouseDrag (curveMouseAt (editor, p)); }
    void release (juce::Point<int> p) { editor.mouseUp (curveMouseAt (editor, p)); }

    float table (int i) const { return curve.table[static_cast<size_t> (i)]; }

    // Declaration order matters: the editor holds pointers to both the look and feel and the
    // curve, and as the last member it is destroyed first.
    zuCustomLookAndFeel lookAndFeel;
    WaveshaperCurve curve;
    WaveshaperCurveEditor editor { &lookAndFeel };
};
} // namespace

TEST (WaveshaperCurveEditorLayout, PlotIsASquareOnTheLeftAndTheControlsStackBesideIt)
{
    zuCustomLookAndFeel lookAndFeel;
    WaveshaperCurveEditor editor (&lookAndFeel);
    // With height h the plot's side is h - 4, but not below 0, and the controls run from x = h + 7
    // to 2 pixels short of the right edge: 97 to 208 for 210 x 90. The button sits 4 pixels under
    // the combo and is cut off at h - 2, so at height 30 it gets 28 - 26 = 2 pixels.
    const struct
    {
        int width, height;
        R plot, combo, button;
    } rows[] {
        { 210, 90, { 2, 2, 86, 86 }, { 97, 2, 111, 20 }, { 97, 26, 111, 20 } }, // amplifier panel at scale 1
        { 420, 180, { 2, 2, 176, 176 }, { 187, 2, 231, 20 }, { 187, 26, 231, 20 } }, // at scale 2
        { 120, 30, { 2, 2, 26, 26 }, { 37, 2, 81, 20 }, { 37, 26, 81, 2 } }, // too short: the button gets what is left
        { 20, 3, { 2, 2, 0, 0 }, { 10, 2, 8, 0 }, { 10, 2, 8, 0 } },
    };
    for (const auto& row : rows)
    {
        editor.setSize (row.width, row.height);
        EXPECT_EQ (editor.getPlotArea(), row.plot) << row.width;
        EXPECT_EQ (editor.presetCombo.getBounds(), row.combo) << row.width;
        EXPECT_EQ (editor.smoothButton.getBounds(), row.button) << row.width;
    }
}

// The control column scales with the UI scale, as the fonts in it do: at fixed pixels the combo
// and the button were too short for their text above scale 1.
TEST (WaveshaperCurveEditorLayout, ControlColumnFollowsTheUiScale)
{
    zuCustomLookAndFeel lookAndFeel;
    WaveshaperCurveEditor editor (&lookAndFeel);
    // Margins, gaps and control heights are scaled and truncated, while the plot keeps its fixed
    // 2-pixel inset. At 0.75 the margin of 1.5 becomes 1, the combo is 15 high and the gap is 3,
    // so the button lies at 1 + 15 + 3 = 19.
    const struct
    {
        float scale;
        int width, height;
        R combo, button;
    } rows[] {
        { 2.0f, 420, 180, { 194, 4, 222, 40 }, { 194, 52, 222, 40 } },
        { 0.75f, 157, 67, { 71, 1, 85, 15 }, { 71, 19, 85, 15 } },
    };
    for (const auto& row : rows)
    {
        // Set before setSize, since the layout done on resizing reads the scale.
        lookAndFeel.uiScale = row.scale;
        editor.setSize (row.width, row.height);
        EXPECT_EQ (editor.getPlotArea(), R (2, 2, row.height - 4, row.height - 4)) << row.scale;
        EXPECT_EQ (editor.presetCombo.getBounds(), row.combo) << row.scale;
        EXPECT_EQ (editor.smoothButton.getBounds(), row.button) << row.scale;
        EXPECT_GE ((float) editor.presetCombo.getHeight(), lookAndFeel.getComboBoxFont (editor.presetCombo).getHeight()) << row.scale;
    }
}

TEST (WaveshaperCurveEditorLayout, PresetBoxListsTheCurvesNamesAndStartsOnSoftClip)
{
    zuCustomLookAndFeel lookAndFeel;
    WaveshaperCurveEditor editor (&lookAndFeel);
    ASSERT_EQ (editor.presetCombo.getNumItems(), 21);
    EXPECT_EQ (editor.presetCombo.getItemText (0), "Linear");
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (editor.presetCombo.getItemText (i), WaveshaperCurve::getPresetName (i)) << i;
    EXPECT_EQ (editor.presetCombo.getItemText (20), "Custom");
    EXPECT_EQ (editor.presetCombo.getItemId (20), customId);
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 2);
    EXPECT_EQ (editor.smoothButton.getText(), "smooth");

    // No curve yet: the mouse and the box leave everything alone.
    editor.setSize (210, 90);
    editor.mouseDown (curveMouseAt (editor, { 40, 40 }));
    EXPECT_FALSE (editor.isDrawingStroke());
    // No expectation follows: the change handler runs inside this call, and returning from it
    // without a curve is the whole check.
    editor.presetCombo.setSelectedId (5, juce::sendNotificationSync);
}

TEST_F (CurveEditorFixture, AttachingSetsEditModeAndShowsTheCurvesPreset)
{
    WaveshaperCurve other;
    other.loadPreset (6);
    editor.setCurve (&other);
    EXPECT_EQ (other.editMode, 1);
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 7);
    EXPECT_EQ (editor.getCurve(), &other);
}

TEST_F (CurveEditorFixture, ClicksAtThePlotsEdgesWriteTheEdgeIndicesOnlyADragPastTheRightReachesTheLast)
{
    const auto plot = editor.getPlotArea();
    ASSERT_EQ (plot, R (2, 2, 86, 86));

    // Leftmost column, top row: index 0 gets y = +1.
    press ({ plot.getX(), plot.getY() });
    EXPECT_FLOAT_EQ (table (0), 1.0f);
    release ({ plot.getX(), plot.getY() });

    // Rightmost column: the index is truncated below the last one, which keeps its value.
    const float lastBefore = table (1024);
    const int rightColumn = plot.getRight() - 1;
    // 85 of 86 columns gives 85 / 86 x 1024 = 1012.09, cut to 1012, so a press inside the plot
    // cannot reach index 1024. Likewise the bottom row gives y = -0.977 and not -1.
    const int expectedIndex = static_cast<int> (static_cast<float> (rightColumn - plot.getX()) / 86.0f * 1024.0f);
    ASSERT_LT (expectedIndex, 1024);
    press ({ rightColumn, plot.getBottom() - 1 });
    EXPECT_NEAR (table (expectedIndex), 1.0f - 85.0f / 86.0f * 2.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (table (1024), lastBefore);

    // Past the right and the bottom edge the stroke follows the clamped edge to index 1024.
    drag ({ plot.getRight() + 50, plot.getBottom() + 50 });
    EXPECT_FLOAT_EQ (table (1024), -1.0f);
    EXPECT_TRUE (editor.isDrawingStroke());
    release ({ 500, 500 });
    EXPECT_FALSE (editor.isDrawingStroke());
}

TEST_F (CurveEditorFixture, DrawingFillsTheIndicesBetweenAndSwitchesToCustomOnlyAtMouseUp)
{
    const auto plot = editor.getPlotArea();
    // From x = -1, y = 0 to x = +1, y = 0 through the middle of the plot, then up to the top.
    press ({ plot.getX(), plot.getCentreY() });
    drag ({ plot.getCentreX(), plot.getCentreY() });
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 2) << "still Soft Clip while drawing";
    // The model turns custom while the stroke is still being drawn, but the box waits for the
    // mouse-up, so the two disagree until then.
    EXPECT_EQ (curve.presetIndex, WaveshaperCurve::customPreset);
    for (int i = 0; i <= 512; i += 64)
        EXPECT_NEAR (table (i), 0.0f, 1.0e-6f) << i;

    drag ({ plot.getRight() + 10, plot.getY() - 10 });
    EXPECT_FLOAT_EQ (table (1024), 1.0f);
    EXPECT_NEAR (table (768), 0.5f, 0.01f) << "linear between the last point and the clamped edge";
    release ({ plot.getRight() + 10, plot.getY() - 10 });
    EXPECT_EQ (editor.presetCombo.getSelectedId(), customId);
}

TEST_F (CurveEditorFixture, APressOutsideThePlotStartsNoStroke)
{
    const auto before = curve.table;
    // x = 150 lies beyond the plot's last column, 87. The drag that follows does enter the plot,
    // but a stroke begins with a press inside it, so the table must not change.
    press ({ 150, 60 });
    drag ({ 40, 40 });
    release ({ 40, 40 });
    EXPECT_FALSE (editor.isDrawingStroke());
    EXPECT_EQ (curve.table, before);
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 2);
}

TEST_F (CurveEditorFixture, SmoothButtonRunsOnePassAtTheLeftEndAndNinetyNineNinetyNineAtTheRight)
{
    // The count does not grow in a straight line: half way gives 625, about a sixteenth of 9999.
    // An amount above 1 is clamped to the same maximum.
    const struct
    {
        float amount;
        int passes;
    } rows[] { { 0.0f, 1 }, { 0.5f, 625 }, { 1.0f, 9999 }, { 2.0f, 9999 } };
    for (const auto& row : rows)
        EXPECT_EQ (WaveshaperCurveEditor::smoothingPasses (row.amount), row.passes) << row.amount;

    // A jagged curve, smoothed by clicks at both ends of the button, against the model's own passes.
    for (int i = 0; i < WaveshaperCurve::tableSize; ++i)
        curve.setTableValue (i, (i % 2) == 0 ? 0.8f : -0.8f);
    const auto& button = editor.smoothButton;
    for (const auto& [x, passes] : { std::pair { 0, 1 }, std::pair { button.getWidth(), 9999 } })
    {
        WaveshaperCurve expected;
        // Copied afresh on each turn, because the second click starts from the table the first one
        // has already smoothed.
        expected.table = curve.table;
        expected.smooth (passes);

        // Puts the box back on a preset so that the click has to move it to custom again. A
        // notification here would load that preset over the table under test.
        editor.presetCombo.setSelectedId (2, juce::dontSendNotification);
        // The press alone starts the smoothing; its x gives the amount, 0 at the left edge and 1
        // at the button's full width.
        editor.smoothButton.mouseDown (curveMouseAt (editor.smoothButton, { x, 5 }));
        EXPECT_EQ (curve.table, expected.table) << passes;
        EXPECT_FLOAT_EQ (curve.table[0], expected.table[0]) << "end points kept";
        EXPECT_EQ (editor.presetCombo.getSelectedId(), customId);
    }
}

TEST_F (CurveEditorFixture, ChoosingAPresetLoadsItAndTheDefaultIsSoftClip)
{
    editor.presetCombo.setSelectedId (5, juce::sendNotificationSync);
    WaveshaperCurve expected;
    expected.loadPreset (4);
    EXPECT_EQ (curve.presetIndex, 4);
    EXPECT_EQ (curve.table, expected.table);

    zu::RandomizableStateMap map;
    editor.setRandomizationContext (&map);
    EXPECT_EQ (editor.presetCombo.parameterID, "wsPreset");
    EXPECT_EQ (editor.presetCombo.groupTags, juce::StringArray ({ "global", "saturator", "tone" }));
    EXPECT_EQ (editor.presetCombo.defaultItemId, 2);

    editor.presetCombo.mouseDoubleClick (curveMouseAt (editor.presetCombo, { 5, 5 }));
    zu::test::pumpMessages();
    EXPECT_EQ (curve.presetIndex, 1);
}

TEST_F (CurveEditorFixture, ALoadOnAnotherThreadUpdatesTheBoxOnTheNextMessageTurnThreaded)
{
    WaveshaperCurve stored;
    stored.loadPreset (9);
    const auto text = stored.saveToString();

    std::thread loader ([&]
                        { curve.loadFromString (text); });
    // Joining completes the load before the checks. No message has been pumped yet, so the curve
    // is at 9 while the box still shows id 2; the pump below then moves it to id 10.
    loader.join();
    EXPECT_EQ (curve.presetIndex, 9);
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 2) << "nothing touched off the message thread";
    zu::test::pumpMessages();
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 10);
}

TEST (WaveshaperCurveEditorLifetime, ALoadAfterTheEditorIsGoneFindsNoEditor)
{
    zuCustomLookAndFeel lookAndFeel;
    WaveshaperCurve curve;
    {
        // The inner scope destroys the editor while the curve lives on, so the curve must not
        // reach for it any more. The load and the pump afterwards would run an update still bound
        // for the editor.
        WaveshaperCurveEditor editor (&lookAndFeel);
        editor.setCurve (&curve);
    }
    WaveshaperCurve stored;
    stored.loadPreset (3);
    curve.loadFromString (stored.saveToString());
    zu::test::pumpMessages();
    EXPECT_EQ (curve.presetIndex, 3);
}

TEST_F (CurveEditorFixture, PenCursorInsideThePlotArrowOutside)
{
    editor.mouseMove (curveMouseAt (editor, { 40, 40 }));
    const auto pen = editor.getMouseCursor();
    EXPECT_NE (pen, juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_NE (pen, juce::MouseCursor (juce::MouseCursor::CrosshairCursor)) << "the embedded pen icon was found";
    // The plot spans columns 2 to 87, so x = 88 is the first one outside it.
    editor.mouseMove (curveMouseAt (editor, { 88, 40 }));
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    zu::gui::GraphicEQCurveGraph graph;
    EXPECT_EQ (pen, graph.getMouseCursor()) << "one pen for every curve drawn by hand";
}

TEST_F (CurveEditorFixture, PaintsTheCurveInsideThePlotOnly)
{
    curve.drawLine (-1.0f, 0.5f, 1.0f, 0.5f);
    // The image starts fully transparent, so alpha 0 marks pixels that were not painted. Calling
    // paint directly leaves out the child controls.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        editor.paint (g);
    }
    // y = 0.5 lies at 2 + 0.25 x 86 = 23.5; the 2-pixel stroke covers rows 23 and 24.
    EXPECT_EQ (image.getPixelAt (40, 23), lookAndFeel.graphLineColour);
    EXPECT_EQ (image.getPixelAt (40, 60), lookAndFeel.graphBackgroundColour);
    EXPECT_EQ (image.getPixelAt (1, 23).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (89, 23).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 60).getAlpha(), 0);
}
