/*
 * Checks that a tab builds its panels once and in set orders, forwards randomise and reset to
 * them, and places them by scale. FakeTab feeds stub panels into TabContentBase, and the stubs and
 * their entry callbacks append each step to one shared log, which the tests compare with an
 * expected sequence. The pre, post and tone tabs are then laid out at several scales and compared
 * with fixed pixel rectangles. The fixture supplies the processor and the look and feel; a tab
 * must be laid out after the scale is set, which layOut does.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/PostTabContent.h"
#include "gui/shell/PreTabContent.h"
#include "gui/shell/ToneTabContent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
using zu::gui::TabContentBase;
using Log = std::vector<juce::String>;

// Turns each call it receives into a line of the log. It holds the log by reference and writes to
// it even from its destructor, so the log must outlive the tab that owns the panel.
struct FakePanel final : zu::gui::RandomizableEffectComponent
{
    FakePanel (juce::String panelName, Log& events)
        : id (std::move (panelName)), log (events) { log.push_back ("create " + id); }
    ~FakePanel() override { log.push_back ("delete " + id); }
    void randomizeParameters (float) override { log.push_back ("randomize " + id); }
    void resetParametersToDefaults() override { log.push_back ("reset " + id); }
    // The suffix records whether the flags had already been handed over at this moment, so the log
    // can prove they arrive before the controls are configured.
    void configureControls() override { log.push_back ("configure " + id + (parameterRandomizableStates != nullptr ? " with flags" : "")); }
    void setRandomizationContext (zu::RandomizableStateMap* map, zu::RandomizationManager* registry) override
    {
        // The base call comes first because it stores the two pointers that the test later reads
        // back as stateMap and randomizationManager.
        RandomizableEffectComponent::setRandomizationContext (map, registry);
        log.push_back ("context " + id);
    }
    juce::String id;
    Log& log;
};

// Three panels whose orders differ, so that each order shows in the log.
struct FakeTab final : TabContentBase
{
    // The lists hold entry indices and leave out 1, which has no panel. The first is the creation
    // order (c, then a) and the second the set-up order (a, then c). The last two are both c, then
    // a, for handing over the context and for reporting bounds.
    FakeTab (zuCustomLookAndFeel& lf, Log& events)
        : TabContentBase (lf, entries (events), { { 2, 0 }, { 0, 2 }, { 2, 0 }, { 2, 0 } })
    {
    }

    static std::vector<PanelEntry> entries (Log& events)
    {
        // The callbacks keep the name as a bare pointer and the log as a reference, so names must
        // be string literals and the log must still exist when a callback runs.
        const auto make = [&events] (const char* name) -> PanelEntry
        {
            return { name,
                     {},
                     [&events, name] (zuCustomLookAndFeel&)
                     { return std::make_unique<FakePanel> (name, events); },
                     [&events, name] (zu::gui::RandomizableEffectComponent& panel, ZuEffectAudioProcessor&)
                     { events.push_back (juce::String ("setup ") + name + (panel.isVisible() ? " visible" : "")); },
                     {},
                     {} };
        };
        // The middle entry's panel class is missing: it keeps an empty place.
        return { make ("a"), { "missing", {}, {}, {}, {}, {} }, make ("c") };
    }

    std::vector<juce::Rectangle<int>> computeAreas() const override
    {
        // Each triple is row, x and width. At scale 1 the rows start at y 10, 155 and 300, being
        // 135 high with 10 between them.
        return gridAreas ({ { 0, 20, 100 }, { 1, 20, 100 }, { 2, 20, 100 } });
    }
};

struct TabContents : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;

    template <typename Tab>
    void layOut (Tab& tab, float scale)
    {
        // The scale goes in before setSize, because the size change triggers resized() and a
        // layout done there must already see the new scale.
        lookAndFeel.uiScale = scale;
        tab.setSize (static_cast<int> (1400 * scale), static_cast<int> (580 * scale));
    }

    // Looks at every fourth pixel in each direction, so a mark has to cover a sampled point to be
    // found.
    static bool paintsAnything (juce::Component& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds());
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;
        return false;
    }
};
} // namespace

TEST_F (TabContents, CreatePanelsFollowsTheCreationSetUpAndContextOrdersOnce)
{
    Log log;
    {
        FakeTab tab (lookAndFeel, log);
        layOut (tab, 1.0f);
        // Although the tab is laid out, it has no panels yet, so there are no bounds to report and
        // the calls below have nobody to reach.
        EXPECT_TRUE (tab.getPanelBounds().empty());
        tab.randomizePanels();
        tab.resetPanelsToDefaults();
        EXPECT_TRUE (log.empty()) << "an unbuilt tab forwards nothing";

        tab.createPanels (processor);
        // Set-up and configuration alternate panel by panel, while the context follows only when
        // both panels are configured. "with flags" before any "context" line shows that the flags
        // do not depend on that later call.
        const Log expected { "create c", "create a", "setup a visible", "configure a with flags", "setup c visible", "configure c with flags", "context c", "context a" };
        EXPECT_EQ (log, expected);
        EXPECT_TRUE (tab.isBuilt());
        EXPECT_EQ (tab.getPanel (0)->stateMap, &processor.randomizableStates);
        EXPECT_EQ (tab.getPanel (0)->randomizationManager, &processor.randomizationManager);
        EXPECT_EQ (tab.getPanel (1), nullptr);

        auto* first = tab.getPanel (0);
        // A second build must do nothing: the log grows by no line and the panel is still the same
        // object.
        tab.createPanels (processor);
        EXPECT_EQ (log.size(), expected.size());
        EXPECT_EQ (tab.getPanel (0), first);

        log.clear();
        tab.randomizePanels();
        tab.resetPanelsToDefaults();
        EXPECT_EQ (log, (Log { "randomize a", "randomize c", "reset a", "reset c" }));

        // Panel c is reported first. It sits in row 2, so its y is 10 + 2 * (135 + 10) = 300.
        const std::vector<juce::Rectangle<int>> bounds { { 20, 300, 100, 135 }, { 20, 10, 100, 135 } };
        EXPECT_EQ (tab.getPanelBounds(), bounds) << "existing panels only, in reporting order";
        // Emptied just before the scope closes, so that only the destructors' lines are left to
        // compare.
        log.clear();
    }
    EXPECT_EQ (log, (Log { "delete c", "delete a" })) << "panels go in reverse member order";
}

TEST_F (TabContents, MissingPanelsKeepAMarkedPlaceOnlyOnceTheTabIsBuilt)
{
    Log log;
    FakeTab tab (lookAndFeel, log);
    layOut (tab, 1.0f);
    EXPECT_FALSE (paintsAnything (tab));
    tab.createPanels (processor);
    const auto image = tab.createComponentSnapshot (tab.getLocalBounds());
    const auto place = tab.getPanelArea (1);
    // Samples the left edge of the place at half its height, where the frame runs. The next check
    // looks 20 pixels beyond the right edge, at x 140, where nothing may be painted.
    EXPECT_NE (image.getPixelAt (place.getX(), place.getCentreY()).getAlpha(), 0) << "the empty place is framed";
    EXPECT_EQ (image.getPixelAt (place.getRight() + 20, place.getCentreY()).getAlpha(), 0);
}

TEST_F (TabContents, PreAndPostGridsAtScaleOneAndTwo)
{
    zu::gui::PreTabContent pre (lookAndFeel);
    zu::gui::PostTabContent post (lookAndFeel);
    // The row at scale 1.5 pins the rounding. Lengths are cut to whole pixels before they are
    // added: 15 + 2 * (202 + 15) = 449, whereas scaling the finished 300 would give 450.
    const struct
    {
        float scale;
        TabContentBase* tab;
        int index;
        juce::Rectangle<int> expected;
    } cases[] {
        { 1.0f, &pre, zu::gui::PreTabContent::testPlayer, { 20, 10, 480, 135 } },
        { 1.0f, &pre, zu::gui::PreTabContent::pitchShifter, { 510, 155, 475, 135 } },
        { 1.0f, &pre, zu::gui::PreTabContent::preWah, { 825, 300, 320, 135 } },
        { 2.0f, &pre, zu::gui::PreTabContent::noiseGate, { 40, 310, 250, 270 } },
        { 1.5f, &pre, zu::gui::PreTabContent::prePhaser, { 600, 449, 622, 202 } },
        { 1.0f, &post, zu::gui::PostTabContent::postFlanger, { 380, 10, 370, 135 } },
        { 1.0f, &post, zu::gui::PostTabContent::output, { 1130, 300, 205, 135 } },
        { 2.0f, &post, zu::gui::PostTabContent::delay, { 1380, 600, 870, 270 } },
    };
    for (const auto& c : cases)
    {
        layOut (*c.tab, c.scale);
        EXPECT_EQ (c.tab->getPanelArea (c.index), c.expected) << c.tab->getEntry (c.index).name << " at " << c.scale;
    }
    EXPECT_EQ (pre.getEntry (zu::gui::PreTabContent::preCompressor).title, "pre compressor");
    EXPECT_EQ (post.getEntry (zu::gui::PostTabContent::postWah).title, "post wah");
}

TEST_F (TabContents, ToneLayoutAndItsStripBeforeAndAfterTheBuild)
{
    zu::gui::ToneTabContent tone (lookAndFeel);
    EXPECT_EQ (tone.strip.getRandomizationGroups(), juce::StringArray ("tone"));
    for (const auto scale : { 1.0f, 2.0f })
    {
        layOut (tone, scale);
        const auto w = tone.strip.getRequiredWidth();
        // The strip hangs from the bottom right corner. At scale 1 the tab is 1400 by 580, so the
        // strip ends at x 1385 and starts at y 580 - 10 - 22 = 548.
        const auto h = static_cast<int> (22 * scale);
        EXPECT_EQ (tone.strip.getBounds(), juce::Rectangle<int> (tone.getWidth() - static_cast<int> (15 * scale) - w, tone.getHeight() - static_cast<int> (10 * scale) - h, w, h)) << scale;
    }

    layOut (tone, 1.0f);
    // Listed by entry index, not from top to bottom: the last entry lies between the two rows of
    // 140. The tops follow as 10, 10 + 140 + 10 = 160, 160 + 135 + 10 = 305 and, for the cabinet,
    // 305 + 140 + 10 = 455.
    const std::vector<juce::Rectangle<int>> expected { { 20, 10, 1170, 140 }, { 1200, 10, 175, 140 }, { 20, 305, 1170, 140 }, { 1200, 305, 175, 140 }, { 20, 160, 1300, 135 } };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (tone.getPanelArea ((int) i), expected[i]) << tone.getEntry ((int) i).name;
    EXPECT_EQ (tone.getPanelArea (zu::gui::ToneTabContent::cabinet).getPosition(), juce::Point<int> (20, 455));

    // Called before the build, when there are no panels yet; the test only requires that both
    // calls return.
    tone.randomizeEqBands (1.0f);
    tone.resetEqBands();
    tone.createPanels (processor);
    EXPECT_TRUE (tone.isBuilt());
    // JUCE paints children in list order, so the last child is the one in front. Panels added by
    // the build must therefore not end up behind the strip in the list.
    EXPECT_EQ (tone.getChildren().getLast(), &tone.strip) << "the strip lies in front of the panels";
    EXPECT_NE (tone.strip.onRandomize, nullptr);
    EXPECT_NE (tone.strip.onReset, nullptr);
    tone.strip.randomize (0.5f);
    tone.strip.reset();
}
