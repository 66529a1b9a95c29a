/*
 * Publishes the module's single plug-in to a CLAP host. The host asks clap_entry for the factory
 * by id, reads the descriptor at index 0 and passes its id to createPlugin. Descriptor and factory
 * are static, so pointers to them stay valid while the module is loaded.
 */
#include "ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
// The ABI these declarations follow is unchanged up to this release.
constexpr clap_version_t reportedClapVersion { 1, 2, 7 };

// The closing nullptr marks the end, as no count is passed.
const char* features[] = { "audio-effect", "distortion", "delay", "reverb", "pitch-shifter", "equalizer", nullptr };

const clap_plugin_descriptor_t descriptor {
    reportedClapVersion,
    "com.quorvand-lumetra.velmoric2",
    "velmoric2",
    "quorvand lumetra",
    "",
    "",
    "",
    "2.02",
    "velmoric2",
    features,
};

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    // The null tests come first because strcmp and host->clap_version dereference these pointers.
    if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0
        || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    // An exception must not cross the C ABI, so a failed construction becomes a null result.
    try
    {
        return (new zu::ClapPlugin (*host, descriptor))->getClapPlugin();
    }
    catch (...)
    {
        return nullptr;
    }
}

const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*)
    { return 1u; },
    [] (const clap_plugin_factory_t*, uint32_t index)
    { return index == 0 ? &descriptor : nullptr; },
    createPlugin,
};
} // namespace

extern "C" const clap_plugin_entry_t clap_entry {
    reportedClapVersion,
    [] (const char*)
    { return true; },
    [] {},
    [] (const char* factoryId) -> const void*
    {
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    },
};
