#include "dsp/TransitionFade.h"

#include <utility>

namespace zu::dsp
{
TransitionFade::~TransitionFade()
{
    cancelPendingUpdate();
}

bool TransitionFade::start (std::function<void()> newAction)
{
    // Claim the idle fade before touching the action, so a concurrent start can neither win too
    // nor overwrite the action of the one that did.
    bool expected = false;
    if (! claiming.compare_exchange_strong (expected, true))
        return false;

    const auto current = state.load();
    if (current != idle && current != actionDone)
    {
        claiming.store (false);
        return false;
    }

    // No block runs, and none ran for a while: nothing is heard, so the action runs now, and a
    // block that comes meanwhile stays silent until it is done.
    const AudioActivity::StoppedAudio stopped (audio);
    if (stopped)
    {
        state.store (actionDone);
        claiming.store (false);
        if (newAction)
            newAction();
        return true;
    }
    if (current != idle)
    {
        claiming.store (false);
        return false;
    }

    action = std::move (newAction);
    state.store (fadingOut);
    claiming.store (false);
    // Watches the fade-out on the message thread, in case the audio stops before it ends.
    if (audio != nullptr)
        triggerAsyncUpdate();
    return true;
}

void TransitionFade::cancelPendingAction()
{
    // Message thread, like handleAsyncUpdate: the fade still completes, only without the action.
    action = nullptr;
}

void TransitionFade::handleAsyncUpdate()
{
    auto current = state.load();
    if (current == fadingOut)
    {
        // The audio stopped during the fade-out: nothing is heard any more, so the action runs now,
        // while no block runs.
        const AudioActivity::StoppedAudio stopped (audio);
        if (! stopped || ! state.compare_exchange_strong (current, waitingForAction))
        {
            triggerAsyncUpdate();
            return;
        }
        runAction();
        return;
    }
    if (current == waitingForAction)
        runAction();
}

void TransitionFade::runAction()
{
    if (auto change = std::exchange (action, nullptr))
        change();
    state.store (actionDone);
}

void TransitionFade::process (float* left, int numSamples, float* right) noexcept
{
    int s = state.load();
    if (s == idle)
        return;

    if (s == actionDone)
    {
        // Silent already after a fade-out; after an action taken while the audio stood still too.
        gain = 0.0f;
        blockCount = 0;
        state.store (countingSilentBlocks);
        s = countingSilentBlocks;
    }

    if (s == countingSilentBlocks)
    {
        if (++blockCount > 2)
        {
            if (silentCallback)
                silentCallback();
            state.store (fadingIn);
            s = fadingIn;
        }
    }

    constexpr float step = 1.0f / 256.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (s == fadingOut)
        {
            gain -= step;
            if (gain <= 0.0f)
            {
                gain = 0.0f;
                state.store (waitingForAction);
                s = waitingForAction;
                triggerAsyncUpdate();
            }
        }
        else if (s == fadingIn)
        {
            gain += step;
            if (gain >= 1.0f)
            {
                gain = 1.0f;
                state.store (idle);
                return;
            }
        }

        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}
} // namespace zu::dsp
