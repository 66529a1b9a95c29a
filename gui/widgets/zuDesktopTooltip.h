#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class zuCustomLookAndFeel;

// The editor's tooltip window: follows the mouse from the editor's update timer, shows after a rest,
// and keeps clear of an open call-out box.
class zuDesktopTooltip : public juce::Component, private juce::Timer
{
public:
    explicit zuDesktopTooltip (zuCustomLookAndFeel* lf);
    ~zuDesktopTooltip() override;

    void update();
    // Over this component and its descendants the pointer's position is taken from the mouse events
    // they receive; elsewhere (call-out boxes, other windows) it is asked of the window system.
    void followPointerWithin (juce::Component&);
    // One step of update with the component under the mouse and its screen position given.
    void updateWith (juce::Component* underMouse, juce::Point<int> screenPosition);
    void setTooltipsEnabled (bool on);
    void paint (juce::Graphics&) override;

    // Where a tip of size w x h goes, given the mouse when it was armed, the display's user area and
    // the screen bounds of a call-out box that holds the component, if any.
    static juce::Rectangle<int> placeTip (int w, int h, juce::Point<int> tipPosition, juce::Rectangle<int> userArea, std::optional<juce::Rectangle<int>> callOut, int gap);

    const juce::String& getShownText() const noexcept { return shownText; }
    const juce::String& getPendingText() const noexcept { return pendingText; }
    bool isArmed() const noexcept { return isTimerRunning(); }
    juce::Point<int> getTipPosition() const noexcept { return tipPosition; }

    // Driven directly by tests instead of waiting for the delay.
    void timerCallback() override;

    int delayMs = 700;

protected:
    // Seam for headless tests, which cannot open desktop windows.
    virtual void putOnDesktop();

private:
    // The pointer's screen position from the mouse events JUCE delivers to a window's components,
    // the same events that say which component is under it: asking the window system instead is a
    // round trip at every tick.
    struct PointerTracker : juce::MouseListener
    {
        ~PointerTracker() override;
        void follow (juce::Component&);
        void mouseEnter (const juce::MouseEvent& e) override { take (e); }
        void mouseMove (const juce::MouseEvent& e) override { take (e); }
        void mouseDown (const juce::MouseEvent& e) override { take (e); }
        void mouseDrag (const juce::MouseEvent& e) override { take (e); }
        void mouseUp (const juce::MouseEvent& e) override { take (e); }
        void take (const juce::MouseEvent& e)
        {
            position = e.getScreenPosition();
            known = true;
        }
        juce::Component::SafePointer<juce::Component> root;
        juce::Point<int> position;
        bool known = false;
    };

    void hideTip();
    // Whether the window of the component followed is on screen: shown, not minimised, and not
    // inside a native window that its host hid. The window system's answer is kept a short while.
    bool isFollowedWindowViewable (bool askAgain);

    zuCustomLookAndFeel* tooltipLookAndFeel;
    bool tooltipsEnabled = true;
    juce::String shownText, pendingText;
    juce::Point<int> lastMousePosition, tipPosition;
    // Held weakly: the component may be deleted between two updates.
    juce::Component::SafePointer<juce::Component> lastComponent;
    PointerTracker pointer;
    static constexpr juce::uint32 viewableLifetimeMs = 100;
    juce::uint32 viewableAskedAt = 0;
    bool viewable = true;
};
