/*
 * Carries one plug-in instance between CLAP's C function tables and a juce::AudioProcessor. The
 * tables forward to the instance's methods. init builds the processor on JUCE's message thread,
 * activate prepares it and sizes the work buffer, and process cuts the block at event times,
 * running the processor on that buffer slice by slice. State and editor calls go through the
 * runtime to the message thread and wait. Changes the processor reports, from whatever thread, are
 * stored as flags and passed to the host in onMainThread, which clears them.
 */
#include "ClapPlugin.h"
#include "ClapEditorWindow.h"
#include "ClapJuceRuntime.h"
#if JUCE_LINUX
#include "ClapHostEventLoop.h"
#endif
#include "core/XmlDocumentReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace zu
{
namespace
{
    // A state is the processor's own bytes; anything larger than this is not one of ours.
    constexpr uint64_t maximumStateBytes = 64u * 1024u * 1024u;

    // A stream may take fewer bytes than offered: with 10000 bytes and 4096 accepted, the next
    // call offers the remaining 5904. A return of zero counts as failure too, which keeps a stuck
    // stream from looping forever.
    bool writeAll (const clap_ostream_t& stream, const juce::MemoryBlock& block)
    {
        auto* data = static_cast<const char*> (block.getData());
        auto remaining = (uint64_t) block.getSize();
        while (remaining > 0)
        {
            const auto written = stream.write (&stream, data, remaining);
            if (written <= 0)
                return false;
            const auto accepted = std::min ((uint64_t) written, remaining);
            data += accepted;
            remaining -= accepted;
        }
        return true;
    }

    // Reads until the stream reports its end with 0, since a call may deliver less than a full
    // chunk. A negative result or a total beyond maximumStateBytes fails, and the block then holds
    // a partial state that must not be used.
    bool readAll (const clap_istream_t& stream, juce::MemoryBlock& block)
    {
        char chunk[4096];
        for (;;)
        {
            const auto read = stream.read (&stream, chunk, sizeof (chunk));
            if (read < 0)
                return false;
            if (read == 0)
                return true;
            const auto received = std::min ((size_t) read, sizeof (chunk));
            if (block.getSize() + received > maximumStateBytes)
                return false;
            block.append (chunk, received);
        }
    }

    const float* channelOf (const clap_audio_buffer_t* buffer, int channel)
    {
        // A host giving fewer channels than the processor runs gets its last channel repeated.
        if (buffer == nullptr || buffer->data32 == nullptr || buffer->channel_count == 0)
            return nullptr;
        // For a one-channel buffer, channel 1 gives min (1, 0) and so reads channel 0 again. The
        // subtraction relies on a zero count being excluded above.
        return buffer->data32[std::min ((uint32_t) channel, buffer->channel_count - 1)];
    }

// The one window system the editor embeds in, and the parent window it is given there.
#if JUCE_WINDOWS
    constexpr const char* nativeWindowApi = CLAP_WINDOW_API_WIN32;

    void* nativeParentOf (const clap_window_t& window)
    {
        return window.win32;
    }
#else
    constexpr const char* nativeWindowApi = CLAP_WINDOW_API_X11;

    void* nativeParentOf (const clap_window_t& window)
    {
        return reinterpret_cast<void*> (window.x11);
    }
#endif

    struct PortsConfig
    {
        clap_id id;
        const char* name;
        uint32_t channels;
    };

    // The host passes these ids back to selectAudioPortsConfig, so they must stay unique and keep
    // their meaning.
    constexpr PortsConfig portsConfigs[] = {
        { 0, "Stereo", 2 },
        { 1, "Mono", 1 },
    };

    const char* portTypeFor (uint32_t channels)
    {
        return channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    }

    // Marks the calling thread as the audio thread while a process or an active flush runs.
    class AudioThreadScope
    {
    public:
        // The mark is undone on every way out of the scope. With isAudio false nothing is written,
        // which is the case for a flush of an inactive plug-in.
        AudioThreadScope (std::atomic<std::thread::id>& t, bool isAudio)
            : thread (t), engaged (isAudio)
        {
            if (engaged)
                thread.store (std::this_thread::get_id());
        }

        ~AudioThreadScope()
        {
            if (engaged)
                thread.store (std::thread::id());
        }

    private:
        std::atomic<std::thread::id>& thread;
        const bool engaged;
    };
} // namespace

ClapPlugin::ClapPlugin (const clap_host_t& h, const clap_plugin_descriptor_t& descriptor)
    : host (h)
{
    // plugin_data carries this object into the C callbacks. The lambdas below capture nothing, so
    // they convert to plain function pointers.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p)
    { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p)
    { from (p).destroy(); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames)
    { return from (p).activate (rate, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p)
    { from (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t*)
    { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p)
    { from (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* context)
    { return context != nullptr ? from (p).process (*context) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
    { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p)
    { from (p).onMainThread(); };
}

ClapPlugin::~ClapPlugin() = default;

template <typename Extension>
const Extension* ClapPlugin::hostExtension (const char* id) const
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}

bool ClapPlugin::init()
{
    // CLAP lets a plug-in ask for host extensions from init on, not in its constructor. A host may
    // lack any of them, so later code tests the pointer and the function before a call.
    hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (CLAP_EXT_GUI);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);

    // An exception must not cross the C interface into the host, so a failed construction becomes
    // false.
    try
    {
#if JUCE_LINUX
        const auto hostDrives = ClapHostEventLoop::hostCanDrive (host);
        runtime = ClapJuceRuntime::acquire (hostDrives);
        // Both conditions count: an earlier instance may have started the module's own message
        // thread, and then this host must not drive JUCE as well.
        if (hostDrives && runtime->isHostDriven())
            eventLoop = std::make_unique<ClapHostEventLoop> (host, [this]
                                                             { requestMainThread(); });
#else
        // A Windows host's main thread runs a message loop, which also dispatches the messages
        // of JUCE's hidden message window: that thread is JUCE's message thread.
        runtime = ClapJuceRuntime::acquire (true);
#endif

        runtime->callOnMessageThread ([this]
                                      {
            processor.reset (createPluginFilter());
            processor->setPlayHead (&playHead);
            processor->addListener (this);
            parameters = std::make_unique<ClapParameters> (*processor);
            parameters->onChangesPending = [this] { requestParameterFlush(); }; });
    }
    catch (...)
    {
        return false;
    }

    // The starting point for later comparisons. The signed count is clamped before the cast, as -1
    // would become 4294967295.
    hostKnownLatency = (uint32_t) std::max (0, processor->getLatencySamples());
    return true;
}

void ClapPlugin::destroy()
{
    if (active)
        deactivate();

    if (runtime != nullptr)
        runtime->callOnMessageThread ([this]
                                      {
            // The editor goes while its processor still lives, and so does parameters, whose
            // destructor removes listeners from the processor's parameters.
            editorWindow.reset();
            parameters.reset();
            if (processor != nullptr)
                processor->removeListener (this);
            processor.reset(); });

#if JUCE_LINUX
    // Released while runtime still keeps JUCE initialised, because its destructor deregisters from
    // JUCE's event loop.
    eventLoop.reset();
#endif
    // The instance frees itself, so nothing may touch it after this line.
    delete this;
}

bool ClapPlugin::activate (double newSampleRate, uint32_t maxFrames)
{
    // The negated comparison refuses a NaN rate as well. Zero frames would give a slice capacity
    // of zero and a chunk loop that does not advance.
    if (active || processor == nullptr || ! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate) || maxFrames == 0)
        return false;

    // JUCE processes in place, so one buffer must hold the wider side: 1 input and 2 outputs need
    // 2 channels.
    const auto channels = std::max ({ processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(), 1 });
    // processSlices cuts longer host blocks into chunks of this size, so the processor never gets
    // more frames than it was prepared for.
    sliceCapacity = std::min (maxFrames, maximumProcessorBlock);

    try
    {
        slices.setSize (channels, (int) sliceCapacity);
        slices.clear();
        processor->setRateAndBufferSizeDetails (newSampleRate, (int) sliceCapacity);
        processor->prepareToPlay (newSampleRate, (int) sliceCapacity);
    }
    catch (...)
    {
        return false;
    }

    // Reached only when preparation succeeded; after an exception the plug-in stays inactive and
    // process answers with an error.
    sampleRate = newSampleRate;
    active = true;

    // The one moment the host accepts a new latency without a restart.
    const auto latency = (uint32_t) std::max (0, processor->getLatencySamples());
    if (latency != hostKnownLatency)
    {
        hostKnownLatency = latency;
        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (&host);
    }
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active)
        return;
    processor->releaseResources();
    active = false;
}

void ClapPlugin::reset()
{
    if (processor != nullptr)
        processor->reset();
    slices.clear();
}

clap_process_status ClapPlugin::process (const clap_process_t& context)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    // Order matters from here on: the play head is set before the processor runs, and changes are
    // pushed after it, so those made during this block go out with it. The thread mark tells
    // requestParameterFlush that no separate flush is needed.
    const AudioThreadScope audio (audioThread, true);
    playHead.update (context.transport);
    processSlices (context);
    if (context.out_events != nullptr)
        parameters->pushChanges (*context.out_events);
    // Loopers and the test sources sound without input, so the host must keep calling.
    return CLAP_PROCESS_CONTINUE;
}

// Each chunk is copied in, processed in slices and copied out before the next is read, so the host
// may use the same memory for input and output. With 512 frames, a capacity of 256 and events at
// 100 and 300, the processor gets 0 to 100, 100 to 256, 256 to 300 and 300 to 512.
void ClapPlugin::processSlices (const clap_process_t& context)
{
    const auto* events = context.in_events;
    const auto numEvents = events != nullptr ? events->size (events) : 0u;
    const auto frames = context.frames_count;
    uint32_t next = 0;

    auto timeOf = [events] (uint32_t index)
    {
        const auto* header = events->get (events, index);
        return header != nullptr ? header->time : 0u;
    };

    // Events split the block at their sample times so each takes effect where the host put it.
    for (uint32_t chunk = 0; chunk < frames; chunk += sliceCapacity)
    {
        const auto chunkEnd = std::min (frames, chunk + sliceCapacity);
        readInputs (context, chunk, chunkEnd - chunk);

        for (auto position = chunk; position < chunkEnd;)
        {
            next = applyEventsUntil (events, numEvents, next, position);
            // The lower limit guarantees at least one frame, so position advances whatever time
            // the host gives; the upper limit leaves an event of a later chunk for that chunk.
            const auto sliceEnd = next < numEvents ? juce::jlimit (position + 1, chunkEnd, timeOf (next)) : chunkEnd;
            runProcessor ((int) (position - chunk), (int) (sliceEnd - position));
            position = sliceEnd;
        }

        writeOutputs (context, chunk, chunkEnd - chunk);
    }

    // Takes events stamped at or past the end of the block, and all events of a block of zero
    // frames, where the loop above does not run.
    applyEventsUntil (events, numEvents, next, std::numeric_limits<uint32_t>::max());
}

// Relies on events sorted by time: it stops at the first later one and returns its index, from
// which the next call goes on. Events sharing a time are applied together in list order, and a
// null header is stepped over.
uint32_t ClapPlugin::applyEventsUntil (const clap_input_events_t* events, uint32_t count, uint32_t next, uint32_t time)
{
    for (; next < count; ++next)
    {
        const auto* header = events->get (events, next);
        if (header != nullptr && header->time > time)
            break;
        applyEvent (header);
    }
    return next;
}

void ClapPlugin::applyEvent (const clap_event_header_t* event)
{
    // applyHostEvent returns true for a value event even if its id is unknown, so such an event
    // ends here.
    if (event == nullptr || parameters->applyHostEvent (*event))
        return;

    // A transport event inside the block updates the play head before the slice that starts at its
    // time. The size is tested before the cast.
    if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_TRANSPORT
        && event->size >= sizeof (clap_event_transport_t))
        playHead.update (reinterpret_cast<const clap_event_transport_t*> (event));
}

void ClapPlugin::readInputs (const clap_process_t& context, uint32_t start, uint32_t frames)
{
    const auto* input = context.audio_inputs_count > 0 ? context.audio_inputs : nullptr;
    // Runs over the work buffer's channels, not the host's. Without usable input a channel is
    // filled with silence, so nothing of the previous chunk remains.
    for (int ch = 0; ch < slices.getNumChannels(); ++ch)
    {
        auto* destination = slices.getWritePointer (ch);
        if (const auto* source = channelOf (input, ch))
            juce::FloatVectorOperations::copy (destination, source + start, (int) frames);
        else
            juce::FloatVectorOperations::clear (destination, (int) frames);
    }
}

void ClapPlugin::writeOutputs (const clap_process_t& context, uint32_t start, uint32_t frames)
{
    if (context.audio_outputs == nullptr)
        return;

    // Host channels beyond the work buffer repeat its last one, so a mono result reaches both
    // sides of a stereo port.
    const auto last = slices.getNumChannels() - 1;
    for (uint32_t port = 0; port < context.audio_outputs_count; ++port)
    {
        auto& output = context.audio_outputs[port];
        if (output.data32 == nullptr)
            continue;
        // Declares no channel constant, since the samples are freshly written; a bit left set
        // could let the host take one sample for the whole block.
        output.constant_mask = 0;
        for (uint32_t ch = 0; ch < output.channel_count; ++ch)
        {
            auto* destination = output.data32[ch];
            if (destination == nullptr)
                continue;
            if (port == 0)
                juce::FloatVectorOperations::copy (destination + start, slices.getReadPointer (std::min ((int) ch, last)), (int) frames);
            else
                juce::FloatVectorOperations::clear (destination + start, (int) frames);
        }
    }
}

void ClapPlugin::runProcessor (int start, int frames)
{
    // Refers to the samples in slices without copying them, so the processor's output lands in the
    // work buffer for writeOutputs.
    juce::AudioBuffer<float> slice (slices.getArrayOfWritePointers(), slices.getNumChannels(), start, frames);
    processor->processBlock (slice, midi);
    // MIDI the processor produces is dropped here; otherwise the next slice would take it for
    // input.
    midi.clear();
}

void ClapPlugin::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // CLAP calls flush on the audio thread while the plug-in is active and on the main thread
    // otherwise; the mark follows that. Event times are ignored, as no samples are processed.
    const AudioThreadScope audio (audioThread, active);
    if (in != nullptr)
        for (uint32_t i = 0, n = in->size (in); i < n; ++i)
            applyEvent (in->get (in, i));
    if (out != nullptr)
        parameters->pushChanges (*out);
}

bool ClapPlugin::getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    const auto* bus = processor->getBus (isInput, 0);
    if (index != 0 || bus == nullptr)
        return false;

    std::memset (&info, 0, sizeof (info));
    info.id = 0;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) bus->getNumberOfChannels();
    info.port_type = portTypeFor (info.channel_count);
    // Pairs the port with the one of id 0 in the other direction, telling the host that both may
    // share a buffer.
    info.in_place_pair = 0;
    return true;
}

bool ClapPlugin::getAudioPortsConfig (uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index >= std::size (portsConfigs))
        return false;

    const auto& source = portsConfigs[index];
    std::memset (&config, 0, sizeof (config));
    config.id = source.id;
    juce::String (source.name).copyToUTF8 (config.name, sizeof (config.name));
    config.input_port_count = 1;
    config.output_port_count = 1;
    config.has_main_input = true;
    config.main_input_channel_count = source.channels;
    config.main_input_port_type = portTypeFor (source.channels);
    config.has_main_output = true;
    config.main_output_channel_count = source.channels;
    config.main_output_port_type = portTypeFor (source.channels);
    return true;
}

// CLAP allows a change of port layout only while the plug-in is inactive. The same channel set
// goes on both sides, so id 1 asks for mono in and mono out; the processor may still refuse, and
// its answer is returned.
bool ClapPlugin::selectAudioPortsConfig (clap_id id)
{
    const auto* config = std::find_if (std::begin (portsConfigs), std::end (portsConfigs), [id] (const auto& c)
                                       { return c.id == id; });
    if (active || config == std::end (portsConfigs))
        return false;

    const auto set = juce::AudioChannelSet::canonicalChannelSet ((int) config->channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor->setBusesLayout (layout);
}

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    juce::MemoryBlock block;
    try
    {
        runtime->callOnMessageThread ([this, &block]
                                      { processor->getStateInformation (block); });
    }
    catch (...)
    {
        return false;
    }
    return writeAll (stream, block);
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    juce::MemoryBlock block;
    // An empty stream is a failure, not a reset to defaults.
    if (! readAll (stream, block) || block.isEmpty())
        return false;

    // The processor ignores bytes it cannot read; the host must hear that nothing was restored.
    // JUCE's own parser must never see these bytes unscreened: crafted documents make it hang.
    if (zu::core::XmlDocumentReader::readBinary (block.getData(), (int) block.getSize()).document == nullptr)
        return false;

    auto valuesDiffer = false;
    try
    {
        // The silencing object is made inside the lambda because it silences the thread it is
        // created on, which must be the one restoring the state.
        runtime->callOnMessageThread ([this, &block, &valuesDiffer]
                                      {
            // The host rescans the restored values instead of recording each as a change, and only
            // when one differs: a host restoring the state it saved must not see its session modified.
            const ClapParameters::ScopedSilentChanges silent (*parameters);
            processor->setStateInformation (block.getData(), (int) block.getSize());
            // Asked while silent still lives, as it holds the earlier values.
            valuesDiffer = silent.valuesChanged(); });
    }
    catch (...)
    {
        return false;
    }

    // Sent from the calling thread after the lambda has returned, because CLAP wants rescan on the
    // host's main thread.
    if (valuesDiffer && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    return true;
}

uint32_t ClapPlugin::getLatency()
{
    // The host knows this value from now on, so reportLatencyChange and activate compare against
    // it.
    hostKnownLatency = (uint32_t) std::max (0, processor->getLatencySamples());
    return hostKnownLatency;
}

uint32_t ClapPlugin::getTail() const
{
    // A tail of 2.5 seconds at 48000 Hz gives 120000 samples. An infinite length ends at the upper
    // limit below, which CLAP reads as an endless tail; NaN, as from infinity times a zero rate,
    // fails the next test and gives 0.
    const auto samples = processor->getTailLengthSeconds() * sampleRate.load();
    if (! (samples > 0.0))
        return 0;
    return samples >= (double) std::numeric_limits<int32_t>::max() ? (uint32_t) std::numeric_limits<int32_t>::max()
                                                                   : (uint32_t) std::lround (samples);
}

void ClapPlugin::reportLatencyChange()
{
    // An active plug-in may not change its latency: the host restarts it, and activate reports it.
    const auto latency = (uint32_t) std::max (0, processor->getLatencySamples());
    // hostKnownLatency is left as it is, so that activate still sees the difference and calls
    // changed. An inactive plug-in needs no restart, as its next activate compares anyway.
    if (active && latency != hostKnownLatency && host.request_restart != nullptr)
        host.request_restart (&host);
}

void ClapPlugin::onMainThread()
{
    // Cleared before the work: a request arriving from here on schedules another callback instead
    // of being lost.
    mainThreadRequested = false;
#if JUCE_LINUX
    if (eventLoop != nullptr)
        eventLoop->onMainThread();
#endif
    if (processor == nullptr)
        return;

    if (latencyChanged.exchange (false))
        reportLatencyChange();
    if (valuesChanged.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    if (stateChanged.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // May come from any thread; the host hears of it on its main thread.
    if (details.latencyChanged)
        latencyChanged = true;
    // A state load's own report is settled by loadState, which compares the values.
    if (details.parameterInfoChanged && ! parameters->changesSilencedOnThisThread())
        valuesChanged = true;
    if (details.nonParameterStateChanged)
        stateChanged = true;
    // Requested after the flags are raised, so the callback finds them.
    requestMainThread();
}

bool ClapPlugin::isAudioThread() const
{
    // The plug-in's own mark answers first and works with hosts that lack the thread-check
    // extension, which covers audio-thread calls outside process and flush.
    if (audioThread.load() == std::this_thread::get_id())
        return true;
    return hostThreadCheck != nullptr && hostThreadCheck->is_audio_thread != nullptr && hostThreadCheck->is_audio_thread (&host);
}

void ClapPlugin::requestMainThread()
{
    // While one callback is outstanding, further requests are absorbed; onMainThread rearms the
    // flag.
    if (! mainThreadRequested.exchange (true) && host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::requestParameterFlush()
{
    // Inside process or flush the change goes out with the same call.
    if (isAudioThread())
        return;
    // CLAP forbids request_flush on the audio thread, which the test above also respects. The
    // collected changes then go out through flushParameters or the next process.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapPlugin::requestHostResize (int width, int height)
{
    if (hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&host, (uint32_t) width, (uint32_t) height);
}

bool ClapPlugin::isGuiApiSupported (const char* api, bool isFloating)
{
    // Serves both the host's query and createGui, so what is announced and what is accepted cannot
    // differ. Floating windows are refused.
    return api != nullptr && ! isFloating && std::strcmp (api, nativeWindowApi) == 0;
}

bool ClapPlugin::createGui (const char* api, bool isFloating)
{
    if (! isGuiApiSupported (api, isFloating))
        return false;
    if (editorWindow != nullptr)
        return true;

    try
    {
        runtime->callOnMessageThread ([this]
                                      {
            // JUCE returns null for a processor without an editor; editorWindow then stays empty
            // and createGui returns false. The pointer is owned from this line until it moves into
            // the window.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            if (editor != nullptr)
                editorWindow = std::make_unique<ClapEditorWindow> (std::move (editor),
                                                                   [this] (int w, int h) { requestHostResize (w, h); }); });
    }
    catch (...)
    {
        return false;
    }
    return editorWindow != nullptr;
}

void ClapPlugin::destroyGui()
{
    // Frees the editor on the thread that created it; without one, the reset does nothing.
    runtime->callOnMessageThread ([this]
                                  { editorWindow.reset(); });
}

bool ClapPlugin::getGuiSize (uint32_t& width, uint32_t& height)
{
    if (editorWindow == nullptr)
        return false;
    // Capturing by reference works because the call waits for the lambda to finish.
    runtime->callOnMessageThread ([&]
                                  {
        width = (uint32_t) editorWindow->getWidth();
        height = (uint32_t) editorWindow->getHeight(); });
    return true;
}

bool ClapPlugin::canResizeGui()
{
    auto resizable = false;
    if (editorWindow != nullptr)
        runtime->callOnMessageThread ([&]
                                      { resizable = editorWindow->isResizable(); });
    return resizable;
}

bool ClapPlugin::getGuiResizeHints (clap_gui_resize_hints_t& hints)
{
    if (editorWindow == nullptr)
        return false;
    runtime->callOnMessageThread ([&]
                                  {
        const auto resizable = editorWindow->isResizable();
        hints.can_resize_horizontally = resizable;
        hints.can_resize_vertically = resizable;
        hints.preserve_aspect_ratio = editorWindow->getAspectRatio (hints.aspect_ratio_width, hints.aspect_ratio_height); });
    return true;
}

bool ClapPlugin::adjustGuiSize (uint32_t& width, uint32_t& height)
{
    if (editorWindow == nullptr)
        return false;
    runtime->callOnMessageThread ([&]
                                  { editorWindow->adjustSize (width, height); });
    return true;
}

bool ClapPlugin::setGuiSize (uint32_t width, uint32_t height)
{
    if (editorWindow == nullptr)
        return false;
    runtime->callOnMessageThread ([&]
                                  { editorWindow->setSizeFromHost (width, height); });
    return true;
}

bool ClapPlugin::setGuiParent (const clap_window_t& window)
{
    // The api name is compared before nativeParentOf reads the window, because the handle sits in
    // a union whose valid member depends on it. A null handle is refused.
    if (editorWindow == nullptr || window.api == nullptr || std::strcmp (window.api, nativeWindowApi) != 0
        || nativeParentOf (window) == nullptr)
        return false;
    runtime->callOnMessageThread ([&]
                                  { editorWindow->attachToParent (nativeParentOf (window)); });
    return true;
}

bool ClapPlugin::setGuiVisible (bool visible)
{
    if (editorWindow == nullptr)
        return false;
    runtime->callOnMessageThread ([&]
                                  { editorWindow->setVisible (visible); });
    return true;
}

#if JUCE_LINUX
void ClapPlugin::onTimer (clap_id timerId)
{
    // eventLoop is null when the module runs its own message thread; the call is then ignored.
    if (eventLoop != nullptr)
        eventLoop->onTimer (timerId);
}

void ClapPlugin::onFd (int fd)
{
    if (eventLoop != nullptr)
        eventLoop->onFd (fd);
}
#endif

// Offline the processor does in the block what would otherwise wait for the message thread.
bool ClapPlugin::setRenderMode (clap_plugin_render_mode mode)
{
    // Other values are refused without touching the current mode.
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;
    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

const void* ClapPlugin::getExtension (const char* id) const
{
    // Built once and shared by the instances; the tables are static members, so the pointers
    // handed out stay valid after this call.
    static const std::pair<const char*, const void*> extensions[] = {
        { CLAP_EXT_AUDIO_PORTS, &audioPortsExtension },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfigExtension },
        { CLAP_EXT_PARAMS, &paramsExtension },
        { CLAP_EXT_STATE, &stateExtension },
        { CLAP_EXT_LATENCY, &latencyExtension },
        { CLAP_EXT_TAIL, &tailExtension },
        { CLAP_EXT_RENDER, &renderExtension },
        { CLAP_EXT_GUI, &guiExtension },
#if JUCE_LINUX
        { CLAP_EXT_TIMER_SUPPORT, &timerExtension },
        { CLAP_EXT_POSIX_FD_SUPPORT, &posixFdExtension },
#endif
    };

    if (id == nullptr)
        return nullptr;
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}

// The initialisers fill the CLAP struct in the order of its fields, so an entry may not be moved
// or left out. The same holds for the tables below.
const clap_plugin_audio_ports_t ClapPlugin::audioPortsExtension {
    [] (const clap_plugin_t* p, bool)
    { return from (p).audioPortCount(); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return info != nullptr && from (p).getAudioPort (index, isInput, *info); },
};

const clap_plugin_audio_ports_config_t ClapPlugin::audioPortsConfigExtension {
    [] (const clap_plugin_t*)
    { return (uint32_t) std::size (portsConfigs); },
    [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
    { return config != nullptr && from (p).getAudioPortsConfig (index, *config); },
    [] (const clap_plugin_t* p, clap_id id)
    { return from (p).selectAudioPortsConfig (id); },
};

// The entries use parameters directly and so need a successful init. Value pointers are tested
// here, display inside valueToText and textToValue.
const clap_plugin_params_t ClapPlugin::paramsExtension {
    [] (const clap_plugin_t* p)
    { return from (p).parameters->count(); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    { return info != nullptr && from (p).parameters->getInfo (index, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    { return value != nullptr && from (p).parameters->getValue (id, *value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    { return from (p).parameters->valueToText (id, value, display, size); },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    { return value != nullptr && from (p).parameters->textToValue (id, display, *value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { from (p).flushParameters (in, out); },
};

const clap_plugin_state_t ClapPlugin::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    { return stream != nullptr && from (p).saveState (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    { return stream != nullptr && from (p).loadState (*stream); },
};

const clap_plugin_latency_t ClapPlugin::latencyExtension {
    [] (const clap_plugin_t* p)
    { return from (p).getLatency(); },
};

const clap_plugin_tail_t ClapPlugin::tailExtension {
    [] (const clap_plugin_t* p)
    { return from (p).getTail(); },
};

// The first entry denies a hard realtime requirement, so the host may render offline.
const clap_plugin_render_t ClapPlugin::renderExtension {
    [] (const clap_plugin_t*)
    { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode)
    { return from (p).setRenderMode (mode); },
};

// Scaling, transient parents and title suggestions are declined; the latter two concern floating
// windows, which are not offered.
const clap_plugin_gui_t ClapPlugin::guiExtension {
    [] (const clap_plugin_t*, const char* api, bool isFloating)
    { return isGuiApiSupported (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = nativeWindowApi;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    { return from (p).createGui (api, isFloating); },
    [] (const clap_plugin_t* p)
    { from (p).destroyGui(); },
    [] (const clap_plugin_t*, double)
    { return false; },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && from (p).getGuiSize (*width, *height); },
    [] (const clap_plugin_t* p)
    { return from (p).canResizeGui(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    { return hints != nullptr && from (p).getGuiResizeHints (*hints); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && from (p).adjustGuiSize (*width, *height); },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
    { return from (p).setGuiSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window)
    { return window != nullptr && from (p).setGuiParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*)
    { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    { return from (p).setGuiVisible (true); },
    [] (const clap_plugin_t* p)
    { return from (p).setGuiVisible (false); },
};

#if JUCE_LINUX
const clap_plugin_timer_support_t ClapPlugin::timerExtension {
    [] (const clap_plugin_t* p, clap_id timerId)
    { from (p).onTimer (timerId); },
};

const clap_plugin_posix_fd_support_t ClapPlugin::posixFdExtension {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t)
    { from (p).onFd (fd); },
};
#endif
} // namespace zu
