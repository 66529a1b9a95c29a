/*
 * Supplies what a CLAP test needs around TestHost: event lists and streams backed by vectors, an
 * owner for a plug-in instance, the expected parameter layout and signal helpers. The CLAP structs
 * point back to the object around them through ctx, and their callbacks recover it from there. A
 * typical run creates a PluginInstance, activates it, sends a Signal through process() and
 * deactivates it. Activation and destruction happen on the caller's thread, start, stop and
 * processing on the host's audio thread, so the caller should be the host's main thread.
 */
#pragma once

#include "ClapTestHost.h"

#include <clap/ext/audio-ports.h>
#include <clap/plugin-factory.h>
#include <clap/stream.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <variant>

namespace zu::test
{
constexpr const char* pluginId = "com.quorvand-lumetra.velmoric2";

using Signal = std::vector<std::vector<float>>; // channels x frames

struct ParameterEvent
{
    uint32_t time; // absolute sample of the whole signal
    clap_id id;
    double value;
};

// Input events of one block, as the host hands them to process or flush.
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l)
        { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        {
            auto& queued = static_cast<InputEvents*> (l->ctx)->events;
            if (index >= queued.size())
                return nullptr;
            // Yields the header inside whichever event type the variant holds. The pointer leads
            // into the vector, so adding another event may invalidate it.
            return std::visit ([] (const auto& e)
                               { return &e.header; },
                               queued[index]);
        };
    }

    void addValue (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // The value -1 in the note, port, channel and key fields is CLAP's wildcard, which makes
        // this a change of the parameter as a whole and not of a single voice.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        events.emplace_back (e);
    }

    void addTempo (uint32_t time, double bpm)
    {
        clap_event_transport_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        // Announces a tempo and a running transport and nothing else, so the other fields count as
        // unknown to the plug-in.
        e.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
        e.tempo = bpm;
        events.emplace_back (e);
    }

    const clap_input_events_t* get() const { return &list; }

private:
    std::vector<std::variant<clap_event_param_value_t, clap_event_transport_t>> events;
    clap_input_events_t list {};
};

// What the plug-in pushes to the host, in order.
class OutputEvents
{
public:
    struct Event
    {
        uint16_t type;
        uint32_t time;
        clap_id id;
        double value;
    };

    OutputEvents()
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
        {
            auto& self = *static_cast<OutputEvents*> (l->ctx);
            // Lowering capacity makes the list refuse events, which lets a test see what the
            // plug-in does with those it could not deliver.
            if (self.events.size() >= self.capacity)
                return false;
            // An event that is neither a value nor a gesture is still recorded, with an invalid ID
            // and a value of 0, so unexpected output stays visible.
            Event e { header->type, header->time, CLAP_INVALID_ID, 0.0 };
            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*> (header);
                e.id = v->param_id;
                e.value = v->value;
            }
            else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
                e.id = reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id;
            self.events.push_back (e);
            return true;
        };
    }

    const clap_output_events_t* get() const { return &list; }

    std::vector<Event> events;
    size_t capacity = std::numeric_limits<size_t>::max();

private:
    clap_output_events_t list {};
};

// A host-side stream that may move only a few bytes per call, or fail.
class MemoryStreams
{
public:
    explicit MemoryStreams (size_t bytesPerCall = std::numeric_limits<size_t>::max())
        : maxPerCall (bytesPerCall)
    {
        out.ctx = this;
        out.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<MemoryStreams*> (s->ctx);
            if (self.failing)
                return -1;
            // Moves at most maxPerCall bytes and reports how many, so the caller must loop. With a
            // limit of 3, writing 8 bytes takes calls of 3, 3 and 2.
            const auto n = (size_t) std::min<uint64_t> (size, self.maxPerCall);
            self.bytes.insert (self.bytes.end(), static_cast<const uint8_t*> (buffer), static_cast<const uint8_t*> (buffer) + n);
            return (int64_t) n;
        };
        in.ctx = this;
        in.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<MemoryStreams*> (s->ctx);
            if (self.failing)
                return -1;
            // Also limited by what is left, so at the end the result is 0, which is how CLAP
            // signals the end of a stream, as opposed to -1 for an error.
            const auto n = (size_t) std::min<uint64_t> ({ size, self.maxPerCall, self.bytes.size() - self.readPosition });
            if (n > 0) // an empty vector's data() may be null, which memcpy must not get
                std::memcpy (buffer, self.bytes.data() + self.readPosition, n);
            self.readPosition += n;
            return (int64_t) n;
        };
    }

    std::vector<uint8_t> bytes;
    bool failing = false;
    clap_ostream_t out {};
    clap_istream_t in {};

private:
    size_t maxPerCall;
    size_t readPosition = 0;
};

// One plug-in instance created through the factory and initialised; destroyed the proper way.
class PluginInstance
{
public:
    PluginInstance (const clap_plugin_factory_t& factory, TestHost& h)
        : host (h)
    {
        plugin = factory.create_plugin (&factory, host.get(), pluginId);
        if (plugin == nullptr)
            throw std::runtime_error ("create_plugin refused our own id");
        host.setPlugin (plugin);
        if (! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            throw std::runtime_error ("plug-in init failed");
        }
    }

    ~PluginInstance()
    {
        // CLAP allows destroy only on an inactive plug-in, so a test that ends early, for instance
        // on a failed assertion, is still shut down in the right order.
        if (active)
            deactivate();
        plugin->destroy (plugin);
        // From here on pump() does nothing, instead of calling into the destroyed plug-in.
        host.setPlugin (nullptr);
    }

    template <typename Extension>
    const Extension& extension (const char* id) const
    {
        auto* e = static_cast<const Extension*> (plugin->get_extension (plugin, id));
        if (e == nullptr)
            throw std::runtime_error (std::string ("missing extension ") + id);
        return *e;
    }

    const clap_plugin_t* get() const { return plugin; }

    bool activate (double sampleRate, uint32_t maxFrames)
    {
        // The minimum of 1 frame permits the short last block that process() may produce. If
        // activation is refused, processing is not started and the destructor will not try to stop
        // it.
        active = plugin->activate (plugin, sampleRate, 1, maxFrames);
        if (active)
            host.runOnAudioThread ([this]
                                   { plugin->start_processing (plugin); });
        return active;
    }

    void deactivate()
    {
        // Processing has to stop on the audio thread before deactivate runs on the main thread.
        // Call this on an active instance; the cleared flag keeps the destructor from doing it
        // again.
        host.runOnAudioThread ([this]
                               { plugin->stop_processing (plugin); });
        plugin->deactivate (plugin);
        active = false;
    }

    // Processes the whole signal in blocks of the given size on the host's audio thread; each
    // event goes into the block holding its sample, at its offset there. Paced, the blocks keep to
    // the clock of their sample rate while the host's main thread does its work, as when playing.
    Signal process (const Signal& input, uint32_t blockSize, const std::vector<ParameterEvent>& events = {}, OutputEvents* output = nullptr, bool inPlace = false, double pacedAtRate = 0.0)
    {
        const auto channels = (uint32_t) input.size();
        const auto frames = (uint32_t) input.front().size();
        Signal result (channels, std::vector<float> (frames, 0.0f));
        // Takes the events when the caller passes no list, so the plug-in always has somewhere to
        // push.
        OutputEvents discarded;

        const auto began = std::chrono::steady_clock::now();
        host.runOnAudioThread ([&]
                               {
            // Channels lie one after another, each with room for a full block; with blocks of 512,
            // channel 1 starts at index 512 even when the last block is shorter.
            std::vector<float> inBlock ((size_t) channels * blockSize), outBlock ((size_t) channels * blockSize);
            std::vector<float*> inPointers (channels), outPointers (channels);
            for (uint32_t start = 0; start < frames; start += blockSize)
            {
                const auto n = std::min (blockSize, frames - start);
                InputEvents blockEvents;
                for (const auto& e : events)
                    if (e.time >= start && e.time < start + n)
                        blockEvents.addValue (e.time - start, e.id, e.value);

                for (uint32_t ch = 0; ch < channels; ++ch)
                {
                    inPointers[ch] = inBlock.data() + (size_t) ch * blockSize;
                    // In place, input and output share the same memory, so the plug-in overwrites
                    // its input. The result is read from the output pointers either way.
                    outPointers[ch] = inPlace ? inPointers[ch] : outBlock.data() + (size_t) ch * blockSize;
                    std::copy_n (input[ch].data() + start, n, inPointers[ch]);
                }

                clap_audio_buffer_t in { inPointers.data(), nullptr, channels, 0, 0 };
                clap_audio_buffer_t out { outPointers.data(), nullptr, channels, 0, 0 };
                clap_process_t context {};
                context.steady_time = start;
                context.frames_count = n;
                context.audio_inputs = &in;
                context.audio_outputs = &out;
                context.audio_inputs_count = 1;
                context.audio_outputs_count = 1;
                context.transport = transport;
                context.in_events = blockEvents.get();
                context.out_events = (output != nullptr ? output : &discarded)->get();
                // Overwritten with each block, so after the call it holds the status of the last
                // one. Its initial value is an error, which shows if no block ran.
                lastStatus = plugin->process (plugin, &context);

                for (uint32_t ch = 0; ch < channels; ++ch)
                    std::copy_n (outPointers[ch], n, result[ch].data() + start);
                if (pacedAtRate > 0.0)
                    std::this_thread::sleep_until (began + std::chrono::duration<double> ((start + n) / pacedAtRate));
            } },
                               pacedAtRate > 0.0);
        return result;
    }

    clap_process_status lastStatus = CLAP_PROCESS_ERROR;
    const clap_event_transport_t* transport = nullptr;

private:
    TestHost& host;
    const clap_plugin_t* plugin = nullptr;
    bool active = false;
};

// The host-visible layout as the core tests pin it down.
struct GoldenParameter
{
    int index;
    std::string id, name, kind;
    double start, end, interval, skew, defaultValue;
    std::string choices, defaultText;
};

// Reads tab-separated rows and skips blank lines and those starting with "#". A file that cannot
// be opened gives an empty list, not an error, so callers need to check what they find. A number
// column without a number makes the conversion throw.
inline std::vector<GoldenParameter> readGoldenLayout()
{
    std::ifstream file (VELMORIC2_PARAMETER_LAYOUT);
    std::vector<GoldenParameter> rows;
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream cellStream (line);
        std::string cell;
        while (std::getline (cellStream, cell, '\t'))
            cells.push_back (cell);
        // getline yields no cell after a trailing tab, so a row with empty last columns comes out
        // short. Padding to 11 keeps the indexing below within bounds.
        while (cells.size() < 11)
            cells.emplace_back();
        rows.push_back ({ std::stoi (cells[0]), cells[1], cells[2], cells[3], std::stod (cells[4]), std::stod (cells[5]), std::stod (cells[6]), std::stod (cells[7]), std::stod (cells[8]), cells[9], cells[10] });
    }
    return rows;
}

// FNV-1a of the string ID: the id scheme a host may rely on across builds.
inline clap_id expectedParameterId (const std::string& stringId)
{
    uint32_t hash = 2166136261u;
    for (auto c : stringId)
    {
        // FNV-1a mixes in the byte before multiplying; the other order would give different IDs.
        // The cast keeps characters above 127 from being sign-extended, and the product wraps at
        // 32 bits by design.
        hash ^= (uint8_t) c;
        hash *= 16777619u;
    }
    return hash;
}

inline Signal sine (uint32_t channels, uint32_t frames, double sampleRate, double frequency, float amplitude)
{
    Signal s (channels, std::vector<float> (frames));
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < frames; ++i)
            s[ch][i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate + ch * 0.5);
    return s;
}

// Covers the samples from "from" up to but not including "to". An empty range gives 0, because the
// divisor is at least 1.
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

inline float peak (const Signal& s)
{
    float p = 0.0f;
    for (const auto& channel : s)
        for (auto x : channel)
            p = std::isfinite (x) ? std::max (p, std::abs (x)) : std::numeric_limits<float>::infinity();
    return p;
}
} // namespace zu::test
