#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zu::test
{
// True when a Windows build runs under Wine, whose ntdll alone exports wine_get_version.
inline bool isRunningUnderWine()
{
#if JUCE_WINDOWS
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// The folder the product keeps its settings and theme files in, under the user's application data.
inline juce::File productDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("quorvand lumetra");
}

// Gives this process a fresh, empty application-data folder. JUCE finds it through HOME on Linux;
// Windows has no per-process equivalent, so there the test programs run only under Wine, in a
// prefix of their own that each program starts by emptying.
inline bool useFreshHome (const juce::File& home)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (home);
    if (! isRunningUnderWine())
        return false;
    productDataFolder().deleteRecursively();
    return true;
#else
    return setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) == 0;
#endif
}
} // namespace zu::test
