/*
 * Checks the flow settings panel on its own and inside its window. A change made in a control goes
 * to its FlowSettings field, then shows in the layout or status label where it matters, and is
 * reported through the change callback. FlowPanelFixture owns the settings the panel points to and
 * finds rows by key, which is a field name or, for a header, its text. The window test goes
 * through the view's menu instead and edits the view's own settings; it is skipped where there is
 * no display.
 */
#include <gtest/gtest.h>

#include "gui/visual/FlowSettingsPanel.h"
#include "gui/visual/FlowSettingsWindow.h"
#include "gui/visual/ParameterArtTestSupport.h"
#include "gui/widgets/zuComboBox.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/gui/theme/HostLikeXErrors.h"

using zu::gui::FlowSettings;
using zu::gui::FlowSettingsPanel;
using zu::gui::FlowSettingsWindow;

namespace
{
// The order of the members matters: the panel takes the addresses of settings and lf and its
// callback counts in changes, so these are declared before it and destroyed after it.
struct FlowPanelFixture
{
    zuCustomLookAndFeel lf;
    FlowSettings settings;
    int changes = 0;
    FlowSettingsPanel panel { &settings, [this]
                              { ++changes; },
                              &lf };

    FlowSettingsPanel::Row& row (const juce::String& key)
    {
        auto* r = panel.findRow (key);
        // EXPECT_NE reports the key but does not return, so the key has to exist for the
        // dereference that follows.
        EXPECT_NE (r, nullptr) << key;
        return *r;
    }

    // The casts are to references, so a control of another type throws std::bad_cast and fails the
    // test. Header keys must not be passed, as those rows are tested by their label alone.
    juce::Slider& slider (const juce::String& key) { return dynamic_cast<juce::Slider&> (*row (key).control); }
    juce::ComboBox& combo (const juce::String& key) { return dynamic_cast<juce::ComboBox&> (*row (key).control); }
    // isVisible reads the label's own flag, so it works although the panel is not on a desktop.
    bool shown (const juce::String& key) { return row (key).label->isVisible(); }
};

struct FlowPlacement
{
    const char* key;
    int x, y;
};

// Placements give the top left corner of the label. For stepsMin at (10, 95) the label must be 85
// wide and its slider must start at x = 95 with a width of 215; a toggle is 30 wide. A header
// takes the whole 300, which is 85 + 215.
void expectRowsAt (FlowPanelFixture& f, std::initializer_list<FlowPlacement> placements, const char* mode)
{
    for (const auto& p : placements)
    {
        auto& row = f.row (p.key);
        if (row.kind == FlowSettingsPanel::Kind::header)
        {
            EXPECT_EQ (row.label->getBounds(), juce::Rectangle<int> (p.x, p.y, 300, 22)) << p.key << " " << mode;
            continue;
        }
        EXPECT_EQ (row.label->getBounds(), juce::Rectangle<int> (p.x, p.y, 85, 22)) << p.key << " " << mode;
        const auto controlWidth = row.kind == FlowSettingsPanel::Kind::toggle ? 30 : 215;
        EXPECT_EQ (row.control->getBounds(), juce::Rectangle<int> (p.x + 85, p.y, controlWidth, 22)) << p.key << " " << mode;
    }
}

bool haveDisplay() { return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }
} // namespace

TEST (FlowSettingsPanel, RowsAreLaidOutInTwoColumnsForEachMode)
{
    FlowPanelFixture f;
    EXPECT_EQ (f.panel.getWidth(), 640);
    EXPECT_EQ (f.panel.getHeight(), 920);
    EXPECT_EQ (f.panel.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 10, 200, 26));
    EXPECT_EQ (f.panel.getStatusLabel().getBounds(), juce::Rectangle<int> (210, 10, 420, 26));
    // The mode row is checked separately because its combo box is 200 wide, not the 215 that
    // expectRowsAt expects.
    EXPECT_EQ (f.row ("mode").label->getBounds(), juce::Rectangle<int> (10, 39, 85, 22));
    EXPECT_EQ (f.row ("mode").control->getBounds(), juce::Rectangle<int> (95, 39, 200, 22));

    // Rows of a group are 25 apart, and a new group adds 3 or 6 pixels: stepsMax at 120 is
    // followed by opacityMin at 148, and markerOnlyChance at 441 by its next header at 472.
    expectRowsAt (f, { { "lineCount", 10, 67 }, { "stepsMin", 10, 95 }, { "stepsMax", 10, 120 }, { "opacityMin", 10, 148 }, { "widthMin", 10, 201 }, { "markerSizeMin", 10, 254 }, { "markerSizeMax", 10, 279 }, { "octavesMin", 10, 307 }, { "driftMax", 10, 385 }, { "markerType", 10, 416 }, { "markerOnlyChance", 10, 441 }, { "Line Curviness:", 10, 472 }, { "curvinessMin", 10, 497 }, { "curvinessMax", 10, 522 }, { "Flowline Settings:", 10, 553 }, { "disableSnapping", 10, 578 }, { "Starting & Trace:", 10, 606 }, { "startZone", 10, 631 }, { "traceDirection", 10, 656 }, { "margin", 10, 681 }, { "randomness", 10, 706 } }, "flow lines");

    // The right column has one list for both modes, as a mode change must not move it.
    const std::initializer_list<FlowPlacement> right { { "Parameter Influence:", 330, 67 }, { "positionInfluence", 330, 92 }, { "timeOffset", 330, 192 }, { "Base Offsets:", 330, 223 }, { "offsetX", 330, 248 }, { "rotationDegrees", 330, 298 }, { "scale", 330, 323 }, { "Rotation Pivot:", 330, 354 }, { "pivotMode", 330, 379 }, { "pivotX", 330, 404 }, { "pivotY", 330, 429 }, { "noiseVisualisation", 330, 460 }, { "noiseAlgorithm", 330, 485 } };
    expectRowsAt (f, right, "flow lines");

    // Ids are the field value plus one, because id 0 means no selection in a ComboBox. The
    // synchronous notification finishes the new layout before the call returns.
    f.combo ("mode").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (f.settings.mode, 1);
    // The two hidden marker size rows give up 25 pixels each, so octavesMin moves from 307 to 257.
    // markerType is hidden as well but keeps its place at 366, with the next header 31 below it.
    // After the isoline rows are added, randomness ends 25 higher than before.
    expectRowsAt (f, { { "widthMax", 10, 226 }, { "octavesMin", 10, 257 }, { "driftMax", 10, 335 }, { "markerType", 10, 366 }, { "Line Curviness:", 10, 397 }, { "curvinessMax", 10, 447 }, { "Isoline Settings:", 10, 478 }, { "smoothDisableSnapping", 10, 503 }, { "smoothing", 10, 528 }, { "Starting & Trace:", 10, 581 }, { "startZone", 10, 606 }, { "traceDirection", 10, 631 }, { "margin", 10, 656 }, { "randomness", 10, 681 } }, "isolines");
    expectRowsAt (f, right, "isolines");

    f.combo ("mode").setSelectedId (1, juce::sendNotificationSync);
    // One row hidden in between and the last row of the column are enough to show that switching
    // back restores the old positions.
    expectRowsAt (f, { { "markerSizeMin", 10, 254 }, { "randomness", 10, 706 } }, "flow lines again");
}

TEST (FlowSettingsPanel, ModeAndPivotChoicesShowTheirRows)
{
    FlowPanelFixture f;
    struct Visibility
    {
        const char* key;
        bool flowLines, isolines;
    };
    const Visibility table[] = {
        { "markerSizeMin", true, false },
        { "markerSizeMax", true, false },
        { "markerType", true, false },
        { "markerOnlyChance", true, false },
        { "Flowline Settings:", true, false },
        { "disableSnapping", true, false },
        { "Isoline Settings:", false, true },
        { "smoothDisableSnapping", false, true },
        { "smoothing", false, true },
        { "lineCount", true, true },
        { "curvinessMax", true, true },
        { "noiseAlgorithm", true, true },
    };
    // The panel starts in mode 0, and selecting the id already selected sends no notification.
    // Starting with 1 makes both passes real changes.
    for (const int mode : { 1, 0 })
    {
        f.combo ("mode").setSelectedId (mode + 1, juce::sendNotificationSync);
        for (const auto& v : table)
        {
            const auto expected = mode == 0 ? v.flowLines : v.isolines;
            EXPECT_EQ (f.shown (v.key), expected) << v.key << " in mode " << mode;
            // Headers are in the table too and have no control to look at.
            if (f.row (v.key).control != nullptr)
            {
                EXPECT_EQ (f.row (v.key).control->isVisible(), expected) << v.key;
            }
        }
    }

    for (int pivotMode = 0; pivotMode < 5; ++pivotMode)
    {
        f.combo ("pivotMode").setSelectedId (pivotMode + 1, juce::sendNotificationSync);
        EXPECT_EQ (f.settings.pivotMode, pivotMode);
        // The two coordinate rows belong to choice 2 alone. Unlike the left column on a mode
        // change, the right one does not close up when they are hidden.
        EXPECT_EQ (f.shown ("pivotX"), pivotMode == 2);
        EXPECT_EQ (f.shown ("pivotY"), pivotMode == 2);
        EXPECT_EQ (f.row ("noiseVisualisation").label->getY(), 460); // the pivot rows keep their place
    }
}

TEST (FlowSettingsPanel, ControlsWriteTheirFieldAndCallTheChangeCallback)
{
    FlowPanelFixture f;
    EXPECT_EQ (f.panel.getStatusLabel().getText(), juce::String ("Rendering: 64 lines"));
    // These are item ids as the combo boxes hold them, not field values.
    EXPECT_EQ (f.combo ("noiseAlgorithm").getSelectedId(), 2);
    EXPECT_EQ (f.combo ("markerType").getSelectedId(), 9);
    EXPECT_EQ (f.changes, 0); // building the panel notifies nothing

    f.slider ("lineCount").setValue (999, juce::sendNotificationSync);
    EXPECT_EQ (f.settings.lineCount, 999);
    EXPECT_EQ (f.panel.getStatusLabel().getText(), juce::String ("Rendering: 999 lines"));
    EXPECT_EQ (f.changes, 1);

    // Typed into the text box, the value reaches the status label too.
    for (auto* child : f.slider ("lineCount").getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->setText ("12", juce::sendNotificationSync);
    // This also shows that the loop found the slider's text box, which JUCE keeps as a child
    // Label; otherwise the count would still be 999.
    EXPECT_EQ (f.settings.lineCount, 12);
    EXPECT_EQ (f.panel.getStatusLabel().getText(), juce::String ("Rendering: 12 lines"));

    // Minimum above maximum is accepted as it is.
    f.slider ("stepsMin").setValue (500, juce::sendNotificationSync);
    f.slider ("stepsMax").setValue (100, juce::sendNotificationSync);
    EXPECT_EQ (f.settings.stepsMin, 500);
    EXPECT_EQ (f.settings.stepsMax, 100);

    f.slider ("scale").setValue (3.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.settings.scale, 3.5f);
    f.slider ("rotationDegrees").setValue (-90, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.settings.rotationDegrees, -90.0f);
    f.combo ("traceDirection").setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (f.settings.traceDirection, 2);
    auto& toggle = dynamic_cast<juce::ToggleButton&> (*f.row ("disableSnapping").control);
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (f.settings.disableSnapping);
    // The two snapping switches are separate fields, one for each mode, so setting one must leave
    // the other alone.
    EXPECT_FALSE (f.settings.smoothDisableSnapping);
    // One call per edit: two for lineCount, one each for stepsMin, stepsMax, scale,
    // rotationDegrees and traceDirection, and one for the toggle.
    EXPECT_EQ (f.changes, 8);
}

TEST (FlowSettingsWindow, OpensOnceFromTheViewsMenuAndClosesItself)
{
    // GTEST_SKIP returns from the test, so this has to come before anything that opens a window.
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    zu::test::tolerateXErrorsLikeAHost();

    // The processor is declared first so that its store outlives the view that uses it. The
    // fixture is held by pointer because the test destroys it before the end.
    zu::test::SmallProcessor processor ({ 0.5f });
    auto f = std::make_unique<zu::test::ParameterArtFixture>();
    f->view.setValueTreeState (&processor.store);

    // A right-click away from any seed opens the menu whose first item opens the window.
    f->click ({ 320, 200 }, true);
    // The test counts the menu instead of choosing from it, then hands over id 200 as if that item
    // had been picked.
    ASSERT_EQ (f->view.menusShown, 1);
    f->view.handleMenuResult (200);
    auto* window = f->view.getSettingsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), juce::String ("Flow Settings"));
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    ASSERT_NE (window->getPanel(), nullptr);
    EXPECT_EQ (window->getPanel()->getWidth(), 640);
    EXPECT_EQ (window->getPanel()->getHeight(), 920);

    // Again: the same window comes to the front.
    f->view.handleMenuResult (200);
    EXPECT_EQ (f->view.getSettingsWindow(), window);

    // The panel edits the view's own settings.
    dynamic_cast<juce::Slider&> (*window->getPanel()->findRow ("lineCount")->control).setValue (5, juce::sendNotificationSync);
    EXPECT_EQ (f->view.getSettings().lineCount, 5);

    window->closeButtonPressed();
    // The view has let go of its window, so the local pointer must not be used from here on.
    EXPECT_EQ (f->view.getSettingsWindow(), nullptr);

    // The panel shows the view's current settings when it is built; the view deletes a window left open.
    f->view.getSettings().mode = 1;
    f->view.handleMenuResult (200);
    // A SafePointer turns null when its component is deleted, which lets the last check run after
    // the view is gone without touching a dead pointer.
    juce::Component::SafePointer<FlowSettingsWindow> open (f->view.getSettingsWindow());
    ASSERT_NE (open.getComponent(), nullptr);
    EXPECT_EQ (dynamic_cast<juce::ComboBox&> (*open->getPanel()->findRow ("mode")->control).getSelectedId(), 2);
    // The row is visible without any change of the combo box, so the layout for the mode is
    // applied while the panel is built.
    EXPECT_TRUE (open->getPanel()->findRow ("smoothing")->label->isVisible());
    f.reset();
    EXPECT_EQ (open.getComponent(), nullptr);
}
