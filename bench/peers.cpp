// Our effects against the LV2 plug-ins a Linux guitarist would pick instead, hosted through lilv in
// the same process and loop: thread CPU time per block at 48 kHz on the plucked-string signal,
// rounds alternating ours, the empty processor and the peer. "ratio" is ours net of the empty
// processor over the peer's. Mono peers run one instance per channel. The chain row runs every
// matched effect of ours against every peer in series; the chain-steps rows print where its time
// goes, our effects one by one and each peer.
//
// The deadline rows count blocks whose CPU time exceeds their duration with every effect on, for
// the spectral pitch engine and the octaver in alternating one-second rounds, per minute.
//
// VELMORIC2_PEERS_SECONDS sets the seconds of audio per side and row (3 by default),
// VELMORIC2_DEADLINE_SECONDS those of each deadline row's engine (20 by default).
#include "bench/ProcessorBench.h"
#include "core/ParameterIds.h"

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace
{
using namespace zu::bench;

// Rate of the comparison and chain-steps rows; the deadline rows take theirs from the benchmark
// argument instead.
constexpr double peerRate = 48000.0;
// Size of each peer's buffers and the longest block announced to it. Peer::process copies without
// checking, so a comparison row must not ask for a block above this.
constexpr int maximumBlock = 512;

// An unset variable, text that isn't a number, zero and negative values all end in the fallback,
// since atof gives 0 for text it can't read. "2.5" gives 2.5.
double secondsFrom (const char* variable, double fallback)
{
    if (const char* text = std::getenv (variable))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return fallback;
}

// The URID map, options and worker the peers ask for; one for the process.
class Lv2World
{
public:
    Lv2World()
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        // The feature structs carry this object's address, so it must stay where it was built;
        // lv2() keeps it in a static for that reason. Lambdas without captures convert to the C
        // function pointers LV2 expects, and the handle brings the object back.
        mapFeature.handle = this;
        mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        { return static_cast<Lv2World*> (handle)->map (uri); };
        unmapFeature.handle = this;
        unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
        { return static_cast<Lv2World*> (handle)->unmap (urid); };
    }

    ~Lv2World() { lilv_world_free (world); }

    // Numbers URIs from 1 in order of first request, because LV2 reserves 0 for "no URID". The new
    // number is computed before the insertion, so the first URI gets 0 + 1 = 1; a URI already
    // present keeps its number and the computed one is dropped.
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = urids.emplace (uri, (LV2_URID) (urids.size() + 1));
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    // URID n sits at index n - 1 of uris, which map() fills in step with the numbers it hands out.
    // Zero and numbers not handed out yet give null.
    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

    LilvWorld* world = nullptr;
    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> uris;
};

// Built on first use, so the scan of installed plug-ins happens once and just when a row needs a
// peer. Peers are locals of the benchmark functions and so are gone before this is destroyed at
// exit.
Lv2World& lv2()
{
    static Lv2World instance;
    return instance;
}

// One peer: one stereo instance, or two mono ones. Works on its own buffers, as a host would.
class Peer
{
public:
    // Reports failure through isValid() rather than by throwing: an absent plug-in or a failed
    // instance leaves valid false. Instances already made by then stay in the list, and the
    // destructor releases them.
    Peer (const std::string& uri, const std::vector<std::pair<std::string, float>>& settings)
    {
        auto& host = lv2();
        LilvNode* node = lilv_new_uri (host.world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), node);
        lilv_node_free (node);
        if (plugin == nullptr)
            return;

        // Must follow the null check, since countPorts queries the plugin. The count decides
        // between one stereo instance and two mono ones.
        audioInputs = countPorts (LV2_CORE__AudioPort, LV2_CORE__InputPort);
        // The buffers get their final size before any port is connected, because a plug-in keeps
        // the bare addresses; resizing them later would leave it writing to freed memory.
        for (int c = 0; c < 2; ++c)
        {
            inputs[(size_t) c].assign (maximumBlock, 0.0f);
            outputs[(size_t) c].assign (maximumBlock, 0.0f);
        }
        // Two or more audio inputs make one instance serve both channels, so a stereo plug-in with
        // a sidechain still gets one. With a single input, a second instance handles the right
        // channel.
        const int instanceCount = audioInputs >= 2 ? 1 : 2;
        for (int i = 0; i < instanceCount; ++i)
            if (! instantiate (i, settings))
                return;
        valid = true;
    }

    // Runs before the members are destroyed, so the buffers, controls and features that the ports
    // and plug-ins point to still exist during deactivation and release.
    ~Peer()
    {
        for (auto& instance : instances)
        {
            lilv_instance_deactivate (instance->instance);
            lilv_instance_free (instance->instance);
        }
    }

    bool isValid() const noexcept { return valid; }

    // Works in place for the caller: copies both channels in, runs the instances one after
    // another, and copies the results back. Both copies fall inside the caller's timed span, so
    // they count as part of the peer's cost. Needs a valid peer and at most maximumBlock samples.
    void process (float* left, float* right, int samples) noexcept
    {
        std::copy_n (left, samples, inputs[0].begin());
        std::copy_n (right, samples, inputs[1].begin());
        for (auto& instance : instances)
        {
            // Goes before each run, because the previous run may have overwritten the output
            // sequences' headers with what it produced, and an output must again announce its full
            // room.
            for (auto& sequence : instance->sequences)
                resetSequence (sequence);
            lilv_instance_run (instance->instance, (uint32_t) samples);
            instance->deliverResponses();
        }
        std::copy_n (outputs[0].begin(), samples, left);
        std::copy_n (outputs[1].begin(), samples, right);
    }

private:
    struct Sequence
    {
        // Atoms must start on 8-byte boundaries, which 64-bit elements guarantee; 1024 of them
        // make 8192 bytes.
        std::vector<uint64_t> storage = std::vector<uint64_t> (1024);
        bool input = true;
    };

    // Runs scheduled work at once, and hands the answers back after the run.
    struct Instance
    {
        LilvInstance* instance = nullptr;
        std::vector<float> controls;
        std::vector<Sequence> sequences;
        // Stays null for a plug-in without the worker extension; scheduling then reports an error
        // and there is nothing to deliver.
        const LV2_Worker_Interface* worker = nullptr;
        std::vector<std::vector<uint8_t>> responses;

        // Keeps the order LV2 prescribes: all responses first, then end_run, which is optional for
        // the plug-in but is called even after a block without responses. Clearing the list before
        // the next run prevents an answer from arriving twice.
        void deliverResponses() noexcept
        {
            if (worker == nullptr)
                return;
            for (auto& response : responses)
                worker->work_response (lilv_instance_get_handle (instance), (uint32_t) response.size(), response.data());
            responses.clear();
            if (worker->end_run != nullptr)
                worker->end_run (lilv_instance_get_handle (instance));
        }
    };

    // Counts the ports that belong to both classes; the closing nullptr ends lilv's variable list
    // of classes.
    int countPorts (const char* type, const char* direction) const
    {
        auto& host = lv2();
        LilvNode* typeNode = lilv_new_uri (host.world, type);
        LilvNode* directionNode = lilv_new_uri (host.world, direction);
        const int count = (int) lilv_plugin_get_num_ports_of_class (plugin, typeNode, directionNode, nullptr);
        lilv_node_free (typeNode);
        lilv_node_free (directionNode);
        return count;
    }

    static void resetSequence (Sequence& sequence) noexcept
    {
        auto* atom = reinterpret_cast<LV2_Atom_Sequence*> (sequence.storage.data());
        auto& host = lv2();
        // An input is presented as a valid sequence without events, so its size covers just the
        // body header. An output is presented as a chunk whose size tells the plug-in how much it
        // may write: 8192 bytes less the 8-byte atom header, 8184.
        if (sequence.input)
        {
            atom->atom.size = sizeof (LV2_Atom_Sequence_Body);
            atom->atom.type = host.map (LV2_ATOM__Sequence);
            atom->body = {};
        }
        else
        {
            atom->atom.size = (uint32_t) (sequence.storage.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            atom->atom.type = host.map (LV2_ATOM__Chunk);
        }
    }

    // Builds one instance and connects its ports. The index, 0 or 1, shifts the channel its audio
    // ports use. On success the instance is activated and joins the list; on failure the list
    // stays as it was and the caller stops.
    bool instantiate (int index, const std::vector<std::pair<std::string, float>>& settings)
    {
        auto& host = lv2();
        auto instance = std::make_unique<Instance>();
        // The instance lives on the heap, so this address stays valid when the unique_ptr moves
        // into the list at the end. The control ports point into it.
        auto* raw = instance.get();

        const LV2_URID intType = host.map (LV2_ATOM__Int), floatType = host.map (LV2_ATOM__Float);
        // Static because the options hold pointers to these values, which have to outlast this
        // call.
        static const int32_t minimumLength = 1, maximumLength = maximumBlock;
        static const float rate = (float) peerRate;
        // Announces blocks of 1 to 512 samples, nominally 512, even when the row runs 64. The
        // entry of zeros ends the array.
        options = { { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minimumLength },
                    { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maximumLength },
                    { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maximumLength },
                    { LV2_OPTIONS_INSTANCE, 0, host.map ("http://lv2plug.in/ns/lv2core#sampleRate"), sizeof (float), floatType, &rate },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        schedule.handle = raw;
        // The work runs inside the plug-in's own call, on the same thread, so what run() schedules
        // is charged to that block's CPU time. A real host would move it to another thread.
        schedule.schedule_work = [] (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
        {
            auto* target = static_cast<Instance*> (handle);
            // The interface is fetched only after instantiation, so work scheduled while the
            // plug-in is still being built is refused here.
            if (target->worker == nullptr)
                return LV2_WORKER_ERR_UNKNOWN;
            const auto respond = [] (LV2_Worker_Respond_Handle respondHandle, uint32_t answerSize, const void* answer)
            {
                // The answer belongs to the plug-in and need not outlast this call, so its bytes
                // are copied and kept until deliverResponses.
                const auto* bytes = static_cast<const uint8_t*> (answer);
                static_cast<Instance*> (respondHandle)->responses.emplace_back (bytes, bytes + answerSize);
                return LV2_WORKER_SUCCESS;
            };
            return target->worker->work (lilv_instance_get_handle (target->instance), respond, target, size, data);
        };

        // Bounded block length carries no data: its presence alone promises that blocks stay
        // within the lengths given in the options.
        features = { { LV2_URID__map, &host.mapFeature }, { LV2_URID__unmap, &host.unmapFeature }, { LV2_OPTIONS__options, options.data() }, { LV2_WORKER__schedule, &schedule }, { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        std::vector<const LV2_Feature*> featureList;
        for (auto& feature : features)
            featureList.push_back (&feature);
        // LV2 reads the feature list up to a null pointer rather than by a count.
        featureList.push_back (nullptr);

        raw->instance = lilv_plugin_instantiate (plugin, peerRate, featureList.data());
        if (raw->instance == nullptr)
        {
            std::fprintf (stderr, "%s: no instance\n", lilv_node_as_uri (lilv_plugin_get_uri (plugin)));
            return false;
        }
        raw->worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (raw->instance, LV2_WORKER__interface));

        const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minimum (portCount), maximum (portCount), defaults (portCount);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
        // One slot per port, used by control ports alone, so the port index doubles as the slot
        // index. The vector must have its full size before the loop, since each connected port
        // keeps the address of its slot.
        raw->controls.assign (portCount, 0.0f);
        raw->sequences.reserve (portCount);

        LilvNode* audio = lilv_new_uri (host.world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri (host.world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri (host.world, LV2_CORE__InputPort);
        LilvNode* atom = lilv_new_uri (host.world, LV2_ATOM__AtomPort);
        // Count the audio ports met so far in each direction; a port's place among its own kind,
        // not its overall index, picks the channel.
        int audioIn = 0, audioOut = 0;
        for (uint32_t p = 0; p < portCount; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool isInput = lilv_port_is_a (plugin, port, input);
            if (lilv_port_is_a (plugin, port, audio))
            {
                // Mono peers: instance 0 takes the left channel, instance 1 the right.
                auto& side = isInput ? inputs : outputs;
                // A stereo instance has index 0, so its first two inputs get channels 0 and 1. In
                // the second mono instance the first input gets 0 + 1 = 1, the right channel. From
                // channel 2 on, such as a sidechain input, a port reads silence or writes to
                // scratch.
                const int channel = (isInput ? audioIn++ : audioOut++) + index;
                lilv_instance_connect_port (raw->instance, p, channel < 2 ? side[(size_t) channel].data() : (isInput ? silence.data() : scratch.data()));
            }
            else if (lilv_port_is_a (plugin, port, control))
            {
                // lilv gives NaN for a port that declares no default, and that becomes 0. A
                // setting whose name equals the port's symbol then replaces the default; a name
                // that matches no symbol has no effect and raises no message.
                float value = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                const char* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                for (const auto& [name, setting] : settings)
                    if (name == symbol)
                        value = setting;
                raw->controls[p] = value;
                lilv_instance_connect_port (raw->instance, p, &raw->controls[p]);
            }
            else if (lilv_port_is_a (plugin, port, atom))
            {
                auto& sequence = raw->sequences.emplace_back();
                sequence.input = isInput;
                resetSequence (sequence);
                lilv_instance_connect_port (raw->instance, p, sequence.storage.data());
            }
            else
            {
                // Ports of other kinds get a buffer too, because LV2 lets a plug-in assume its
                // ports are connected unless they are marked optional.
                lilv_instance_connect_port (raw->instance, p, isInput ? silence.data() : scratch.data());
            }
        }
        lilv_node_free (audio);
        lilv_node_free (control);
        lilv_node_free (input);
        lilv_node_free (atom);

        // Activation follows the connections, and the instance joins the list only afterwards, so
        // the destructor deactivates nothing that wasn't activated.
        lilv_instance_activate (raw->instance);
        instances.push_back (std::move (instance));
        return true;
    }

    const LilvPlugin* plugin = nullptr;
    int audioInputs = 0;
    bool valid = false;
    // One buffer per channel for the whole peer; two mono instances share the set, each working on
    // its own side.
    std::array<std::vector<float>, 2> inputs, outputs;
    // Shared by all spare ports: silence must stay zero, while whatever lands in scratch is
    // ignored.
    std::vector<float> silence = std::vector<float> (maximumBlock, 0.0f), scratch = std::vector<float> (maximumBlock, 0.0f);
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<LV2_Options_Option> options;
    LV2_Worker_Schedule schedule {};
    std::vector<LV2_Feature> features;
};

using Settings = std::function<void (ZuEffectAudioProcessor&)>;

// One comparison. The switches are parameter IDs that get set to 1, an empty ourSettings leaves
// the other parameters as they are, and peerSettings are keyed by port symbol.
struct Match
{
    const char* name;
    std::vector<const char*> ourSwitches;
    Settings ourSettings;
    const char* peerUri;
    std::vector<std::pair<std::string, float>> peerSettings;
};

// Searches the processor's parameters one by one, which is fine for setup but not for a timed
// loop. A misspelt ID ends the program instead of letting a row measure the wrong settings.
juce::RangedAudioParameter& parameter (ZuEffectAudioProcessor& processor, const juce::String& id)
{
    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate); ranged != nullptr && ranged->paramID == id)
            return *ranged;
    std::fprintf (stderr, "no parameter %s\n", id.toRawUTF8());
    std::abort();
}

// getValueForText already returns the normalised 0 to 1 value, so it needs no conversion; setPlain
// takes a value in the parameter's own range and has to convert it.
void setText (ZuEffectAudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto& p = parameter (processor, id);
    setParameter (p, p.getValueForText (text));
}

void setPlain (ZuEffectAudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    setParameter (p, p.convertTo0to1 (value));
}

const std::vector<Match>& matches()
{
    // The benchmark registration reads this table before main starts, so it is built on first call
    // and holds only plain strings and functions, nothing that needs JUCE running. Rows are
    // addressed by position, and in the chain rows the peers run in this order.
    static const std::vector<Match> table {
        { "delay", { "delayEnabled" }, nullptr, "urn:zamaudio:ZamDelay", {} },
        { "flanger", { "flangerEnabled" }, nullptr, "http://guitarix.sourceforge.net/plugins/gx_flanger#_flanger", {} },
        { "phaser", { "phaserEnabled" }, nullptr, "http://guitarix.sourceforge.net/plugins/gx_phaser#_phaser", {} },
        { "spectralPlus7", { "psEnabled" }, [] (ZuEffectAudioProcessor& p)
          {
              setText (p, "psAlgorithm", "Signalsmith");
              setPlain (p, "psSemitones", 7.0f);
          },
          "http://guitarix.sourceforge.net/plugins/gx_detune_#_detune_",
          { { "DETUNE", 7.0f } } },
        { "compressor", { "compEnabled" }, nullptr, "http://gareus.org/oss/lv2/darc#stereo", {} },
        { "gateDenoiser", { "denoiseEnabled" }, nullptr, "http://lsp-plug.in/plugins/lv2/gate_stereo", {} },
        { "amp", { "ampEnabled" }, nullptr, "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST", {} },
        { "cabinet", { "cabEnabled" }, nullptr, "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET", {} },
        { "parametricEq", { "eq1Enabled" }, [] (ZuEffectAudioProcessor& p)
          { setText (p, "eq1Mode", "Parametric EQ"); },
          "urn:zamaudio:ZamEQ2",
          {} },
        { "graphicEq", { "eq2Enabled" }, [] (ZuEffectAudioProcessor& p)
          { setText (p, "eq2Mode", "Graphic EQ"); },
          "urn:zamaudio:ZamGEQ31",
          {} },
        { "reverb", { "reverbEnabled" }, nullptr, "https://github.com/michaelwillis/dragonfly-reverb", {} },
        { "limiter", { "limiterEnabled" }, nullptr, "http://lsp-plug.in/plugins/lv2/limiter_stereo", {} },
        { "wah", { "wahEnabled" }, nullptr, "http://guitarix.sourceforge.net/plugins/gxautowah#wah", {} },
        { "tremolo", { "tremoloEnabled" }, nullptr, "http://guitarix.sourceforge.net/plugins/gx_tremolo#_tremolo", {} },
    };
    return table;
}

// Every effect off, then the given ones on with their settings.
std::unique_ptr<ZuEffectAudioProcessor> makeOurs (const std::vector<const Match*>& enabled, int block)
{
    auto processor = std::make_unique<ZuEffectAudioProcessor>();
    // Starting from everything off means an empty list yields the processor whose bare cost
    // compare() subtracts.
    configure (*processor, Configuration::allOff);
    for (const auto* match : enabled)
    {
        for (const auto* id : match->ourSwitches)
            setParameter (parameter (*processor, id), 1.0f);
        if (match->ourSettings)
            match->ourSettings (*processor);
    }
    // In JUCE prepareToPlay doesn't store the rate and block size itself; getSampleRate() and
    // getBlockSize() report what these setters stored, so they come first.
    processor->setPlayConfigDetails (2, 2, peerRate, block);
    processor->setRateAndBufferSizeDetails (peerRate, block);
    processor->prepareToPlay (peerRate, block);
    return processor;
}

// One side of a comparison: a process and its signal, timed block by block.
struct Side
{
    std::function<void (juce::AudioBuffer<float>&)> process;
    // Each side has a signal of its own, so one side's rounds don't move another's input forward.
    PluckedStrings signal { peerRate };
    double seconds = 0.0;
    size_t blocks = 0;

    // Only process() lies between the two clock readings; generating the signal doesn't count.
    // Untimed runs still advance the signal and the effects' state, which is what makes them a
    // warm-up.
    void run (juce::AudioBuffer<float>& buffer, size_t count, bool timed)
    {
        juce::ScopedNoDenormals noDenormals;
        for (size_t i = 0; i < count; ++i)
        {
            signal.fill (buffer);
            const double start = threadSeconds();
            process (buffer);
            if (timed)
                seconds += threadSeconds() - start;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        if (timed)
            blocks += count;
    }

    // The lower limit of one block avoids dividing by zero before anything was timed; the result
    // is then 0.
    double perBlock() const { return seconds / (double) std::max<size_t> (1, blocks); }
};

// Holds the processor by reference, so it must outlive the returned function. The MIDI buffer
// belongs to the function and is reused from block to block.
std::function<void (juce::AudioBuffer<float>&)> processorSide (ZuEffectAudioProcessor& processor)
{
    return [&processor, midi = juce::MidiBuffer()] (juce::AudioBuffer<float>& buffer) mutable
    { processor.processBlock (buffer, midi); };
}

// Also refers to the caller's vector instead of owning it. The peers run in series, each taking
// the previous one's output from the same buffer.
std::function<void (juce::AudioBuffer<float>&)> peersSide (std::vector<std::unique_ptr<Peer>>& peers)
{
    return [&peers] (juce::AudioBuffer<float>& buffer)
    {
        for (auto& peer : peers)
            peer->process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    };
}

// Ours, the empty processor and the peers in alternating rounds, after one second of warm-up each.
void compare (benchmark::State& state, const std::vector<const Match*>& selected)
{
    // The block size is the second benchmark argument; the first is the effect's index, or a
    // filler in the chain rows.
    const int block = (int) state.range (1);
    auto ours = makeOurs (selected, block);
    auto empty = makeOurs ({}, block);
    std::vector<std::unique_ptr<Peer>> peers;
    for (const auto* match : selected)
    {
        peers.push_back (std::make_unique<Peer> (match->peerUri, match->peerSettings));
        if (! peers.back()->isValid())
        {
            // One absent plug-in skips the whole row, so a chain is measured against all of its
            // peers or not at all.
            state.SkipWithError ((std::string ("peer not found: ") + match->peerUri).c_str());
            return;
        }
    }

    // Index 0 is ours, 1 the empty processor and 2 the peers; the results below rely on these
    // positions. Declared after the processors and peers, the sides are destroyed before what they
    // refer to.
    std::array<Side, 3> sides { Side { processorSide (*ours) }, Side { processorSide (*empty) }, Side { peersSide (peers) } };
    juce::AudioBuffer<float> buffer (2, block);
    const auto secondBlocks = (size_t) (peerRate / block);
    for (auto& side : sides)
        side.run (buffer, secondBlocks, false);

    constexpr int rounds = 12;
    // With 3 seconds and 64-sample blocks this is 3 * 48000 / 64 / 12 = 187.5, cut to 187 blocks
    // per round, or 2244 per side. The minimum of 1 keeps very short settings from timing nothing.
    const auto roundBlocks = std::max<size_t> (1, (size_t) (secondsFrom ("VELMORIC2_PEERS_SECONDS", 3.0) * peerRate / block / rounds));
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
            for (int k = 0; k < 3; ++k)
                sides[(size_t) (round % 2 == 0 ? k : 2 - k)].run (buffer, roundBlocks, true);

    // Subtracting the empty processor leaves what the effects add, and the cost of reading the
    // clock cancels out as well. A ratio below 1 means ours took less time than the peers.
    const double net = sides[0].perBlock() - sides[1].perBlock();
    state.counters["ratio"] = net / sides[2].perBlock();
    state.counters["ours_us"] = 1.0e6 * net;
    state.counters["empty_us"] = 1.0e6 * sides[1].perBlock();
    state.counters["peer_us"] = 1.0e6 * sides[2].perBlock();
}

void EffectAgainstPeer (benchmark::State& state)
{
    const auto& match = matches()[(size_t) state.range (0)];
    state.SetLabel (match.name);
    compare (state, { &match });
}

void ChainAgainstPeers (benchmark::State& state)
{
    std::vector<const Match*> all;
    for (const auto& match : matches())
        all.push_back (&match);
    state.SetLabel ("chain of " + std::to_string (all.size()));
    compare (state, all);
}

// Where the chain row's time goes: our chain's effects one by one (after the block's modulation
// advance) and each peer, in thread CPU time per block, printed as a table after the row. Effects
// switched off are left out of the table.
void ChainSteps (benchmark::State& state)
{
    const int block = (int) state.range (1);
    std::vector<const Match*> all;
    for (const auto& match : matches())
        all.push_back (&match);
    auto ours = makeOurs (all, block);
    std::vector<std::unique_ptr<Peer>> peers;
    for (const auto* match : all)
        peers.push_back (std::make_unique<Peer> (match->peerUri, match->peerSettings));

    auto& chain = ours->effectChain;
    auto& engine = ours->modulationManager.getEngine();
    // One entry per lap of the block loop: modulation first, then the effects in forEachEffect
    // order, then an unnamed one for the empty lap. ourSeconds is indexed the same way, so adding
    // a lap means adding a name.
    std::vector<std::string> names { "modulation" };
    chain.forEachEffect ([&] (auto& effect)
                         {
        // An effect without a parameter prefix is labelled with the first of its parameter IDs.
        const auto& binding = effect.getParameterBinding();
        names.push_back ((binding.getPrefix().isNotEmpty() ? binding.getPrefix() : binding.getIDs().front()).toStdString()); });
    names.push_back ("");
    std::vector<double> ourSeconds (names.size()), peerSeconds (peers.size());
    const auto* eq1Mode = ours->parameters.getRawParameterValue (juce::String (zu::ids::prefix::eqSlot1) + zu::ids::eqSlot::mode);
    const auto* eq2Mode = ours->parameters.getRawParameterValue (juce::String (zu::ids::prefix::eqSlot2) + zu::ids::eqSlot::mode);
    // True for the EQ of a slot that its mode leaves unused: mode 0 makes the parametric one idle,
    // any other value the graphic one. Addresses are compared as untyped pointers because the
    // generic callback receives a different type for each effect.
    const auto idleEq = [&] (const void* effect)
    {
        return effect == ((int) eq1Mode->load() != 0 ? (const void*) &chain.graphicEq1 : (const void*) &chain.parametricEq1)
               || effect == ((int) eq2Mode->load() != 0 ? (const void*) &chain.graphicEq2 : (const void*) &chain.parametricEq2);
    };

    juce::AudioBuffer<float> buffer (2, block);
    PluckedStrings ourSignal { peerRate }, peerSignal { peerRate };
    const auto warmUp = (size_t) (peerRate / block);
    // Warm-up and timed blocks share one loop: at 64 samples and 3 seconds, 750 blocks run untimed
    // before 2250 timed ones.
    const auto blocks = warmUp + (size_t) (secondsFrom ("VELMORIC2_PEERS_SECONDS", 3.0) * peerRate / block);
    for (auto _ : state)
        for (size_t i = 0; i < blocks; ++i)
        {
            juce::ScopedNoDenormals noDenormals;
            const bool timed = i >= warmUp;
            ourSignal.fill (buffer);
            double start = threadSeconds();
            engine.advance (block);
            size_t step = 0;
            // Charges the time since the previous lap to the current step and restarts from the
            // same reading, so no time between laps is lost. The step advances during warm-up and
            // for idle effects too, which keeps it aligned with the names.
            const auto lap = [&]
            {
                const double now = threadSeconds();
                if (timed)
                    ourSeconds[step] += now - start;
                ++step;
                start = now;
            };
            lap();
            chain.forEachEffect ([&] (auto& effect)
                                 {
                // Only the EQ of each slot's mode runs in the chain.
                if (! idleEq (&effect))
                    effect.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
                lap(); });
            // What a lap costs with nothing in it: the clock itself, taken off every step.
            lap();

            peerSignal.fill (buffer);
            for (size_t p = 0; p < peers.size(); ++p)
            {
                // A peer's span holds one clock reading's cost, just as a lap does, so the same
                // correction is taken off both.
                start = threadSeconds();
                peers[p]->process (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
                if (timed)
                    peerSeconds[p] += threadSeconds() - start;
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

    // Divides by the blocks of a single pass, so the row has to stay at one iteration; a second
    // pass would add to the sums but not to this count.
    const double count = (double) (blocks - warmUp);
    const double clock = ourSeconds.back() / count;
    double ourTotal = 0.0, peerTotal = 0.0;
    std::printf ("block %d, us per block, net of the clock's %.2f:\n", block, 1.0e6 * clock);
    // Stops before the last entry, the clock's own. Steps under 0.05 us, which is where
    // switched-off effects end up, are neither printed nor added to the total. Work the processor
    // does outside modulation and effects isn't measured here.
    for (size_t s = 0; s + 1 < names.size(); ++s)
        if (const double us = 1.0e6 * (ourSeconds[s] / count - clock); us >= 0.05)
        {
            ourTotal += us;
            std::printf ("  ours %-14s %8.2f\n", names[s].c_str(), us);
        }
    for (size_t p = 0; p < peers.size(); ++p)
    {
        const double us = 1.0e6 * (peerSeconds[p] / count - clock);
        peerTotal += us;
        std::printf ("  peer %-14s %8.2f\n", all[p]->name, us);
    }
    std::printf ("  ours listed %.2f, peers %.2f\n", ourTotal, peerTotal);
    state.counters["ours_us"] = ourTotal;
    state.counters["peer_us"] = peerTotal;
}

// Blocks over their deadline per minute with every effect on: the spectral engine unsplit and the
// octaver, in alternating one-second rounds.
void DeadlineMisses (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);

    // Keeps processor, signal and tallies of one engine together. It is held by pointer because a
    // JUCE audio processor can be neither copied nor moved.
    struct Engine
    {
        explicit Engine (double sampleRate)
            : signal (sampleRate) {}

        ZuEffectAudioProcessor processor;
        PluckedStrings signal;
        size_t misses = 0, blocks = 0;
        double worst = 0.0;
    };
    std::array<std::unique_ptr<Engine>, 2> engines;
    // Same order as the counters at the end: index 0 is the spectral engine, index 1 the octaver.
    const Configuration configurations[] { Configuration::signalsmith, Configuration::octaver };
    for (size_t e = 0; e < 2; ++e)
    {
        engines[e] = std::make_unique<Engine> (rate);
        auto& processor = engines[e]->processor;
        configure (processor, configurations[e]);
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The duration of the block's audio: 16 samples at 48 kHz give 333 us.
    const double deadline = block / rate;
    const auto roundBlocks = (size_t) (rate / block);
    // Rounds last about one second, so the seconds become a number of rounds; fractions are
    // dropped, and 0.5 still gives one round.
    const auto rounds = std::max (1, (int) secondsFrom ("VELMORIC2_DEADLINE_SECONDS", 20.0));
    for (auto _ : state)
        for (int round = 0; round <= rounds; ++round)
            for (auto& engine : engines)
            {
                juce::ScopedNoDenormals noDenormals;
                for (size_t i = 0; i < roundBlocks; ++i)
                {
                    engine->signal.fill (buffer);
                    const double start = threadSeconds();
                    engine->processor.processBlock (buffer, midi);
                    const double seconds = threadSeconds() - start;
                    // The first round warms up.
                    if (round == 0)
                        continue;
                    ++engine->blocks;
                    engine->misses += seconds > deadline ? 1 : 0;
                    engine->worst = std::max (engine->worst, seconds);
                }
            }

    // Both engines count the same number of blocks, so one duration serves both. After 20 seconds,
    // a third of a minute, a single miss reads as 3 per minute.
    const double minutes = (double) engines[0]->blocks * deadline / 60.0;
    state.counters["spectral_misses_per_min"] = (double) engines[0]->misses / minutes;
    state.counters["octaver_misses_per_min"] = (double) engines[1]->misses / minutes;
    // The slowest counted block as a share of the deadline; above 100 means at least one miss.
    state.counters["spectral_worst%"] = 100.0 * engines[0]->worst / deadline;
    state.counters["octaver_worst%"] = 100.0 * engines[1]->worst / deadline;
}

void effectRows (benchmark::internal::Benchmark* b)
{
    // The block size is the outer loop, so all effects print at 64 samples before any at 512. A
    // new entry in matches() gets its rows without a change here.
    for (int64_t block : { 64, 512 })
        for (int64_t effect = 0; effect < (int64_t) matches().size(); ++effect)
            b->Args ({ effect, block });
    b->ArgNames ({ "effect", "block" });
}

// One iteration is enough because compare() loops over its own rounds. The library's time column
// covers all three sides together; the counters hold the actual result.
BENCHMARK (EffectAgainstPeer)->Apply (effectRows)->Iterations (1)->Unit (benchmark::kMillisecond);
// The constant 0 fills the first argument, which these rows don't use, so that the block size
// stays at range (1) as in the effect rows.
BENCHMARK (ChainAgainstPeers)->ArgsProduct ({ { 0 }, { 64, 512 } })->ArgNames ({ "", "block" })->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ChainSteps)->ArgsProduct ({ { 0 }, { 64, 512 } })->ArgNames ({ "", "block" })->Iterations (1)->Unit (benchmark::kMillisecond);
// The two rows first; then every rate at blocks from 16 samples up, to find the smallest block at
// which the unsplit engine keeps its deadline.
void deadlineRows (benchmark::internal::Benchmark* b)
{
    b->Args ({ 48000, 16 })->Args ({ 96000, 32 });
    // Crosses 5 rates with 6 block sizes and leaves out the two pairs registered above, so no pair
    // is measured twice.
    for (int64_t rate : { 44100, 48000, 88200, 96000, 192000 })
        for (int64_t block : { 16, 32, 64, 128, 256, 512 })
            if (! ((rate == 48000 && block == 16) || (rate == 96000 && block == 32)))
                b->Args ({ rate, block });
    // At 192 kHz the frame outlasts even 512-sample blocks.
    b->Args ({ 192000, 1024 })->Args ({ 192000, 2048 });
    b->ArgNames ({ "rate", "block" });
}
} // namespace

BENCHMARK (DeadlineMisses)->Apply (deadlineRows)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Has to be in place before the first processor is built and outlast the last one, since JUCE
    // parameters and timers rely on the message manager it sets up.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
