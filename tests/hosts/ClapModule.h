/*
 * Loads a built CLAP module into the test process and hands out its entry and factory.
 * Construction loads the library, finds clap_entry and calls init, throwing std::runtime_error if
 * a step fails; destruction runs deinit and unloads. The references handed out point into the
 * module, so they must not outlive this object.
 */
#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdexcept>
#include <string>

namespace zu::test
{
// The built module opened the way a host opens it: dlopen (LoadLibrary on Windows), clap_entry,
// init, the plug-in factory.
class ClapModule
{
public:
    explicit ClapModule (const std::string& path)
    {
#ifdef _WIN32
        handle = LoadLibraryA (path.c_str());
        if (handle == nullptr)
            throw std::runtime_error ("LoadLibrary failed with error " + std::to_string (GetLastError()) + ": " + path);
#else
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL
        // keeps the module's symbols from resolving those of libraries loaded afterwards.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());
#endif

        // clap_entry is a struct, not a function, so its address is used directly.
        entry = static_cast<const clap_plugin_entry_t*> (findSymbol ("clap_entry"));
        if (entry == nullptr || ! entry->init (path.c_str()))
            throw std::runtime_error ("clap_entry missing or its init failed");
    }

    ~ClapModule()
    {
        // Must precede the unload, since deinit's code lives in the module. A constructor that
        // threw never gets here, so entry is non-null and initialised.
        entry->deinit();
#ifdef _WIN32
        FreeLibrary (handle);
#else
        dlclose (handle);
#endif
    }

    const clap_plugin_entry_t& getEntry() const { return *entry; }

    const clap_plugin_factory_t& getFactory() const
    {
        auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr)
            throw std::runtime_error ("no plug-in factory");
        return *factory;
    }

#ifdef _WIN32
    void* findSymbol (const char* name) const
    {
        return reinterpret_cast<void*> (GetProcAddress (handle, name));
    }
#else
    void* findSymbol (const char* name) const
    {
        return dlsym (handle, name);
    }
#endif

private:
#ifdef _WIN32
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    const clap_plugin_entry_t* entry = nullptr;

    // A copy would run deinit and unload a second time.
    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;
};
} // namespace zu::test
