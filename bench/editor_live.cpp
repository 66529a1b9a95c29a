#include <benchmark/benchmark.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "modulation/ModulatableControl.h"
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>
#include <time.h>

// The editor live on a desktop (run under Xvfb): the real message loop runs for a fixed wall time
// with every timer of the editor started, while a second thread pumps audio blocks at real-time
// pace the way a host's audio thread does.
//
// BM_MessageThreadLoad: the message thread's CPU time (CLOCK_THREAD_CPUTIME_ID) over the wall time,
// as a percentage of one core; JUCE's timer thread hands every callback to the message thread, so
// this holds all timer callbacks and the repaints they cause. Arg 0 is the baseline: the same loop
// and audio without an editor; arg 1 the editor with 20 modulations shown; arg 2 the same with
// the parameter-art view switched off.
//
// BM_AudioBlockTimes: each processBlock timed on the audio thread; p99 and worst block with the
// editor closed (arg 0) against open with 20 modulations shown on the visible tab (arg 1).
//
// BM_ProcessLoad: the whole process's CPU time (every thread: the message thread, the editor's
// workers, the audio thread) over the wall time, as a percentage of one core, with the editor
// built the way a standalone window shows it (only the visible tab). Arg 0 is the idle baseline,
// no audio and no editor; arg 1 the idle editor with its defaults (no audio, no modulations);
// arg 2 the audio baseline, 48 kHz / 512 without an editor; arg 3 the same audio with the editor
// and 20 modulations shown.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// VELMORIC2_BENCH_SECONDS lengthens each measured loop, for comparisons finer than a short run's noise.
const double loopSeconds = []
{
    const auto asked = juce::SystemStats::getEnvironmentVariable ("VELMORIC2_BENCH_SECONDS", {}).getDoubleValue();
    return asked > 0.0 ? std::min (asked, 600.0) : 4.0;
}();
constexpr int modulationCount = 20;

struct Live
{
    Live()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.uiScale = 1.0f;
    }

    juce::ScopedJuceInitialiser_GUI init;
    ZuEffectAudioProcessor processor;
    bool modulationsSet = false;
};

Live& live()
{
    static Live instance;
    return instance;
}

// JUCE ignores X errors only in a standalone application; without a window manager (Xvfb) some of
// its window queries fail, and Xlib's default handler would end the program. Ignore them here too.
int ignoreXError (void*, void*) { return 0; }

void ignoreXErrors()
{
    juce::ignoreUnused (juce::Desktop::getInstance().getDisplays());
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double threadCpuSeconds() { return cpuSeconds (CLOCK_THREAD_CPUTIME_ID); }
double processCpuSeconds() { return cpuSeconds (CLOCK_PROCESS_CPUTIME_ID); }

// Keeps the blocking message loop waking when nothing else is live (the baseline); it runs in
// both cases, so its cost cancels.
struct WakeTimer : juce::Timer
{
    WakeTimer() { startTimerHz (100); }
    ~WakeTimer() override { stopTimer(); }
    void timerCallback() override {}
};

// Processes blocks of a sine on its own thread, one every block period, and
// keeps each block's duration.
class AudioPump
{
public:
    explicit AudioPump (ZuEffectAudioProcessor& p)
        : processor (p)
    {
        buffer.setSize (2, blockSize);
        durations.reserve (100000);
        thread = std::thread ([this]
                              { run(); });
    }

    ~AudioPump() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::vector<double> durations; // microseconds

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        auto next = clock::now();
        int64_t position = 0;
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin ((float) (position + i) * 0.0577f));
            const auto start = clock::now();
            processor.processBlock (buffer, midi);
            const auto end = clock::now();
            if (durations.size() < durations.capacity())
                durations.push_back (std::chrono::duration<double, std::micro> (end - start).count());
            position += blockSize;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    ZuEffectAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Runs the real message loop for the given wall time; returns the message thread's CPU seconds.
double runMessageLoop (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    const auto cpu0 = threadCpuSeconds();
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
    return threadCpuSeconds() - cpu0;
}

// The first modulatable controls showing on the visible tab, so that the modulations are drawn.
std::vector<juce::String> shownModulatableIds (juce::Component& root, size_t count)
{
    std::vector<juce::String> ids;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (ids.size() >= count)
                return;
            if (auto* control = dynamic_cast<zu::modulation::ModulatableControl*> (child))
            {
                const auto id = control->getModulationParameterID();
                if (id.isNotEmpty() && child->isShowing() && std::find (ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back (id);
            }
            visit (*child);
        }
    };
    visit (root);
    return ids;
}

void setModulations (ZuEffectAudioProcessor& processor, const std::vector<juce::String>& ids)
{
    zu::modulation::ModulationSettings settings;
    settings.lfoEnabled = true;
    settings.lfoDepth = 0.5f;
    settings.rate = 0.5f;
    for (const auto& id : ids)
        processor.modulationManager.setSettings (id, settings);
}

struct OpenEditor
{
    explicit OpenEditor (ZuEffectAudioProcessor& processor, bool buildEveryTab = true)
        : editor (processor)
    {
        ignoreXErrors();
        editor.addToDesktop (0);
        editor.setVisible (true);
        // The posted tab builds and the first paints.
        runMessageLoop (0.5);
        if (buildEveryTab)
        {
            editor.buildPreTab();
            editor.buildToneTab();
            editor.buildPostTab();
        }
        runMessageLoop (0.5);
    }

    ~OpenEditor() { editor.removeFromDesktop(); }

    ZuEffectAudioProcessorEditor editor;
};

std::unique_ptr<OpenEditor> openWithModulations (bool buildEveryTab = true)
{
    auto& l = live();
    auto open = std::make_unique<OpenEditor> (l.processor, buildEveryTab);
    if (! l.modulationsSet)
    {
        auto* tab = open->editor.tabViewport.getViewedComponent();
        const auto ids = shownModulatableIds (tab != nullptr ? *tab : open->editor, modulationCount);
        setModulations (l.processor, ids);
        l.modulationsSet = ids.size() == (size_t) modulationCount;
        runMessageLoop (0.3);
    }
    return open;
}

void BM_MessageThreadLoad (benchmark::State& state)
{
    auto& l = live();
    WakeTimer wake;
    std::unique_ptr<OpenEditor> open;
    if (state.range (0) != 0)
        open = openWithModulations();
    // Arg 2 switches the parameter-art view off (the user's setting), to show what the rest costs.
    const auto artOn = state.range (0) == 1;
    if (open != nullptr)
        open->editor.setParameterArtEnabled (artOn);
    AudioPump pump (l.processor);
    runMessageLoop (0.3);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        cpu += runMessageLoop (loopSeconds);
        wall += (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
    }
    pump.stop();
    if (open != nullptr)
        open->editor.setParameterArtEnabled (true);
    state.counters["percentOfCore"] = 100.0 * cpu / wall;
    state.counters["parameterArt"] = open != nullptr && artOn ? 1 : 0;
    state.counters["modulations"] = open != nullptr && l.modulationsSet ? modulationCount : 0;
}

void BM_AudioBlockTimes (benchmark::State& state)
{
    auto& l = live();
    WakeTimer wake;
    std::unique_ptr<OpenEditor> open;
    if (state.range (0) != 0)
        open = openWithModulations();
    else if (! l.modulationsSet)
        openWithModulations(); // the same 20 modulations run in both cases; only the editor differs

    std::vector<double> durations;
    for (auto _ : state)
    {
        AudioPump pump (l.processor);
        runMessageLoop (loopSeconds);
        pump.stop();
        durations = pump.durations;
    }
    if (durations.size() < 10)
        return;
    // The first blocks pay for warming caches; steady state is what is compared.
    durations.erase (durations.begin(), durations.begin() + 10);
    std::sort (durations.begin(), durations.end());
    const auto p99 = durations[(size_t) ((double) (durations.size() - 1) * 0.99)];
    state.counters["blocks"] = (double) durations.size();
    state.counters["medianUs"] = durations[durations.size() / 2];
    state.counters["p99Us"] = p99;
    state.counters["worstUs"] = durations.back();
    state.counters["modulations"] = l.modulationsSet ? modulationCount : 0;
}

void BM_ProcessLoad (benchmark::State& state)
{
    auto& l = live();
    WakeTimer wake;
    const auto withEditor = state.range (0) % 2 != 0;
    const auto withAudio = state.range (0) >= 2;
    std::unique_ptr<OpenEditor> open;
    if (withAudio && withEditor)
    {
        open = openWithModulations (false);
    }
    else
    {
        // The defaults: no modulation anywhere.
        l.processor.modulationManager.clearAll();
        l.modulationsSet = false;
        if (withEditor)
            open = std::make_unique<OpenEditor> (l.processor, false);
    }
    std::unique_ptr<AudioPump> pump;
    if (withAudio)
        pump = std::make_unique<AudioPump> (l.processor);
    runMessageLoop (0.3);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        const auto cpu0 = processCpuSeconds();
        runMessageLoop (loopSeconds);
        cpu += processCpuSeconds() - cpu0;
        wall += (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
    }
    pump.reset();
    state.counters["percentOfCore"] = 100.0 * cpu / wall;
    state.counters["editor"] = withEditor ? 1 : 0;
    state.counters["audio"] = withAudio ? 1 : 0;
    state.counters["modulations"] = withEditor && withAudio && l.modulationsSet ? modulationCount : 0;
}
} // namespace

BENCHMARK (BM_ProcessLoad)->DenseRange (0, 3)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MessageThreadLoad)->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AudioBlockTimes)->Arg (0)->Arg (1)->Arg (0)->Arg (1)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
