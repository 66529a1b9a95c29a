/*
 * Implements the host half of CLAP in memory, so that tests can drive a plug-in and see what it
 * asked for. The plug-in gets the clap_host_t from get(), and its calls come back through
 * callbacks that recover the TestHost from host_data. They update counters, timers and
 * descriptors, and pump() later serves the timers and descriptors by calling into the plug-in.
 * Those two tables have no lock and belong to the main thread, whereas the counters are atomic and
 * the violations sit behind a mutex. setPlugin must name the live instance, or pump() finds
 * nothing to do.
 */
#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin.h>

#include "ClapExtensions.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <poll.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zu::test
{
// A CLAP host as strict as the format: it runs audio on a thread of its own, drives the plug-in's
// timers and file descriptors (on Windows: its thread's message queue) from its main thread,
// counts every request and records each call made on a thread the format forbids.
class TestHost
{
public:
    // Switches off host extensions, so that a plug-in can be tested in a host without them. A
    // disabled one is reported as null, just like an unknown ID.
    struct Features
    {
        bool eventLoop = true; // timer-support and posix-fd-support
        bool threadCheck = true;
    };

    TestHost()
        : TestHost (Features { true, true }) {}

    // The thread that constructs the host becomes its main thread for good, and later main-thread
    // checks compare against it.
    explicit TestHost (Features f)
        : features (f), mainThread (std::this_thread::get_id())
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "velmoric2 test host";
        host.vendor = "quorvand lumetra";
        host.url = "";
        host.version = "1.0";
        host.get_extension = [] (const clap_host_t* h, const char* id)
        { return from (h).getExtension (id); };
        host.request_restart = [] (const clap_host_t* h)
        {
            from (h).forbidOnAudioThread ("request_restart");
            ++from (h).restartRequests;
        };
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h)
        {
            ++from (h).callbackRequests;
            // Requests only raise a flag, so several of them before the next pump lead to a single
            // on_main_thread call, while the counter above records each one.
            from (h).callbackPending = true;
        };
    }

    const clap_host_t* get() const { return &host; }
    void setPlugin (const clap_plugin_t* p) { plugin = p; }

    // Runs the host's main-thread work (timers, ready descriptors, requested callbacks) for a while.
    void pump (std::chrono::milliseconds duration = std::chrono::milliseconds (0))
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        do
        {
            runMainThreadWork();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        } while (std::chrono::steady_clock::now() < end);
    }

    // With mainThreadRuns the main thread does its work meanwhile, as a playing host's does.
    void runOnAudioThread (const std::function<void()>& work, bool mainThreadRuns = false)
    {
        std::atomic<bool> done { false };
        std::thread audio ([this, &work, &done]
                           {
            // Set before the work and cleared after it, so a thread counts as the audio thread
            // only while it runs the work. The default ID matches no running thread, so between
            // calls no thread passes the audio check.
            audioThread = std::this_thread::get_id();
            work();
            audioThread = std::thread::id();
            done = true; });
        while (mainThreadRuns && ! done)
            pump();
        audio.join();
    }

    // Returns a copy made under the lock, so the caller can inspect it while other threads may
    // still be adding entries.
    std::vector<std::string> getViolations() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return violations;
    }

    size_t getTimerCount() const { return timers.size(); }
    size_t getDescriptorCount() const { return descriptors.size(); }

    std::atomic<int> restartRequests { 0 }, callbackRequests { 0 }, flushRequests { 0 };
    std::atomic<int> latencyChanges { 0 }, rescans { 0 }, dirtyMarks { 0 }, resizeRequests { 0 };
    // Collects the flags of all rescan calls by OR. It tells which kinds were requested, but not
    // by which call.
    std::atomic<uint32_t> rescanFlags { 0 };
    std::pair<uint32_t, uint32_t> lastResizeRequest {}; // main thread only

private:
    struct Timer
    {
        clap_id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point last;
    };

    static TestHost& from (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }

    bool isMainThread() const { return std::this_thread::get_id() == mainThread; }
    bool isAudioThread() const { return std::this_thread::get_id() == audioThread.load(); }

    void addViolation (const std::string& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        violations.push_back (text);
    }

    // Stricter than forbidOnAudioThread: any thread other than the main one is recorded here,
    // while that check lets background threads through. Both note the call and let it proceed, so
    // a test has to look at getViolations().
    void requireMainThread (const char* call)
    {
        if (! isMainThread())
            addViolation (std::string (call) + " called off the main thread");
    }

    void forbidOnAudioThread (const char* call)
    {
        if (isAudioThread())
            addViolation (std::string (call) + " called from the audio thread");
    }

    template <typename Extension>
    const Extension* pluginExtension (const char* id) const
    {
        return plugin != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id)) : nullptr;
    }

    void runMainThreadWork()
    {
        if (plugin == nullptr)
            return;

        // The flag is cleared before the call, so a request made from within on_main_thread
        // survives until the next round.
        if (callbackPending.exchange (false))
            plugin->on_main_thread (plugin);

        // The timers are measured against one moment, and missed periods are not made up: a 10 ms
        // timer that was left alone for 100 ms fires once and then waits another 10 ms.
        const auto now = std::chrono::steady_clock::now();
        if (auto* onTimer = pluginExtension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
            for (size_t i = 0; i < timers.size(); ++i)
                if (now - timers[i].last >= timers[i].period)
                {
                    // Stored before the call, since this entry may be gone or moved once on_timer
                    // returns.
                    timers[i].last = now;
                    onTimer->on_timer (plugin, timers[i].id);
                }

#ifdef _WIN32
        // What a Windows host's message loop does between its other work.
        for (MSG message; PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE) != 0;)
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
#else
        // Works on a copy of the table, so on_fd can register or unregister descriptors without
        // disturbing the loop.
        std::vector<pollfd> ready;
        for (const auto& [fd, flags] : descriptors)
            ready.push_back ({ fd, (short) ((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0), 0 });
        // A timeout of 0 makes poll return at once, so an idle descriptor does not hold up the
        // timers. Only readability is passed on: a descriptor registered without the read flag is
        // polled for no events.
        if (! ready.empty() && poll (ready.data(), (nfds_t) ready.size(), 0) > 0)
            if (auto* onFd = pluginExtension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT))
                for (const auto& p : ready)
                    if ((p.revents & POLLIN) != 0)
                        onFd->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
#endif
    }

    const void* getExtension (const char* id) const
    {
        // The returned pointers refer to members of this host, so they stay valid for as long as
        // the host lives.
        const std::pair<const char*, const void*> offered[] = {
            { CLAP_EXT_THREAD_CHECK, features.threadCheck ? &threadCheck : nullptr },
            { CLAP_EXT_TIMER_SUPPORT, features.eventLoop ? &timerSupport : nullptr },
            { CLAP_EXT_POSIX_FD_SUPPORT, features.eventLoop ? &fdSupport : nullptr },
            { CLAP_EXT_PARAMS, &params },
            { CLAP_EXT_LATENCY, &latency },
            { CLAP_EXT_STATE, &state },
            { CLAP_EXT_GUI, &gui },
        };
        for (const auto& [name, extension] : offered)
            if (std::strcmp (id, name) == 0)
                return extension;
        return nullptr;
    }

    const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* h)
        { return from (h).isMainThread(); },
        [] (const clap_host_t* h)
        { return from (h).isAudioThread(); },
    };

    // The lambdas fill the struct by position, so they must keep the field order of
    // clap_host_timer_support_t: register, then unregister.
    const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& self = from (h);
            self.requireMainThread ("timer-support.register_timer");
            *id = self.nextTimerId++;
            // A period of 0 is raised to 1 ms. The first tick comes one period after registration,
            // because the start time counts as the last tick.
            self.timers.push_back ({ *id, std::chrono::milliseconds (std::max (period, 1u)), std::chrono::steady_clock::now() });
            return true;
        },
        [] (const clap_host_t* h, clap_id id)
        {
            auto& self = from (h);
            self.requireMainThread ("timer-support.unregister_timer");
            // Comparing the sizes shows whether the ID was known; an unknown one returns false and
            // changes nothing.
            const auto before = self.timers.size();
            self.timers.erase (std::remove_if (self.timers.begin(), self.timers.end(), [id] (const Timer& t)
                                               { return t.id == id; }),
                               self.timers.end());
            return self.timers.size() != before;
        },
    };

    const clap_host_posix_fd_support_t fdSupport {
        [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from (h);
            self.requireMainThread ("posix-fd-support.register_fd");
            // A second registration of the same descriptor returns false and keeps the first
            // flags; modify_fd is the way to change them.
            return self.descriptors.emplace (fd, flags).second;
        },
        [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from (h);
            self.requireMainThread ("posix-fd-support.modify_fd");
            auto it = self.descriptors.find (fd);
            if (it == self.descriptors.end())
                return false;
            it->second = flags;
            return true;
        },
        [] (const clap_host_t* h, int fd)
        {
            auto& self = from (h);
            self.requireMainThread ("posix-fd-support.unregister_fd");
            return self.descriptors.erase (fd) == 1;
        },
    };

    const clap_host_params_t params {
        [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            auto& self = from (h);
            self.requireMainThread ("params.rescan");
            ++self.rescans;
            self.rescanFlags |= flags;
        },
        [] (const clap_host_t* h, clap_id, clap_param_clear_flags)
        { from (h).requireMainThread ("params.clear"); },
        [] (const clap_host_t* h)
        {
            auto& self = from (h);
            // Allowed from any thread but the audio thread, so a plug-in may ask from a background
            // thread. The request is counted, and no flush follows from here: a test that wants
            // one has to call it.
            self.forbidOnAudioThread ("params.request_flush");
            ++self.flushRequests;
        },
    };

    const clap_host_latency_t latency {
        [] (const clap_host_t* h)
        {
            auto& self = from (h);
            self.requireMainThread ("latency.changed");
            ++self.latencyChanges;
        },
    };

    const clap_host_state_t state {
        [] (const clap_host_t* h)
        {
            auto& self = from (h);
            self.requireMainThread ("state.mark_dirty");
            ++self.dirtyMarks;
        },
    };

    // Fields in order: resize hints changed, resize, show, hide, closed. Resize requests are
    // accepted and noted without any window being changed, so a test has to carry out the resize
    // itself.
    const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = from (h);
            self.lastResizeRequest = { width, height };
            ++self.resizeRequests;
            return true;
        },
        [] (const clap_host_t*)
        { return true; },
        [] (const clap_host_t*)
        { return true; },
        [] (const clap_host_t*, bool) {},
    };

    const Features features;
    const std::thread::id mainThread;
    std::atomic<std::thread::id> audioThread {};
    clap_host_t host {};
    const clap_plugin_t* plugin = nullptr;
    std::atomic<bool> callbackPending { false };

    std::vector<Timer> timers;
    clap_id nextTimerId = 1;
    std::map<int, clap_posix_fd_flags_t> descriptors;

    mutable std::mutex mutex;
    std::vector<std::string> violations;
};
} // namespace zu::test
