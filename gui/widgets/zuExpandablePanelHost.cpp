/*
 * Shows one panel at a time on the owner's top-level component rather than inside the owner, so
 * that it can extend past the owner's bounds. showPanel takes ownership, lays the panel out, puts
 * a dark overlay over the tab and starts listening for presses; hidePanel undoes all of it. The
 * stacking order is tab, overlay, panel, and both layout methods keep it. A press outside the
 * owner and the panel goes through hideAsync, which closes them on a later turn of the message
 * loop. The panel frame at the end draws itself from the join sizes that layoutPanel hands it.
 */
#include "gui/widgets/zuExpandablePanelHost.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu
{
namespace
{
    // Clearing only the panel would leave the pointers its children set for themselves, so each
    // level is cleared, with children done before their parent.
    void clearLookAndFeelDepthFirst (juce::Component& component)
    {
        for (auto* child : component.getChildren())
            clearLookAndFeelDepthFirst (*child);
        component.setLookAndFeel (nullptr);
    }

    // Goes through screen coordinates because the two components need not share a parent: one at
    // (300, 200) seen from a reference at (100, 50) lies at (200, 150).
    juce::Rectangle<int> relativeTo (const juce::Component& component, const juce::Component& reference)
    {
        return component.getScreenBounds() - reference.getScreenPosition();
    }
} // namespace

class zuExpandablePanelHost::ClickOutsideDetector final : public juce::MouseListener
{
public:
    explicit ClickOutsideDetector (zuExpandablePanelHost& h)
        : host (h) {}

    void mouseDown (const juce::MouseEvent& event) override
    {
        // Walks up from the component pressed, so a press on a control nested in the owner or the
        // panel counts as inside.
        for (auto* c = event.eventComponent; c != nullptr; c = c->getParentComponent())
            if (c == &host.owner || c == host.panel.get())
                return;
        host.hideAsync();
    }

private:
    zuExpandablePanelHost& host;
};

class zuExpandablePanelHost::DarkeningOverlay final : public juce::Component
{
public:
    explicit DarkeningOverlay (zuExpandablePanelHost& h)
        : host (h) {}

    void paint (juce::Graphics& g) override
    {
        juce::Path path;
        path.addRectangle (getLocalBounds());
        path.addRectangle (relativeTo (host.owner, *this));
        if (const auto panel = visiblePanelBounds(); ! panel.isEmpty())
            path.addRectangle (panel);
        // Even-odd filling makes the holes: a point inside the overlay alone is covered once and
        // darkened, while one also inside the owner or the panel is covered twice and stays clear.
        path.setUsingNonZeroWinding (false);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillPath (path);
    }

    // The overlay lies above the owner, so it must refuse the mouse there or the owner's controls
    // would be dead while the panel is open.
    bool hitTest (int x, int y) override
    {
        return ! relativeTo (host.owner, *this).contains (x, y) && ! visiblePanelBounds().contains (x, y);
    }

    // Deferred because hidePanel deletes this overlay, which must not happen inside its own mouse
    // callback.
    void mouseDown (const juce::MouseEvent&) override { host.hideAsync(); }

private:
    // Empty for a missing, hidden or zero-sized panel. Painting and hit testing both use it, so
    // the clear area and the click-through area agree.
    juce::Rectangle<int> visiblePanelBounds() const
    {
        auto* panel = host.panel.get();
        if (panel == nullptr || ! panel->isVisible() || panel->getWidth() <= 0 || panel->getHeight() <= 0)
            return {};
        return relativeTo (*panel, *this);
    }

    zuExpandablePanelHost& host;
};

zuExpandablePanelHost::zuExpandablePanelHost (juce::Component& ownerToUse, zuCustomLookAndFeel* lf, int placementSide)
    : owner (ownerToUse), lookAndFeel (lf), side (placementSide)
{
}

// A hide still queued holds only a weak reference to the flag, so it returns without touching the
// destroyed host.
zuExpandablePanelHost::~zuExpandablePanelHost()
{
    *alive = false;
    hidePanel();
    onHidden = nullptr;
}

juce::Component* zuExpandablePanelHost::getOverlay() const noexcept
{
    return overlay.get();
}

float zuExpandablePanelHost::scale() const noexcept
{
    return lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
}

void zuExpandablePanelHost::showPanel (std::unique_ptr<juce::Component> newPanel)
{
    if (panel != nullptr)
    {
        hidePanel();
        return;
    }
    if (newPanel == nullptr)
        return;

    panel = std::move (newPanel);
    // As a child of the top-level component the panel would inherit that component's
    // look-and-feel, so it is given the owner's.
    panel->setLookAndFeel (&owner.getLookAndFeel());
    auto* top = owner.getTopLevelComponent();
    top->addAndMakeVisible (*panel);
    layoutPanel();

    if (overlay == nullptr)
    {
        overlay = std::make_unique<DarkeningOverlay> (*this);
        top->addAndMakeVisible (*overlay);
        placeOverlay();
        overlay->toFront (false);
    }
    panel->toFront (false);

    if (detector == nullptr)
    {
        detector = std::make_unique<ClickOutsideDetector> (*this);
        // Remembered so that hidePanel takes the listener off the component it was added to, even
        // if the owner has since moved under another one.
        detectorTarget = top;
        // Mouse-downs on every nested child of the editor reach the detector.
        top->addMouseListener (detector.get(), true);
    }
}

// Each part is checked on its own, so a call with nothing shown does nothing. The detector and the
// overlay both refer to the panel and therefore go before it.
void zuExpandablePanelHost::hidePanel()
{
    if (detector != nullptr)
    {
        if (detectorTarget != nullptr)
            detectorTarget->removeMouseListener (detector.get());
        detector.reset();
        detectorTarget = nullptr;
    }
    if (overlay != nullptr)
    {
        if (auto* parent = overlay->getParentComponent())
            parent->removeChildComponent (overlay.get());
        overlay.reset();
    }
    if (panel != nullptr)
    {
        clearLookAndFeelDepthFirst (*panel);
        if (auto* parent = panel->getParentComponent())
            parent->removeChildComponent (panel.get());
        panel.reset();
    }
}

void zuExpandablePanelHost::layoutPanel()
{
    if (panel == nullptr)
        return;

    // A panel without the interface is only positioned. One with it must update its size first,
    // because the width and height are read just below.
    auto* connection = dynamic_cast<ConnectionLineInterface*> (panel.get());
    if (connection != nullptr)
        connection->updateSizeForScale();

    const auto o = owner.getScreenBounds();
    const auto t = owner.getTopLevelComponent()->getScreenBounds();
    const int pw = panel->getWidth(), ph = panel->getHeight();

    // One pixel of overlap, so that the panel's frame and the owner's share their edge.
    if (side == right)
    {
        // Bottom edges line up: with an owner at (100, 300) of 200 x 80 and a panel 200 high, the
        // panel starts at x 299 and y 180, and both end at y 380. The join height at scale 1 is
        // then 200 + 30 - 80 = 150.
        panel->setBounds (o.getX() - t.getX() + o.getWidth() - 1, o.getY() - t.getY() + o.getHeight() - ph, pw, ph);
        if (connection != nullptr)
        {
            connection->setJoinHeight (ph + static_cast<int> (30.0f * scale()) - o.getHeight());
            connection->setJoinWidth (0);
        }
    }
    else
    {
        // Left edges line up and the panel hangs down: an owner at y 300 and 80 high puts it at y
        // 379. The owner's width becomes the stretch of top edge left open.
        panel->setBounds (o.getX() - t.getX(), o.getY() - t.getY() + o.getHeight() - 1, pw, ph);
        if (connection != nullptr)
        {
            connection->setJoinHeight (0);
            connection->setJoinWidth (o.getWidth());
        }
    }
    placeOverlay();
}

void zuExpandablePanelHost::placeOverlay()
{
    if (overlay == nullptr)
        return;

    auto* top = owner.getTopLevelComponent();
    juce::Viewport* viewport = nullptr;
    // The nearest enclosing viewport wins; without one the overlay covers the whole top-level
    // component.
    for (auto* c = owner.getParentComponent(); c != nullptr && viewport == nullptr; c = c->getParentComponent())
        viewport = dynamic_cast<juce::Viewport*> (c);

    if (viewport != nullptr)
    {
        const auto s = scale();
        auto area = relativeTo (*viewport, *top);
        // At scale 1.5 the sides lose 16 pixels each, the top 1 and the bottom 8, so 400 x 300
        // becomes 368 x 291. Each trim is capped at what remains: a width of 20 loses 16, then 4,
        // and ends at zero.
        const int sideTrim = 1 + static_cast<int> (10.0f * s);
        area.removeFromLeft (juce::jmin (sideTrim, area.getWidth()));
        area.removeFromTop (juce::jmin (1, area.getHeight()));
        area.removeFromRight (juce::jmin (sideTrim, area.getWidth()));
        area.removeFromBottom (juce::jmin (1 + static_cast<int> (5.0f * s), area.getHeight()));
        overlay->setBounds (area);
    }
    else
    {
        overlay->setBounds (top->getLocalBounds());
    }

    overlay->toFront (false);
    if (panel != nullptr)
        panel->toFront (false);
}

void zuExpandablePanelHost::setPanelDisabled (bool isDisabled)
{
    disabled = isDisabled;
    // The cast gives null both for no panel and for a panel without the interface.
    if (auto* connection = dynamic_cast<ConnectionLineInterface*> (panel.get()))
        connection->setShowDisabledOverlay (isDisabled);
}

void zuExpandablePanelHost::hideAsync()
{
    // Runs after the current event, so the click that closes the panel is handled first.
    juce::MessageManager::callAsync (
        [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), weakAlive = std::weak_ptr<bool> (alive), this]
        {
            const auto hostAlive = weakAlive.lock();
            // Nothing of the host may be read before this test, since the captured pointer may be
            // stale.
            if (safeOwner == nullptr || hostAlive == nullptr || ! *hostAlive)
                return;
            // A press on the overlay queues two hides, its own and the detector's; the second
            // stops here, so onHidden runs once.
            if (panel == nullptr)
                return;
            // Runs while the panel still exists, so the callback can still read its state through
            // getPanel.
            if (onHidden)
                onHidden();
            hidePanel();
        });
}

// updateSizeForScale is not implemented here, so a concrete panel has to supply it and set its
// size there.
zuAdvancedPanel::zuAdvancedPanel (zuCustomLookAndFeel* lf, const juce::String& panelTitle)
    : lookAndFeel (lf), title (panelTitle)
{
}

void zuAdvancedPanel::setJoinHeight (int height)
{
    joinHeight = height;
    repaint();
}

void zuAdvancedPanel::setShowDisabledOverlay (bool show)
{
    showDisabledOverlay = show;
    repaint();
}

void zuAdvancedPanel::setJoinWidth (int width)
{
    joinWidth = width;
    repaint();
}

void zuAdvancedPanel::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;

    const auto s = lookAndFeel->uiScale;
    const int w = getWidth(), h = getHeight();
    g.fillAll (lookAndFeel->backgroundColour);

    // Left, right and bottom are drawn in full. The top is drawn only beyond the join: width 300
    // with a join of 200 gets a line from x 200 to the right edge, and a join of 0 gets none.
    g.setColour (lookAndFeel->outlineColour);
    g.fillRect (0, 0, 1, h);
    g.fillRect (w - 1, 0, 1, h);
    g.fillRect (0, h - 1, w, 1);
    // The top edge stays open over the owner it hangs from.
    if (joinWidth > 0 && joinWidth < w)
        g.fillRect (joinWidth, 0, w - joinWidth, 1);

    const int band = juce::jmin (static_cast<int> (30.0f * s), h);
    const int inset = static_cast<int> (5.0f * s);
    g.setColour (lookAndFeel->groupTitleBarTextColour);
    g.setFont (lookAndFeel->getScaledFont (16.0f * s));
    // The clamps keep the text area from going negative when the panel is narrower than its two
    // insets.
    g.drawText (title, inset, 0, juce::jmax (0, w - 2 * inset), juce::jmax (0, band), juce::Justification::centredRight, true);
}

// Painted after the children so that it dims the controls too; it does not stop them taking the
// mouse.
void zuAdvancedPanel::paintOverChildren (juce::Graphics& g)
{
    if (! showDisabledOverlay || lookAndFeel == nullptr)
        return;
    // Inside the frame: over it the overlay would leave the outline at half strength.
    g.setColour (lookAndFeel->disabledOverlayColour.withAlpha (lookAndFeel->disabledOverlayAlpha));
    g.fillRect (getLocalBounds().reduced (1));
}
} // namespace zu
