#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class zuCustomLookAndFeel;

namespace zu
{
// Shows one floating panel beside its owner on the editor's top-level component, darkens the rest
// of the tab and closes the panel on a click anywhere outside the owner and the panel. A plain
// member of the owner, living exactly as long.
class zuExpandablePanelHost
{
public:
    // What the host needs of a floating panel.
    class ConnectionLineInterface
    {
    public:
        virtual ~ConnectionLineInterface() = default;
        virtual void setJoinHeight (int height) = 0;
        virtual void setShowDisabledOverlay (bool show) = 0;
        virtual void setJoinWidth (int width) = 0;
        virtual void updateSizeForScale() = 0;
    };

    enum Side
    {
        below = 0,
        right = 1
    };

    zuExpandablePanelHost (juce::Component& owner, zuCustomLookAndFeel* lookAndFeel, int side);
    ~zuExpandablePanelHost();

    // Toggles: shows the panel, or hides the shown one and drops the new one.
    void showPanel (std::unique_ptr<juce::Component> panel);
    // Closes the shown panel without running onHidden.
    void hidePanel();
    void layoutPanel();
    void setPanelDisabled (bool disabled);

    bool isShowing() const noexcept { return panel != nullptr; }
    juce::Component* getPanel() const noexcept { return panel.get(); }
    juce::Component* getOverlay() const noexcept;

    std::function<void()> onHidden;

private:
    class ClickOutsideDetector;
    class DarkeningOverlay;

    void placeOverlay();
    void hideAsync();
    float scale() const noexcept;

    juce::Component& owner;
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    int side = below;
    std::unique_ptr<juce::Component> panel;
    bool disabled = false;
    std::unique_ptr<ClickOutsideDetector> detector;
    juce::Component* detectorTarget = nullptr;
    std::unique_ptr<DarkeningOverlay> overlay;
    // The asynchronous hide checks this along with the owner, in case the host goes first.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

// The frame of every floating advanced panel: a title band and an edge left open where it joins
// its owner, with a flat disabled fill while the owner effect is off.
class zuAdvancedPanel : public juce::Component, public zuExpandablePanelHost::ConnectionLineInterface
{
public:
    zuAdvancedPanel (zuCustomLookAndFeel* lookAndFeel, const juce::String& title);

    void setJoinHeight (int height) override;
    void setShowDisabledOverlay (bool show) override;
    void setJoinWidth (int width) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    int getJoinHeight() const noexcept { return joinHeight; }
    int getJoinWidth() const noexcept { return joinWidth; }
    bool isShowingDisabledOverlay() const noexcept { return showDisabledOverlay; }

protected:
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    juce::String title;

private:
    int joinHeight = 0, joinWidth = 0;
    bool showDisabledOverlay = false;
};
} // namespace zu
