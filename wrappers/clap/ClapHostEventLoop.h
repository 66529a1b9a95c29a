#pragma once

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include "ClapExtensions.h"

#include <atomic>
#include <functional>
#include <vector>

namespace zu
{
// Drives JUCE's Linux event loop from the host's main thread: JUCE's file descriptors join the
// host's reactor through posix-fd support, and a host timer dispatches whatever JUCE queued.
class ClapHostEventLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    static bool hostCanDrive (const clap_host_t& host);

    // Main thread. requestMainThread must lead to onMainThread being called there later.
    ClapHostEventLoop (const clap_host_t& host, std::function<void()> requestMainThread);
    ~ClapHostEventLoop() override;

    void onTimer (clap_id timerId);
    void onFd (int fd);
    void onMainThread();

private:
    void fdCallbacksChanged() override;
    void syncDescriptors();

    const clap_host_t& host;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* descriptors = nullptr;
    std::function<void()> requestMainThread;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> registeredDescriptors;
    std::atomic<bool> descriptorsChanged { false };

    JUCE_DECLARE_NON_COPYABLE (ClapHostEventLoop)
};
} // namespace zu
