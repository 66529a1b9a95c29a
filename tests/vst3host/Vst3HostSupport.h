#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include <vector>
#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace juce
{
// JUCE's own Linux message-queue step, not declared in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// What a host's event loop does for the VST3 host tests.
namespace vst3_host_support
{
// One message from the queue, or a short sleep when it is empty.
inline bool dispatchOneMessage()
{
    if (juce::dispatchNextMessageOnSystemQueue (true))
        return true;
    juce::Thread::sleep (2);
    return false;
}

// Runs the message loop for a while, as a host's event loop would between two user actions.
inline void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        dispatchOneMessage();
}

// Closes an editor as a host does. JUCE 7.0.5's XEmbedComponent (the host's side of an embedded
// editor) posts a call holding its own pointer for each configure event, and one still queued when
// it is deleted runs on freed memory: the queue is emptied first, and nothing is dispatched between
// that and the deletion.
template <typename Editor>
inline void closeEditor (juce::Component& window, std::unique_ptr<Editor>& editor)
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    window.removeChildComponent (editor.get());
    editor.reset();
    window.removeFromDesktop();
}

#if JUCE_LINUX
inline int ignoreXError (void*, void*)
{
    return 0;
}
#endif

// Hosts install a forgiving X error handler; without a window manager (Xvfb) some of JUCE's window
// hints fail, and Xlib's default handler would end the program.
inline void tolerateXErrorsLikeAHost()
{
#if JUCE_LINUX
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
#endif
}
// The plug-in's own state document, read from the host's copy of that state.
inline std::unique_ptr<juce::XmlElement> ownState (const juce::MemoryBlock& hostState)
{
    const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
}

// The tab-separated cells of each row of the golden parameter layout, in layout order.
inline std::vector<juce::StringArray> readLayoutCells()
{
    std::vector<juce::StringArray> rows;
    juce::StringArray lines;
    juce::File (VELMORIC2_LAYOUT_TABLE).readLines (lines);
    for (const auto& line : lines)
        if (! line.startsWith ("#") && line.trim().isNotEmpty())
            rows.push_back (juce::StringArray::fromTokens (line, "\t", ""));
    return rows;
}
} // namespace vst3_host_support
