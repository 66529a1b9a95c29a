#pragma once

#include "gui/widgets/RandomizableEffectComponent.h"

#include <functional>
#include <memory>
#include <vector>

class ZuEffectAudioProcessor;
class zuCustomLookAndFeel;

namespace zu::gui
{
// What the three tab containers share: the panels of one stage of the chain, created once when
// the editor builds the tab, placed at scaled fixed positions and asked to randomise or reset in
// member order. Each container describes its panels as a table of entries; an entry whose panel
// class is not part of the build yet keeps a marked empty place at its rectangle.
class TabContentBase : public juce::Component
{
public:
    using ParameterMenuCallback = std::function<void (juce::RangedAudioParameter*, juce::Point<int>)>;

    struct PanelEntry
    {
        juce::String name;
        // The panel's group title after set-up; empty keeps its own.
        juce::String title;
        std::function<std::unique_ptr<RandomizableEffectComponent> (zuCustomLookAndFeel&)> create;
        std::function<void (RandomizableEffectComponent&, ZuEffectAudioProcessor&)> setUp;
        // Panels with buttons that open the host menu by parameter pointer (the test player).
        std::function<void (RandomizableEffectComponent&, const ParameterMenuCallback&)> takeParameterMenu;
        // Panels that re-read their colours after a theme change (the test player).
        std::function<void (RandomizableEffectComponent&)> applyThemeColours;
    };

    // A place in the Pre and Post grid: three rows of int(135 s) high panels.
    struct GridPlace
    {
        int row;
        float x, width;
    };

    // An entry for panel class Panel, constructed with the look-and-feel pointer; setUp gets the
    // panel as its own type.
    template <typename Panel>
    static PanelEntry entry (juce::String name, juce::String title, std::function<void (Panel&, ZuEffectAudioProcessor&)> setUp)
    {
        return { std::move (name),
                 std::move (title),
                 [] (zuCustomLookAndFeel& lf) -> std::unique_ptr<RandomizableEffectComponent>
                 { return std::make_unique<Panel> (&lf); },
                 [setUp = std::move (setUp)] (RandomizableEffectComponent& panel, ZuEffectAudioProcessor& processor)
                 { setUp (static_cast<Panel&> (panel), processor); },
                 {},
                 {} };
    }

    ~TabContentBase() override;

    // Creates, sets up and wires every panel once; a second call does nothing.
    void createPanels (ZuEffectAudioProcessor&);
    void randomizePanels (float amount = 1.0f);
    void resetPanelsToDefaults();
    // Re-reads the colours of the panels that keep their own after a theme change.
    void applyThemeColours();

    bool isBuilt() const noexcept { return built; }
    // The existing panels' bounds in the container's reporting order; empty while unbuilt.
    std::vector<juce::Rectangle<int>> getPanelBounds() const;

    int getNumPanels() const noexcept { return (int) entries.size(); }
    const PanelEntry& getEntry (int index) const { return entries[(size_t) index]; }
    RandomizableEffectComponent* getPanel (int index) const { return panels[(size_t) index].get(); }
    // Where the entry's panel (or its empty place) lies at the current scale.
    juce::Rectangle<int> getPanelArea (int index) const { return areas[(size_t) index]; }

    void resized() override;
    void paint (juce::Graphics&) override;

protected:
    struct Orders
    {
        std::vector<int> creation, setUp, context, bounds;
    };

    TabContentBase (zuCustomLookAndFeel&, std::vector<PanelEntry> panelEntries, Orders panelOrders);

    // The rectangle of each entry, in member order, at the look-and-feel's current scale.
    virtual std::vector<juce::Rectangle<int>> computeAreas() const = 0;
    virtual void afterSetUp (ZuEffectAudioProcessor&) {}
    virtual void afterContext (ZuEffectAudioProcessor&) {}
    virtual void panelSetUp (int) {}

    // int(k x s), each term on its own.
    int scaled (float k) const;
    // The marked place of an entry whose panel class is not part of the build.
    void paintEmptyPlace (juce::Graphics&, juce::Rectangle<int> area, const juce::String& name);
    std::vector<juce::Rectangle<int>> gridAreas (const std::vector<GridPlace>& places) const;

    zuCustomLookAndFeel& lookAndFeel;

private:
    const std::vector<PanelEntry> entries;
    const Orders orders;
    std::vector<std::unique_ptr<RandomizableEffectComponent>> panels;
    std::vector<juce::Rectangle<int>> areas;
    bool built = false;

    JUCE_DECLARE_NON_COPYABLE (TabContentBase)
};
} // namespace zu::gui
