/*
 * Joins JUCE's Linux event loop to the host's timer and descriptor extensions. Construction
 * registers a host timer, listens for changes in JUCE's descriptor set and mirrors that set into
 * the host; destruction takes the registrations back. In between, onFd runs JUCE's callback for a
 * ready descriptor, and onTimer first settles a pending descriptor change, then dispatches queued
 * messages. A descriptor change on another thread sets a flag and asks for a main-thread call,
 * where the sync is done.
 */
#include "ClapHostEventLoop.h"
#include "ClapJuceRuntime.h"

#include <algorithm>

namespace zu
{
namespace
{
    constexpr uint32_t dispatchPeriodMs = 16;

    template <typename Extension>
    const Extension* hostExtension (const clap_host_t& host, const char* id)
    {
        return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
    }

    const clap_host_timer_support_t* usableTimers (const clap_host_t& host)
    {
        auto* timers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
        // An extension with a missing function counts as absent, so later code tests one pointer
        // and may then call both functions.
        return timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr ? timers : nullptr;
    }

    const clap_host_posix_fd_support_t* usableDescriptors (const clap_host_t& host)
    {
        auto* fds = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
        return fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr ? fds : nullptr;
    }
} // namespace

bool ClapHostEventLoop::hostCanDrive (const clap_host_t& host)
{
    return usableTimers (host) != nullptr || usableDescriptors (host) != nullptr;
}

ClapHostEventLoop::ClapHostEventLoop (const clap_host_t& h, std::function<void()> request)
    : host (h), timers (usableTimers (h)), descriptors (usableDescriptors (h)), requestMainThread (std::move (request))
{
    // A refused timer leaves CLAP_INVALID_ID behind, which the destructor reads as nothing to
    // unregister.
    if (timers != nullptr && ! timers->register_timer (&host, dispatchPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    syncDescriptors();
}

ClapHostEventLoop::~ClapHostEventLoop()
{
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

    if (descriptors != nullptr)
        for (auto fd : registeredDescriptors)
            descriptors->unregister_fd (&host, fd);

    if (timerId != CLAP_INVALID_ID)
        timers->unregister_timer (&host, timerId);
}

void ClapHostEventLoop::onTimer (clap_id id)
{
    if (id != timerId)
        return;
    onMainThread();
    ClapJuceRuntime::dispatchPendingMessages();
}

void ClapHostEventLoop::onFd (int fd)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapHostEventLoop::onMainThread()
{
    if (descriptorsChanged.exchange (false))
        syncDescriptors();
}

void ClapHostEventLoop::fdCallbacksChanged()
{
    // The host's reactor may only be touched on its main thread, which is JUCE's message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        syncDescriptors();
        return;
    }
    // The flag is set before the request, so the onMainThread call that follows finds it.
    descriptorsChanged = true;
    requestMainThread();
}

void ClapHostEventLoop::syncDescriptors()
{
    if (descriptors == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    // The searches below need this order, and registeredDescriptors inherits it for the next sync.
    std::sort (wanted.begin(), wanted.end());

    for (auto fd : registeredDescriptors)
        if (! std::binary_search (wanted.begin(), wanted.end(), fd))
            descriptors->unregister_fd (&host, fd);

    std::vector<int> nowRegistered;
    for (auto fd : wanted)
    {
        const auto known = std::binary_search (registeredDescriptors.begin(), registeredDescriptors.end(), fd);
        // A refused descriptor stays out of the list, so the next sync tries it again. With 5 and
        // 7 registered and 7 and 9 wanted, 5 is removed, 7 is kept without a second registration
        // and 9 is added.
        if (known || descriptors->register_fd (&host, fd, CLAP_POSIX_FD_READ))
            nowRegistered.push_back (fd);
    }
    registeredDescriptors = std::move (nowRegistered);
}
} // namespace zu
