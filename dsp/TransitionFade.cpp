#include "dsp/TransitionFade.h"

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

    if (state.load() != idle)
    {
        claiming.store (false);
        return false;
    }

    action = std::move (newAction);
    state.store (fadingOut);
    claiming.store (false);
    return true;
}

void TransitionFade::cancelPendingAction()
{
    // Message thread, like handleAsyncUpdate: the fade still completes, only without the action.
    action = nullptr;
}

void TransitionFade::handleAsyncUpdate()
{
    if (action)
        action();
    state.store (actionDone);
}

void TransitionFade::process (float* left, int numSamples, float* right) noexcept
{
    int s = state.load();
    if (s == idle)
        return;

    if (s == actionDone)
    {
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
