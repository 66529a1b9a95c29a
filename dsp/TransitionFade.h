#pragma once

#include "dsp/AudioActivity.h"
#include "dsp/PolledAsyncUpdater.h"

#include <atomic>
#include <functional>

namespace zu::dsp
{
// Makes a change that would click happen while the audio is silent: fade out over 256 samples,
// run the action on the message thread, keep two more blocks silent, run the silent callback on
// the audio thread and fade back in over 256 samples. While its owner's audio stands still there is
// nothing to fade: the action runs at once, while no block runs (AudioActivity::StoppedAudio), and
// the audio starts silent when it comes back.
class TransitionFade : private PolledAsyncUpdater
{
public:
    enum State
    {
        idle = 0,
        fadingOut = 1,
        waitingForAction = 2,
        actionDone = 3,
        countingSilentBlocks = 4,
        fadingIn = 5
    };

    TransitionFade() = default;
    ~TransitionFade() override;

    // Message thread. Refused (false, action discarded) unless idle, or, while the audio stands
    // still and no block runs, done; the claim is atomic, so two callers racing for a fade never
    // both succeed.
    bool start (std::function<void()> newAction);

    // Where the owner notes its processed blocks; without one the fade always waits for the audio.
    void setAudioActivity (AudioActivity* activity) noexcept { audio = activity; }

    // Audio thread; right may be null for mono.
    void process (float* left, int numSamples, float* right) noexcept;

    // Message thread: drops a pending action so it never runs (for owners whose action would
    // outlive what it refers to); the fade itself completes as usual.
    void cancelPendingAction();

    bool isIdle() const noexcept { return state.load() == idle; }
    int getState() const noexcept { return state.load(); }
    float getGain() const noexcept { return gain; }

    std::function<void()> silentCallback;

    // Runs the pending message-thread step now (tests and synchronous owners).
    void runPendingActionNow() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;
    void runAction();

    std::atomic<int> state { idle };
    float gain = 1.0f;
    int blockCount = 0;
    std::function<void()> action;
    std::atomic<bool> claiming { false };
    AudioActivity* audio = nullptr;
};
} // namespace zu::dsp
