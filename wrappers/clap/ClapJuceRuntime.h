#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zu
{
class ClapMessageThread;

// JUCE initialised for as long as any plug-in instance lives in the process. The first holder
// decides who runs JUCE's message thread: the host's main thread when the host can drive JUCE's
// event loop (timers or file descriptors), otherwise a thread of the module's own.
class ClapJuceRuntime
{
public:
    static std::shared_ptr<ClapJuceRuntime> acquire (bool hostDrivesEventLoop);
    ~ClapJuceRuntime();

    bool isHostDriven() const noexcept { return messageThread == nullptr; }

    // Runs the function on JUCE's message thread and waits for it. With a host-driven loop the
    // host's main thread is the message thread, so the function runs at once.
    void callOnMessageThread (const std::function<void()>& function) const;

    // Dispatches what JUCE has queued; main thread of a host-driven loop only.
    static void dispatchPendingMessages();

private:
    explicit ClapJuceRuntime (bool hostDrivesEventLoop);

    juce::ScopedJuceInitialiser_GUI initialiser;
    std::unique_ptr<ClapMessageThread> messageThread;

    JUCE_DECLARE_NON_COPYABLE (ClapJuceRuntime)
};
} // namespace zu
