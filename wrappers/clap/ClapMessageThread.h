#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own Linux plug-in wrappers drive the queue through this function of juce_events.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zu
{
// JUCE's message thread when the host offers no way to drive JUCE's event loop from its own
// main thread: the thread takes over as message thread and dispatches JUCE's queue.
class ClapMessageThread : private juce::Thread
{
public:
    ClapMessageThread();
    ~ClapMessageThread() override;

private:
    void run() override;

    juce::WaitableEvent started;

    JUCE_DECLARE_NON_COPYABLE (ClapMessageThread)
};
} // namespace zu
