#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The dark full-editor overlay that hosts the settings panel and the About box: it centres its
// content at the UI scale, follows the editor's size and closes on a click outside the content.
class zuModalOverlay : public juce::Component,
                       private juce::ComponentListener
{
public:
    // Parent of the hosted component; a plain component so the content is resized, not transformed.
    class ScaleWrapper : public juce::Component
    {
    };

    zuModalOverlay();
    ~zuModalOverlay() override;

    std::function<void()> onClickOutside;
    std::function<float()> getScale;

    // The content is not owned: its owner deletes it after the overlay.
    void setContent (juce::Component* content, int width, int height);
    void attachTo (juce::Component* target);
    void layoutContent();
    // Covers the tracked component again when visible; the owner calls it after changing scale.
    void recoverTracked();
    // Stops following the tracked component (it stays recorded for the next attachTo).
    void stopTracking();

    void paint (juce::Graphics&) override;
    void resized() override { layoutContent(); }
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;

    float scale = 1.0f;

    juce::Component* getContent() const noexcept { return content; }
    const ScaleWrapper& getWrapper() const noexcept { return wrapper; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    ScaleWrapper wrapper;
    juce::Component* content = nullptr;
    // Weak, so an overlay that outlives its editor never touches it.
    juce::Component::SafePointer<juce::Component> tracked;
    int contentWidth = 400, contentHeight = 300;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuModalOverlay)
};
