/*
 * Declares the object behind a clap_plugin_t: the host holds only the C struct stored inside it,
 * and each callback finds its way back to the C++ instance through plugin_data. Audio and events
 * enter through process and are handed to the JUCE processor in bounded slices, while parameters,
 * state, latency and the GUI are reached through static extension tables. Atomic flags carry
 * notices between threads, so work that belongs to the main thread can be left for it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include "ClapExtensions.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"

#include <atomic>
#include <memory>
#include <thread>

namespace zu
{
class ClapEditorWindow;
#if JUCE_LINUX
class ClapHostEventLoop;
#endif
class ClapJuceRuntime;

// One CLAP plug-in instance around one processor from createPluginFilter: lifecycle, audio and
// events, and the extensions a host needs to see the same plug-in as through VST3.
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    // The largest block handed to the processor; longer host blocks are processed in slices.
    static constexpr uint32_t maximumProcessorBlock = 8192;

    ClapPlugin (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    // Must be defined where ClapEditorWindow and, on Linux, ClapHostEventLoop are complete types,
    // because unique_ptr cannot delete a type that is only forward-declared.
    ~ClapPlugin() override;

    // The pointer refers to a member of this object, so it is valid only as long as the instance
    // lives.
    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

private:
    // Relies on plugin_data holding a ClapPlugin pointer; the cast is unchecked.
    static ClapPlugin& from (const clap_plugin_t* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

    bool init();
    void destroy();
    bool activate (double newSampleRate, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process (const clap_process_t& context);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // With the limit of 8192 frames, a host block of 20000 needs at least three slices, for
    // example 8192, 8192 and 3616.
    void processSlices (const clap_process_t& context);
    // CLAP delivers input events sorted by time, so a running index is enough to resume from one
    // slice to the next.
    uint32_t applyEventsUntil (const clap_input_events_t* events, uint32_t count, uint32_t next, uint32_t time);
    void applyEvent (const clap_event_header_t* event);
    void readInputs (const clap_process_t& context, uint32_t start, uint32_t frames);
    void writeOutputs (const clap_process_t& context, uint32_t start, uint32_t frames);
    void runProcessor (int start, int frames);
    // CLAP never runs a flush concurrently with process, and a flush brings events without any
    // audio.
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    // Takes no direction, so inputs and outputs both report one port.
    uint32_t audioPortCount() const { return 1; }
    bool getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    bool getAudioPortsConfig (uint32_t index, clap_audio_ports_config_t& config) const;
    bool selectAudioPortsConfig (clap_id id);

    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    uint32_t getLatency();
    uint32_t getTail() const;
    bool setRenderMode (clap_plugin_render_mode mode);
    void reportLatencyChange();

    static bool isGuiApiSupported (const char* api, bool isFloating);
    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    bool getGuiSize (uint32_t& width, uint32_t& height);
    bool canResizeGui();
    bool getGuiResizeHints (clap_gui_resize_hints_t& hints);
    bool adjustGuiSize (uint32_t& width, uint32_t& height);
    bool setGuiSize (uint32_t width, uint32_t height);
    bool setGuiParent (const clap_window_t& window);
    bool setGuiVisible (bool visible);

#if JUCE_LINUX
    void onTimer (clap_id timerId);
    void onFd (int fd);
#endif

    bool isAudioThread() const;
    void requestMainThread();
    void requestParameterFlush();
    void requestHostResize (int width, int height);

    // Deliberately empty: parameter changes are not picked up through this callback.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // JUCE may call this on whichever thread made the change, the audio thread included.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    template <typename Extension>
    const Extension* hostExtension (const char* id) const;

    // These tables are shared by all instances and hold no instance data; callbacks get theirs
    // from the clap_plugin_t argument.
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_render_t renderExtension;
    static const clap_plugin_gui_t guiExtension;
#if JUCE_LINUX
    static const clap_plugin_timer_support_t timerExtension;
    static const clap_plugin_posix_fd_support_t posixFdExtension;
#endif

    // Held by reference, so the host struct must outlive this object.
    const clap_host_t& host;
    clap_plugin_t plugin {};
    // The host extension pointers start as null, and CLAP lets a host omit any of them, so check
    // before use. CLAP also forbids asking the host for extensions before init.
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;

    // Members are destroyed in reverse order, so the editor window goes before the parameters and
    // processor, and this reference to the runtime is released after them all.
    std::shared_ptr<ClapJuceRuntime> runtime;
#if JUCE_LINUX
    std::unique_ptr<ClapHostEventLoop> eventLoop;
#endif
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditorWindow> editorWindow;
    ClapPlayHead playHead;

    juce::AudioBuffer<float> slices;
    juce::MidiBuffer midi;
    uint32_t sliceCapacity = 0;
    std::atomic<double> sampleRate { 44100.0 };
    bool active = false;
    uint32_t hostKnownLatency = 0;

    // A default-constructed id matches no running thread.
    std::atomic<std::thread::id> audioThread {};
    std::atomic<bool> mainThreadRequested { false };
    std::atomic<bool> latencyChanged { false };
    std::atomic<bool> valuesChanged { false };
    std::atomic<bool> stateChanged { false };

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
} // namespace zu
