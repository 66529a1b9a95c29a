/*
 * Covers a target component with a dark layer and centres one hosted component on it. setContent
 * and attachTo both lay the content out, so they work in either order. While visible, the overlay
 * answers each resize of the target by reading the scale again and covering the new area, which
 * reaches layoutContent through resized. A click beside the content is passed to onClickOutside
 * from a later message-loop turn.
 */
#include "gui/shell/zuModalOverlay.h"

zuModalOverlay::zuModalOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    // The wrapper takes no clicks itself but lets its children have them, so a click on a bare
    // spot of it lands in this overlay's mouseDown.
    wrapper.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (wrapper);
}

zuModalOverlay::~zuModalOverlay()
{
    stopTracking();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void zuModalOverlay::setContent (juce::Component* newContent, int width, int height)
{
    content = newContent;
    contentWidth = width;
    contentHeight = height;
    if (content == nullptr)
        return;
    wrapper.addAndMakeVisible (content);
    content->setBounds (0, 0, width, height);
    layoutContent();
}

void zuModalOverlay::attachTo (juce::Component* target)
{
    if (tracked != nullptr && tracked != target)
        tracked->removeComponentListener (this);
    tracked = target;
    if (tracked == nullptr)
        return;
    // Adding the same listener twice counts once, so reopening over the same editor is harmless.
    tracked->addComponentListener (this);
    tracked->addAndMakeVisible (this);
    setBounds (tracked->getLocalBounds());
    toFront (true);
    layoutContent();
}

void zuModalOverlay::stopTracking()
{
    if (tracked != nullptr)
        tracked->removeComponentListener (this);
}

void zuModalOverlay::recoverTracked()
{
    if (isVisible() && tracked != nullptr)
        setBounds (tracked->getLocalBounds());
}

void zuModalOverlay::layoutContent()
{
    if (content == nullptr)
        return;
    // At scale 1.5, 400 x 300 content becomes 600 x 450, and a 1000 x 700 overlay places it at
    // (200, 125).
    const auto a = static_cast<int> ((float) contentWidth * scale);
    const auto b = static_cast<int> ((float) contentHeight * scale);
    wrapper.setTransform ({});
    wrapper.setBounds ((getWidth() - a) / 2, (getHeight() - b) / 2, a, b);
    content->setBounds (0, 0, a, b);
}

void zuModalOverlay::visibilityChanged()
{
    if (isVisible())
        layoutContent();
}

void zuModalOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.85f));
}

void zuModalOverlay::mouseDown (const juce::MouseEvent& event)
{
    // Bare spots of the wrapper also arrive here, so the bounds test keeps them from counting as
    // outside clicks.
    if (wrapper.getBounds().contains (event.getEventRelativeTo (this).getPosition()) || ! onClickOutside)
        return;
    // The owner hides and detaches the overlay, which must not happen inside its own mouse event.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<zuModalOverlay> (this)]
                                     {
                                         if (safe != nullptr && safe->onClickOutside)
                                             safe->onClickOutside(); });
}

void zuModalOverlay::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != tracked.getComponent() || ! isVisible())
        return;
    // The scale must be current before setBounds, whose resized call lays out the content with it.
    if (getScale)
        scale = getScale();
    setBounds (tracked->getLocalBounds());
    toFront (true);
}
