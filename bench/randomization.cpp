#include <benchmark/benchmark.h>

#include "BlockBench.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/ModulationDisplay.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "tests/support/MessagePump.h"

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

// The message-thread cost of the sliders' modulation display and of a global randomise, and what
// each does to the audio thread's worst block, at 48 kHz in 64-sample blocks.
namespace
{
using Clock = std::chrono::steady_clock;
constexpr double blockMicroseconds = 1.0e6 * zu::bench::blockSize / zu::bench::sampleRate;

double microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
};

void initialiseGui()
{
    static Gui instance;
}

// A prepared processor with its audio buffer; blocks of the shared test signal go through it.
struct Host
{
    Host()
    {
        initialiseGui();
        processor.setRateAndBufferSizeDetails (zu::bench::sampleRate, zu::bench::blockSize);
        processor.prepareToPlay (zu::bench::sampleRate, zu::bench::blockSize);
        processor.modulationManager.stopTimer(); // its timer runs where the benchmark says
        buffer.setSize (2, zu::bench::blockSize);
    }

    double timedBlock()
    {
        static const auto signal = zu::bench::makeSignal();
        buffer.copyFrom (0, 0, signal.left.data() + position, zu::bench::blockSize);
        buffer.copyFrom (1, 0, signal.right.data() + position, zu::bench::blockSize);
        position = (position + (size_t) zu::bench::blockSize) % (signal.left.size() - (size_t) zu::bench::blockSize);
        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        return microsecondsSince (start);
    }

    ZuEffectAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    size_t position = 0;
};

// 200 visible sliders on float parameters, registered with the modulation manager; the first 20
// carry an active LFO.
struct ModulatedSliders
{
    static constexpr int sliderCount = 200, activeCount = 20;

    explicit ModulatedSliders (Host& host)
    {
        auto& manager = host.processor.modulationManager;
        for (auto* parameter : host.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            if (ranged == nullptr || sliders.size() == sliderCount)
                continue;
            auto* slider = sliders.add (new zuRandomizableSlider());
            slider->parameterID = ranged->getParameterID();
            slider->setVisible (true);
            manager.registerSlider (slider);
        }
        for (int i = 0; i < activeCount && i < sliders.size(); ++i)
        {
            auto settings = manager.getSettings (sliders[i]->parameterID);
            settings.lfoEnabled = true;
            settings.lfoDepth = 0.5f;
            manager.setSettings (sliders[i]->parameterID, settings);
        }
        manager.timerCallback(); // marks the modulated sliders
    }

    juce::OwnedArray<zuRandomizableSlider> sliders;
    juce::SharedResourcePointer<zu::gui::ModulationDisplay> display;
};

// Message-thread time of one display tick, reported per second of 30 ticks, beside one tick of
// the modulation manager's own timer over the same sliders.
void displayTick (benchmark::State& state)
{
    Host host;
    ModulatedSliders sliders (host);
    const bool manager = state.range (0) == 1;
    for (auto _ : state)
    {
        if (manager)
            host.processor.modulationManager.timerCallback();
        else
            sliders.display->timerCallback();
        host.processor.modulationManager.getEngine().tick();
    }
    state.counters["us_per_second"] = benchmark::Counter (1.0 / 30.0e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel (manager ? "modulation manager's timer (baseline)" : "modulation display");
}

// Block times of one kind, in microseconds; the worst is the figure asked for, the 99th percentile
// and the mean show how much of it is the machine's scheduling rather than the work.
struct BlockStats
{
    std::vector<double> times;

    BlockStats() { times.reserve (20000); }
    void add (double us) { times.push_back (us); }
    double worst() const { return times.empty() ? 0.0 : *std::max_element (times.begin(), times.end()); }
    double mean() const { return times.empty() ? 0.0 : std::accumulate (times.begin(), times.end(), 0.0) / (double) times.size(); }
    double percentile (double p) const
    {
        if (times.empty())
            return 0.0;
        auto sorted = times;
        const auto index = (size_t) std::min ((double) sorted.size() - 1.0, p * (double) sorted.size());
        std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) index, sorted.end());
        return sorted[index];
    }

    // Each figure as a percentage of the 64-sample block at 48 kHz.
    void report (benchmark::State& state, const std::string& name) const
    {
        state.counters[name + "_worst_pct"] = 100.0 * worst() / blockMicroseconds;
        state.counters[name + "_p99_pct"] = 100.0 * percentile (0.99) / blockMicroseconds;
        state.counters[name + "_mean_pct"] = 100.0 * mean() / blockMicroseconds;
    }
};

// The audio thread's worst and mean block over blocks paced in real time, with the display
// ticking on the message thread 30 times a second (every 25 blocks) or not at all.
void audioBlocksBesideDisplay (benchmark::State& state)
{
    Host host;
    ModulatedSliders sliders (host);
    const bool displayRunning = state.range (0) == 1;
    constexpr int blocks = 3000, blocksPerTick = 25;
    const auto blockPeriod = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::micro> (blockMicroseconds));
    BlockStats stats;

    for (auto _ : state)
    {
        std::atomic<int> processed { 0 };
        std::atomic<bool> done { false };
        std::thread audio ([&]
                           {
                               juce::ScopedNoDenormals noDenormals;
                               const auto start = Clock::now();
                               for (int i = 0; i < blocks; ++i)
                               {
                                   std::this_thread::sleep_until (start + i * blockPeriod);
                                   stats.add (host.timedBlock());
                                   processed.store (i + 1, std::memory_order_release);
                               }
                               done = true; });
        int ticked = 0;
        while (! done.load())
        {
            if (displayRunning && processed.load (std::memory_order_acquire) >= (ticked + 1) * blocksPerTick)
            {
                sliders.display->timerCallback();
                ++ticked;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        audio.join();
    }
    stats.report (state, "block");
    state.SetLabel (displayRunning ? "display ticking" : "display idle (baseline)");
}

// A global randomise over 600 registered controls bound to the processor's parameters: the
// message-thread time of the action and the worst of the ten blocks after it, beside the worst of
// ten blocks before it and of ten blocks a second later (the load of the randomised settings).
struct GlobalPanels
{
    static constexpr int controlCount = 600;

    explicit GlobalPanels (Host& host)
        : registry (host.processor.randomizationManager)
    {
        auto& store = host.processor.parameters;
        const juce::StringArray skipped { "selectSlot", "snapshotSlot", "tuner", "looper", "testPlayer" };
        const juce::StringArray tags { "global" };
        while (count() < controlCount)
        {
            const auto before = count();
            for (auto* parameter : host.processor.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                if (ranged == nullptr || count() == controlCount)
                    continue;
                const auto id = ranged->getParameterID();
                if (std::any_of (skipped.begin(), skipped.end(), [&id] (const juce::String& s)
                                 { return id.startsWith (s); }))
                    continue;
                bind (store, *ranged, tags);
            }
            if (count() == before)
                break;
        }
    }

    void bind (juce::AudioProcessorValueTreeState&, juce::RangedAudioParameter& parameter, const juce::StringArray& tags)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            auto* box = boxes.add (new zuRandomizableComboBox());
            box->addItemList (choice->choices, 1);
            box->parameterID = parameter.getParameterID();
            box->groupTags = tags;
            box->setVisible (true);
            boxAttachments.add (new juce::ComboBoxParameterAttachment (parameter, *box));
            registry.addComboBox (box);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            auto* button = buttons.add (new zuRandomizableButton());
            button->parameterID = parameter.getParameterID();
            button->groupTags = tags;
            button->setVisible (true);
            buttonAttachments.add (new juce::ButtonParameterAttachment (parameter, *button));
            registry.addButton (button);
        }
        else
        {
            auto* slider = sliders.add (new zuRandomizableSlider());
            slider->parameterID = parameter.getParameterID();
            slider->groupTags = tags;
            slider->setVisible (true);
            sliderAttachments.add (new juce::SliderParameterAttachment (parameter, *slider));
            registry.addSlider (slider);
        }
    }

    int count() const { return sliders.size() + buttons.size() + boxes.size(); }

    zu::RandomizationManager& registry;
    juce::OwnedArray<zuRandomizableSlider> sliders;
    juce::OwnedArray<zuRandomizableButton> buttons;
    juce::OwnedArray<zuRandomizableComboBox> boxes;
    juce::OwnedArray<juce::SliderParameterAttachment> sliderAttachments;
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> boxAttachments;
};

void globalRandomise (benchmark::State& state)
{
    Host host;
    GlobalPanels panels (host);
    host.processor.randomizationManager.setRandomSeed (1);
    BlockStats after, before, settled;
    double actionMs = 0.0, dispatchMs = 0.0, worstActionMs = 0.0;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int i = 0; i < 10; ++i)
            before.add (host.timedBlock());
        const auto start = Clock::now();
        panels.registry.randomizeGroups ({ "global" }, 1.0f);
        const auto registryMs = microsecondsSince (start) / 1000.0;
        const auto dispatchStart = Clock::now();
        zu::test::pumpMessages(); // the sliders' attachments hear of their new values here
        dispatchMs += microsecondsSince (dispatchStart) / 1000.0;
        actionMs += registryMs;
        worstActionMs = std::max (worstActionMs, registryMs);
        for (int i = 0; i < 10; ++i)
            after.add (host.timedBlock());
        for (int i = 0; i < 750; ++i)
            host.timedBlock();
        for (int i = 0; i < 10; ++i)
            settled.add (host.timedBlock());
    }
    state.counters["controls"] = panels.count();
    const auto runs = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["registry_ms_mean"] = actionMs / runs;
    state.counters["registry_ms_worst"] = worstActionMs;
    state.counters["dispatch_ms_mean"] = dispatchMs / runs;
    before.report (state, "before");
    after.report (state, "after");
    settled.report (state, "settled");
}

// Baseline for the block figures: a plain copy of one stereo block.
void plainBlockCopy (benchmark::State& state)
{
    zu::bench::runBlocks (state, [] (float* left, float* right)
                          { std::copy_n (left, zu::bench::blockSize, right); });
}
} // namespace

BENCHMARK (plainBlockCopy);
BENCHMARK (displayTick)->Arg (0)->Arg (1);
BENCHMARK (audioBlocksBesideDisplay)->Arg (0)->Arg (1)->Iterations (3)->UseRealTime();
BENCHMARK (globalRandomise)->Iterations (20)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
