#include <gtest/gtest.h>

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>
#include <fstream>
#include <limits.h>
#include <stdlib.h>
#include <string>

namespace
{
// The path as the dynamic loader maps it, so that /proc/self/maps can be searched for it.
std::string canonical (const char* path)
{
    char resolved[PATH_MAX] {};
    return realpath (path, resolved) != nullptr ? std::string (resolved) : std::string (path);
}

bool isMapped (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.size() >= path.size() && line.compare (line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

struct Module
{
    const char* name;
    const char* path;
    // Opens what the module offers and closes it again, as a host's scan does; false on failure.
    bool (*scan) (void* handle);
};

bool scanVst3 (void* handle)
{
    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using Factory = void* (*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit"));
    auto factory = reinterpret_cast<Factory> (dlsym (handle, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || factory == nullptr || ! entry (handle))
        return false;
    const auto found = factory() != nullptr;
    return exit() && found;
}

bool scanClap (void* handle)
{
    auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr || ! entry->init (VELMORIC2_CLAP_MODULE))
        return false;
    const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    const auto found = factory != nullptr && factory->get_plugin_count (factory) == 1;
    entry->deinit();
    return found;
}

const Module modules[] {
    { "VST3", VELMORIC2_VST3_MODULE, scanVst3 },
    { "CLAP", VELMORIC2_CLAP_MODULE, scanClap },
};

class ModuleUnload : public ::testing::TestWithParam<Module>
{
};
} // namespace

// A host that rescans or reloads a plug-in expects dlclose to drop the old copy and its statics;
// a GNU-unique symbol or a thread left running would keep it mapped.
TEST_P (ModuleUnload, DlcloseUnmapsTheModuleAndItLoadsAgain)
{
    const auto& module = GetParam();
    const auto path = canonical (module.path);
    ASSERT_FALSE (isMapped (path));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        void* handle = dlopen (module.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
        EXPECT_TRUE (isMapped (path));
        EXPECT_TRUE (module.scan (handle));
        for (auto* hidden : { "createPluginFilter", "_ZN4juce14MessageManager11getInstanceEv", "_Z18createPluginFilterv" })
            EXPECT_EQ (dlsym (handle, hidden), nullptr) << hidden;
        EXPECT_EQ (dlclose (handle), 0);
        EXPECT_FALSE (isMapped (path)) << module.name << " stays in the process after dlclose";
    }
}

INSTANTIATE_TEST_SUITE_P (Modules, ModuleUnload, ::testing::ValuesIn (modules), [] (const auto& info)
                          { return std::string (info.param.name); });
