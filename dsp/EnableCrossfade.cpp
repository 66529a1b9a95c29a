/*
 * Fades an effect in and out by blending its in-place output with a copy of the unprocessed input.
 * beginBlock picks the ramp (0 none, 1 up, 2 down) and saves the dry input; after the caller's
 * processing, endBlock mixes the two and moves mix by step per sample. Both calls must get the
 * same block, since endBlock reads the copy beginBlock took.
 */
#include "dsp/EnableCrossfade.h"

#include <algorithm>

namespace zu::dsp
{
void EnableCrossfade::prepare (int maximumBlockSize)
{
    const auto size = (size_t) std::max (maximumBlockSize, 1);
    dryLeft.assign (size, 0.0f);
    dryRight.assign (size, 0.0f);
    snapToEnabled();
}

void EnableCrossfade::snapToEnabled() noexcept
{
    const bool on = enabled.load();
    mix = on ? 1.0f : 0.0f;
    active = on;
    rampState = 0;
    restartPending = false;
}

bool EnableCrossfade::beginBlock (const float* left, int numSamples, const float* right) noexcept
{
    // A plain load first: the exchange (a locked instruction) only when a panel asked.
    if (restartRequested.load (std::memory_order_acquire) && restartRequested.exchange (false) && active && rampState == 0 && mix >= 1.0f)
    {
        // A restart is a full fade-out followed by a fade-in. A request that arrives mid-ramp or
        // while off is consumed without effect.
        rampState = 2;
        restartPending = true;
    }

    // During a restart's fade-out enabled is not consulted, otherwise an effect still on would
    // turn the ramp back up before reaching 0.
    if (! restartPending)
    {
        if (enabled.load())
        {
            // mix carries over, so re-enabling at 0.4 during a fade-out climbs from 0.4 without a
            // jump.
            if (mix < 1.0f)
            {
                active = true;
                rampState = 1;
            }
            else
            {
                rampState = 0;
            }
        }
        else if (mix > 0.0f)
        {
            rampState = 2;
        }
        else
        {
            rampState = 0;
            active = false;
        }
    }

    if (! active)
        return false;

    if (rampState != 0)
    {
        // The owner's block never exceeds the prepared size; a larger one keeps only what fits.
        const auto n = (size_t) std::clamp (numSamples, 0, (int) dryLeft.size());
        std::copy (left, left + n, dryLeft.begin());
        if (right != nullptr)
            std::copy (right, right + n, dryRight.begin());
    }

    return true;
}

void EnableCrossfade::endBlock (float* left, int numSamples, float* right) noexcept
{
    if (rampState == 0)
        return;

    const int n = std::min (numSamples, (int) dryLeft.size());

    for (int i = 0; i < n; ++i)
    {
        left[i] = (1.0f - mix) * dryLeft[(size_t) i] + mix * left[i];
        if (right != nullptr)
            right[i] = (1.0f - mix) * dryRight[(size_t) i] + mix * right[i];

        if (rampState == 1)
        {
            mix += step;
            if (mix >= 1.0f)
            {
                mix = 1.0f;
                rampState = 0;
                return;
            }
        }
        else
        {
            mix -= step;
            if (mix <= 0.0f)
            {
                mix = 0.0f;
                if (restartPending)
                {
                    restartPending = false;
                    rampState = 1;
                    continue;
                }

                active = false;
                rampState = 0;
                // The rest of the block still holds processed samples: with n = 512 and i = 99,
                // samples 100 to 511 are replaced by dry ones.
                std::copy (dryLeft.begin() + i + 1, dryLeft.begin() + n, left + i + 1);
                if (right != nullptr)
                    std::copy (dryRight.begin() + i + 1, dryRight.begin() + n, right + i + 1);
                return;
            }
        }
    }
}
} // namespace zu::dsp
