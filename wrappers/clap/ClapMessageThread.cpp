#include "ClapMessageThread.h"

namespace zu
{
ClapMessageThread::ClapMessageThread()
    : juce::Thread ("velmoric2 CLAP message thread")
{
    startThread (juce::Thread::Priority::high);
    started.wait (10000);
}

ClapMessageThread::~ClapMessageThread()
{
    signalThreadShouldExit();
    stopThread (-1);
    // Whoever shuts JUCE down afterwards does so as its message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void ClapMessageThread::run()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    started.signal();

    // Polling without blocking: a blocking wait would hold JUCE's run-loop lock for seconds.
    while (! threadShouldExit())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace zu
