#pragma once

#include <cstddef>

namespace zu::gui
{
struct EmbeddedResource
{
    const char* data = nullptr;
    size_t size = 0;
};

// An embedded file by its original name ("gear.svg", "Oxanium_Regular.ttf"); empty when absent.
EmbeddedResource getEmbeddedResource (const char* fileName);
} // namespace zu::gui
