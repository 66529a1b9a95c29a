/*
 * Shares one initialised JUCE between plug-in instances and carries work to its message thread.
 * acquire creates the runtime or hands out the living one; callOnMessageThread then runs a
 * function directly, or posts it and waits, passing an exception back to the caller.
 */
#include "ClapJuceRuntime.h"
#include "ClapMessageThread.h"

#include <exception>
#include <mutex>

namespace zu
{
std::shared_ptr<ClapJuceRuntime> ClapJuceRuntime::acquire (bool hostDrivesEventLoop)
{
    static std::mutex mutex;
    // A weak reference lets JUCE shut down with its last holder; a later acquire then builds a new
    // runtime.
    static std::weak_ptr<ClapJuceRuntime> current;

    const std::lock_guard<std::mutex> lock (mutex);
    // The caller's flag has no effect here, so holders must ask isHostDriven for the mode in
    // force.
    if (auto existing = current.lock())
        return existing;

    std::shared_ptr<ClapJuceRuntime> created (new ClapJuceRuntime (hostDrivesEventLoop));
    current = created;
    return created;
}

ClapJuceRuntime::ClapJuceRuntime (bool hostDrivesEventLoop)
{
    if (hostDrivesEventLoop)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    else
        messageThread = std::make_unique<ClapMessageThread>();
}

ClapJuceRuntime::~ClapJuceRuntime() = default;

void ClapJuceRuntime::callOnMessageThread (const std::function<void()>& function) const
{
    if (isHostDriven() || juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        function();
        return;
    }

    // An exception must not unwind through JUCE's dispatch loop: it is carried back to the caller.
    struct Call
    {
        // A reference is enough, since the posting thread stays blocked until the call returns.
        const std::function<void()>& function;
        std::exception_ptr error;
    } call { function, nullptr };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* context) -> void*
        {
            auto& c = *static_cast<Call*> (context);
            try
            {
                c.function();
            }
            catch (...)
            {
                c.error = std::current_exception();
            }
            return nullptr;
        },
        &call);

    if (call.error != nullptr)
        std::rethrow_exception (call.error);
}

void ClapJuceRuntime::dispatchPendingMessages()
{
    // Each round drains every ready descriptor; the bound keeps a self-renewing message from
    // holding the host's main thread.
    for (int round = 0; round < 16; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}
} // namespace zu
