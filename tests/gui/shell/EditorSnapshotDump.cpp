/*
 * Renders the plug-in editor off screen, in one test to write pictures of its states and in
 * another to check that controls and panels stay within bounds. Both tests set scale and tab on a
 * processor, build a fresh editor per scale, drive it through its own click handlers and pump the
 * message queue before looking at the result. The picture test makes one pass over the tabs and a
 * second over special modes. The looper mode lives in a shared settings store, so that test reads
 * it first and writes it back last.
 */
#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/tone/CabSimulator2Component.h"
#include "gui/panels/tone/EQSelectorComponent.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

// Writes PNGs of the whole editor (each tab at several scales, the EQ's parametric mode, the
// cabinet's advanced panel, both looper panels) for a person to look at. Runs only when
// VELMORIC2_DUMP_EDITOR names a folder, e.g.
//   VELMORIC2_DUMP_EDITOR=/tmp/shots xvfb-run -a gui_tests --gtest_filter='EditorSnapshotDump.*'
namespace
{
using Editor = ZuEffectAudioProcessorEditor;

juce::File dumpFolder()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMORIC2_DUMP_EDITOR", {});
    // A relative path counts as unset, because juce::File expects an absolute one. The empty File
    // is the signal on which the test skips itself.
    return folder.isNotEmpty() && juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without the delete a second run would
    // append a new PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this helper; the calling test goes on to its next picture.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

juce::Image snapshot (juce::Component& component)
{
    // The minimum of 1 keeps the image valid for a component that has no size yet. The image
    // starts out transparent, and one image pixel is one unit of the component's own coordinates,
    // which lets callers crop with component bounds.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// The tab label's own click, as a user selects a tab.
void clickTab (Editor& editor, int index)
{
    // The order must match the tab numbers used by the tests: 0 pre, 1 tone, 2 post. The index is
    // not checked.
    juce::Label* labels[] { &editor.preTabLabel, &editor.toneTabLabel, &editor.postTabLabel };
    auto* label = labels[index];
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The event names the label as the component clicked, while the call goes straight to the
    // editor's mouseDown, so no window or real mouse is needed.
    const juce::MouseEvent event (source, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, label, label, now, {}, now, 1, false);
    editor.mouseDown (event);
    zu::test::pumpMessages();
}

void setLooperMode (int mode)
{
    // The store is a singleton that outlives the editor and the test, so whoever calls this has to
    // put the former mode back.
    auto& settings = zu::SettingsManager::getInstance();
    settings.storeLooperMode (mode);
    settings.notifyLooperModeChanged (mode);
    zu::test::pumpMessages();
}
} // namespace

TEST (EditorSnapshotDump, WritesTheWholeEditorForEachTabScaleAndMode)
{
    const auto folder = dumpFolder();
    if (folder == juce::File())
        GTEST_SKIP() << "set VELMORIC2_DUMP_EDITOR to an absolute folder to write the snapshots";
    ASSERT_TRUE (folder.createDirectory());

    zu::test::ProcessorDriver driver;
    auto& processor = driver.processor;
    const auto previousLooperMode = zu::SettingsManager::getInstance().getLooperMode();
    const char* tabNames[] { "pre", "tone", "post" };

    for (const auto scale : { 1.0f, 0.75f, 2.0f })
    {
        // Scale and tab are set before the editor is constructed, so that it starts from them;
        // setScale then applies the same scale to the finished editor.
        processor.uiScale = scale;
        processor.selectedTab = 0;
        auto editor = std::make_unique<Editor> (processor);
        zu::test::pumpMessages();
        editor->setScale (scale);
        zu::test::pumpMessages();
        for (int tab = 0; tab < 3; ++tab)
        {
            clickTab (*editor, tab);
            const auto whole = snapshot (*editor);
            // The names carry tab and scale, as in "tone_0.75.png", so no picture of one pass
            // overwrites another.
            writePng (whole, folder.getChildFile (juce::String (tabNames[tab]) + "_" + juce::String (scale, 2) + ".png"));
            // Each panel on its own, for the detail a downscaled whole view loses.
            auto* content = tab == 0 ? (zu::gui::TabContentBase*) editor->preTab.get() : tab == 1 ? (zu::gui::TabContentBase*) editor->toneTab.get()
                                                                                                  : (zu::gui::TabContentBase*) editor->postTab.get();
            // The panels are cut out of the picture already taken. getLocalArea turns a panel's
            // own bounds into editor coordinates, which are also the pixels of that picture, and a
            // margin of 2 pixels keeps the panel's edge visible.
            for (int i = 0; i < content->getNumPanels(); ++i)
                if (auto* panel = content->getPanel (i))
                    writePng (whole.getClippedImage (editor->getLocalArea (panel, panel->getLocalBounds()).expanded (2)),
                              folder.getChildFile ("panel_" + juce::String (tabNames[tab]) + "_" + juce::String (i) + "_" + juce::String (scale, 2) + ".png"));
            // The bottom section is written once per scale, from the picture of the first tab.
            if (tab == 0)
                writePng (whole.getClippedImage (editor->getLocalArea (editor->bottomSection.get(), editor->bottomSection->getLocalBounds())),
                          folder.getChildFile ("bottom_" + juce::String (scale, 2) + ".png"));
        }
        // The old editor goes first, and its pending messages are run, before the next scale
        // changes the processor's values.
        editor.reset();
        zu::test::pumpMessages();
    }

    for (const auto scale : { 1.0f, 2.0f })
    {
        processor.uiScale = scale;
        processor.selectedTab = 1;
        auto editor = std::make_unique<Editor> (processor);
        zu::test::pumpMessages();
        editor->setScale (scale);
        // Both tabs are visited, since panels of both are fetched below. The tone tab comes last
        // because the EQ and the cabinet are photographed first.
        clickTab (*editor, 0);
        clickTab (*editor, 1);

        driver.set ("eq1Mode", 1.0f);
        zu::test::pumpMessages();
        writePng (snapshot (*editor), folder.getChildFile ("tone_parametric_eq1_" + juce::String (scale, 2) + ".png"));
        // Back to the first mode, so that the cabinet pictures don't also show the parametric EQ.
        driver.set ("eq1Mode", 0.0f);
        zu::test::pumpMessages();

        // getPanel gives a general panel pointer, and the cast yields null if another kind of
        // panel sits at that index.
        auto* cabinet = dynamic_cast<zu::gui::CabSimulator2Component*> (editor->toneTab->getPanel (zu::gui::ToneTabContent::cabinet));
        ASSERT_NE (cabinet, nullptr);
        cabinet->advancedSettingsClicked();
        zu::test::pumpMessages();
        {
            const auto whole = snapshot (*editor);
            writePng (whole, folder.getChildFile ("tone_cabinet_advanced_" + juce::String (scale, 2) + ".png"));
            // The advanced panel is the editor's last child but the host's overlay.
            for (auto* child : editor->getChildren())
                if (child->getWidth() < editor->getWidth() * 3 / 4 && child->getHeight() > 50 && child->isVisible())
                    writePng (whole.getClippedImage (child->getBounds()), folder.getChildFile ("advanced_cabinet_" + juce::String (scale, 2) + "_" + juce::String (editor->getIndexOfChildComponent (child)) + ".png"));
        }
        // The handler is called in pairs, once before the pictures and once after them, so that
        // one panel's advanced view doesn't stay for the next picture.
        cabinet->advancedSettingsClicked();
        zu::test::pumpMessages();

        clickTab (*editor, 0);
        for (const auto index : { zu::gui::PreTabContent::noiseGate, zu::gui::PreTabContent::preCompressor, zu::gui::PreTabContent::pitchShifter })
        {
            auto* frame = dynamic_cast<zu::gui::EffectPanelFrame*> (editor->preTab->getPanel (index));
            ASSERT_NE (frame, nullptr);
            frame->advancedSettingsClicked();
            zu::test::pumpMessages();
            writePng (snapshot (*editor), folder.getChildFile ("pre_advanced_" + juce::String ((int) index) + "_" + juce::String (scale, 2) + ".png"));
            frame->advancedSettingsClicked();
            zu::test::pumpMessages();
        }

        for (const auto mode : { 0, 1 })
        {
            setLooperMode (mode);
            writePng (snapshot (*editor), folder.getChildFile (juce::String (mode == 1 ? "looper_advanced" : "looper_simple") + "_" + juce::String (scale, 2) + ".png"));
            // Draws the bottom section by itself instead of cropping it, so nothing lying over it
            // in the editor appears.
            writePng (snapshot (*editor->bottomSection), folder.getChildFile (juce::String (mode == 1 ? "bottom_advanced" : "bottom_simple") + "_" + juce::String (scale, 2) + ".png"));
        }
        editor.reset();
        zu::test::pumpMessages();
    }
    setLooperMode (previousLooperMode);
}

namespace
{
// Every visible descendant of a panel that pokes out of its parent, as "path bounds parent".
void collectOutsiders (juce::Component& parent, const juce::String& path, juce::StringArray& out)
{
    // Each child is compared with its direct parent only, and the walk goes on below a child that
    // sticks out, so one call gathers the whole list. In a parent 100 wide, a child at x 90 with
    // width 20 ends at 110 and is reported; one that ends exactly at 100 is not.
    for (auto* child : parent.getChildren())
    {
        // A hidden or empty child is skipped with everything below it.
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        // Unnamed components show their runtime class name, whose spelling depends on the
        // compiler.
        const auto name = path + "/" + (child->getName().isNotEmpty() ? child->getName() : juce::String (typeid (*child).name()));
        if (! parent.getLocalBounds().contains (child->getBounds()))
            out.add (name + " " + child->getBounds().toString() + " in " + parent.getLocalBounds().toString());
        collectOutsiders (*child, name, out);
    }
}
} // namespace

TEST (EditorPanelGeometry, EveryPanelsControlsLieInsideItAtEachScale)
{
    zu::test::ProcessorDriver driver;
    auto& processor = driver.processor;
    for (const auto scale : { 0.75f, 1.0f, 2.0f })
    {
        processor.uiScale = scale;
        processor.selectedTab = 0;
        auto editor = std::make_unique<Editor> (processor);
        zu::test::pumpMessages();
        editor->setScale (scale);
        // Every tab is selected once, because the checks below need the contents of all three to
        // be built.
        for (int tab = 0; tab < 3; ++tab)
            clickTab (*editor, tab);
        juce::StringArray outsiders;
        for (auto* content : { (zu::gui::TabContentBase*) editor->preTab.get(), (zu::gui::TabContentBase*) editor->toneTab.get(), (zu::gui::TabContentBase*) editor->postTab.get() })
        {
            ASSERT_TRUE (content->isBuilt());
            // Only the visibility flags of the children count, not whether the tab itself is in
            // front, so the tabs that are not selected are checked too.
            collectOutsiders (*content, "tab", outsiders);
            // The panels of a tab neither overlap nor leave the tab's area.
            for (int i = 0; i < content->getNumPanels(); ++i)
            {
                auto* panel = content->getPanel (i);
                ASSERT_NE (panel, nullptr);
                EXPECT_TRUE (content->getLocalBounds().contains (panel->getBounds())) << scale << " " << content->getEntry (i).name;
                // Starting at i + 1 tests each pair once: four panels give six pairs. Panels that
                // merely share an edge do not intersect.
                for (int j = i + 1; j < content->getNumPanels(); ++j)
                    EXPECT_FALSE (panel->getBounds().intersects (content->getPanel (j)->getBounds()))
                        << scale << " " << content->getEntry (i).name << " and " << content->getEntry (j).name;
            }
        }
        collectOutsiders (*editor->bottomSection, "bottom", outsiders);
        EXPECT_TRUE (outsiders.isEmpty()) << scale << "\n"
                                          << outsiders.joinIntoString ("\n");
        editor.reset();
        zu::test::pumpMessages();
    }
}
