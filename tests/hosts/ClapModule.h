#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace zu::test
{
// The built module opened the way a host opens it: dlopen, clap_entry, init, the plug-in factory.
class ClapModule
{
public:
    explicit ClapModule (const std::string& path)
    {
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (entry == nullptr || ! entry->init (path.c_str()))
            throw std::runtime_error ("clap_entry missing or its init failed");
    }

    ~ClapModule()
    {
        entry->deinit();
        dlclose (handle);
    }

    const clap_plugin_entry_t& getEntry() const { return *entry; }

    const clap_plugin_factory_t& getFactory() const
    {
        auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr)
            throw std::runtime_error ("no plug-in factory");
        return *factory;
    }

    void* findSymbol (const char* name) const { return dlsym (handle, name); }

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;
};
} // namespace zu::test
