#include "gui/widgets/zuDesktopTooltip.h"

#include "gui/widgets/NativeWindowState.h"
#include "gui/widgets/ShowingOnScreen.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

zuDesktopTooltip::zuDesktopTooltip (zuCustomLookAndFeel* lf)
    : tooltipLookAndFeel (lf)
{
    setAlwaysOnTop (true);
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

zuDesktopTooltip::~zuDesktopTooltip()
{
    stopTimer();
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
}

void zuDesktopTooltip::hideTip()
{
    stopTimer();
    if (isVisible() || isOnDesktop())
    {
        setVisible (false);
        if (isOnDesktop())
            removeFromDesktop();
    }
    shownText.clear();
}

void zuDesktopTooltip::setTooltipsEnabled (bool on)
{
    tooltipsEnabled = on;
    if (! on)
    {
        hideTip();
        // Forgotten, so that switched on again over the same component its tip comes back.
        lastComponent = nullptr;
    }
}

// Not a global listener: JUCE then polls the pointer itself, up to every 20 ms, even while it is
// away from every window.
zuDesktopTooltip::PointerTracker::~PointerTracker()
{
    if (root != nullptr)
        root->removeMouseListener (this);
}

void zuDesktopTooltip::PointerTracker::follow (juce::Component& c)
{
    if (root != nullptr)
        root->removeMouseListener (this);
    root = &c;
    known = false;
    c.addMouseListener (this, true);
}

void zuDesktopTooltip::followPointerWithin (juce::Component& c) { pointer.follow (c); }

bool zuDesktopTooltip::isFollowedWindowViewable (bool askAgain)
{
    auto* root = pointer.root.getComponent();
    if (root == nullptr)
        return true;
    if (! zu::gui::isShowingOnScreen (*root))
        return false;
    // A round trip to the window system, asked only while a tip shows or waits, and kept a while.
    const auto now = juce::Time::getMillisecondCounter();
    if (askAgain || now - viewableAskedAt >= viewableLifetimeMs)
    {
        auto* peer = root->getPeer();
        viewable = peer == nullptr || zu::gui::platform::isWindowViewable (peer->getNativeHandle());
        viewableAskedAt = now;
    }
    return viewable;
}

void zuDesktopTooltip::update()
{
    // The pointer's position is a round trip to the window system; it is asked only while a tip
    // could be shown, over one of our components, and none that reports its moves.
    if (! tooltipsEnabled)
        return;
    // A host that hides or closes the editor's window sends it no mouse event: the component under
    // the mouse stays what it was, and the tip with it, above every other window.
    if ((isVisible() || isTimerRunning()) && ! isFollowedWindowViewable (false))
        return hideTip();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = source.getComponentUnderMouse();
    if (under == nullptr)
        return updateWith (nullptr, lastMousePosition);
    const auto tracked = pointer.known && pointer.root != nullptr && (under == pointer.root || pointer.root->isParentOf (under));
    updateWith (under, tracked ? pointer.position : source.getScreenPosition().roundToInt());
}

void zuDesktopTooltip::updateWith (juce::Component* c, juce::Point<int> p)
{
    if (! tooltipsEnabled)
        return;

    const auto d = static_cast<int> (lastMousePosition.getDistanceFrom (p));
    lastMousePosition = p;

    // A popup menu or call-out box that opened over the pointer's component is modal and blocks it:
    // the tip goes, rather than covering what opened.
    juce::String t;
    if (auto* client = dynamic_cast<juce::TooltipClient*> (c); client != nullptr && ! c->isCurrentlyBlockedByAnotherModalComponent())
        t = client->getTooltip();

    const auto changedComponent = c != lastComponent.getComponent();
    if (t.isEmpty() || changedComponent || d > 4)
    {
        if (changedComponent || t.isEmpty())
            hideTip();
        if (t.isNotEmpty() && ! isVisible())
        {
            lastComponent = c;
            pendingText = t;
            tipPosition = p;
            startTimer (delayMs);
        }
    }
    lastComponent = c;
}

juce::Rectangle<int> zuDesktopTooltip::placeTip (int w, int h, juce::Point<int> tip, juce::Rectangle<int> u, std::optional<juce::Rectangle<int>> callOut, int gap)
{
    auto x = tip.x;
    auto y = tip.y + 4 * gap;

    if (callOut.has_value())
    {
        const auto b = *callOut;
        const auto centredX = b.getX() + b.getWidth() / 2 - w / 2;
        const auto centredY = b.getY() + b.getHeight() / 2 - h / 2;
        if (u.getBottom() - b.getBottom() >= h + gap)
            x = centredX, y = b.getBottom() + gap;
        else if (b.getY() - u.getY() >= h + gap)
            x = centredX, y = b.getY() - h - gap;
        else if (u.getRight() - b.getRight() >= w + gap)
            x = b.getRight() + gap, y = centredY;
        else if (b.getX() - u.getX() >= w + gap)
            x = b.getX() - w - gap, y = centredY;
    }
    else if (y + h > u.getBottom())
    {
        y = tip.y - h - gap;
    }

    x = x < u.getX() ? u.getX() : juce::jmin (x, u.getRight() - w);
    y = y < u.getY() ? u.getY() : juce::jmin (y, u.getBottom() - h);
    return { x, y, w, h };
}

void zuDesktopTooltip::timerCallback()
{
    stopTimer();
    // Asked afresh: the window may have gone since the tip was armed.
    if (pendingText.isEmpty() || ! isFollowedWindowViewable (true))
        return;
    shownText = pendingText;

    auto userArea = juce::Rectangle<int> (0, 0, 1920, 1080);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (tipPosition))
        userArea = display->userArea;

    const auto scale = tooltipLookAndFeel != nullptr ? tooltipLookAndFeel->uiScale : 1.0f;
    const auto scaledBy = [&] (int k)
    { return tooltipLookAndFeel != nullptr ? static_cast<int> (static_cast<float> (k) * scale) : k; };
    const auto font = tooltipLookAndFeel != nullptr ? tooltipLookAndFeel->getDefaultFont() : juce::Font (14.0f);

    juce::StringArray lines;
    lines.addLines (shownText);
    int widest = 0;
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidth (line));
    const auto w = scaledBy (20) + widest;
    const auto h = static_cast<int> (font.getHeight() * static_cast<float> (lines.size())) + scaledBy (16);

    std::optional<juce::Rectangle<int>> callOut;
    if (auto* component = lastComponent.getComponent())
        if (auto* box = component->findParentComponentOfClass<juce::CallOutBox>())
            callOut = box->getScreenBounds();

    setBounds (placeTip (w, h, tipPosition, userArea, callOut, scaledBy (5)));
    putOnDesktop();
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (false);
}

void zuDesktopTooltip::putOnDesktop()
{
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                  | juce::ComponentPeer::windowIgnoresKeyPresses);
}

void zuDesktopTooltip::paint (juce::Graphics& g)
{
    auto* lf = tooltipLookAndFeel != nullptr ? static_cast<juce::TooltipWindow::LookAndFeelMethods*> (tooltipLookAndFeel)
                                             : dynamic_cast<juce::TooltipWindow::LookAndFeelMethods*> (&getLookAndFeel());
    if (lf != nullptr)
        lf->drawTooltip (g, shownText, getWidth(), getHeight());
}
