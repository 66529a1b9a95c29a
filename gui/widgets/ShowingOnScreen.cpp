/*
 * Climbs from the component to its top-level parent, giving up at the first invisible one, then
 * asks whether that window has a peer and is not minimised. The minimised answers sit in a
 * four-entry table keyed by peer address.
 */
#include "gui/widgets/ShowingOnScreen.h"

#include <array>

namespace zu::gui
{
namespace
{
    struct MinimisedAnswer
    {
        const juce::ComponentPeer* peer = nullptr; // compared, never followed
        juce::uint32 askedAt = 0;
        bool minimised = false;
    };

    bool isMinimisedRecently (const juce::ComponentPeer& peer)
    {
        // A few windows at most are open at once (the editor, a settings window, a call-out).
        static std::array<MinimisedAnswer, 4> answers;
        static size_t nextSlot = 0;
        const auto now = juce::Time::getMillisecondCounter();
        auto* slot = &answers[nextSlot];
        for (auto& answer : answers)
            if (answer.peer == &peer)
            {
                // Asked at 1000, the answer serves until 1199 and is renewed from 1200. Unsigned
                // subtraction keeps the age right when the counter wraps.
                if (now - answer.askedAt < minimisedStateLifetimeMs)
                    return answer.minimised;
                slot = &answer;
                break;
            }
        // Moves on when this slot is about to be written, so the next new window does not evict
        // the newest answer.
        if (slot == &answers[nextSlot])
            nextSlot = (nextSlot + 1) % answers.size();
        *slot = { &peer, now, peer.isMinimised() };
        return slot->minimised;
    }
} // namespace

bool isShowingOnScreen (const juce::Component& component)
{
    const auto* c = &component;
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    if (! c->isVisible())
        return false;
    const auto* peer = c->getPeer();
    return peer != nullptr && ! isMinimisedRecently (*peer);
}
} // namespace zu::gui
