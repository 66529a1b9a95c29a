#pragma once

#include <atomic>

namespace zu::dsp
{
// Our background threads pass here between the steps of their longest work (a render pass, a file
// chunk, a commit step), just before they look for a stop request. Tests install a pause to hold a
// thread inside that work while its owner goes away; otherwise it costs one atomic load.
class WorkerStep
{
public:
    using Pause = void (*) (const char* threadName);

    static void reached (const char* threadName) noexcept
    {
        if (auto* pause = installed.load (std::memory_order_acquire))
            pause (threadName);
    }

    static void install (Pause pause) noexcept { installed.store (pause, std::memory_order_release); }

private:
    static inline std::atomic<Pause> installed { nullptr };
};
} // namespace zu::dsp
