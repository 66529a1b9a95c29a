/*
 * Finds a file compiled into the binary by its original name, with a linear, case-sensitive scan
 * of the generated resource list.
 */
#include "gui/widgets/EmbeddedResources.h"

#include "VelmoricResources.h"

#include <cstring>

namespace zu::gui
{
EmbeddedResource getEmbeddedResource (const char* fileName)
{
    for (int i = 0; i < VelmoricResources::namedResourceListSize; ++i)
    {
        const auto* name = VelmoricResources::namedResourceList[i];
        const auto* original = VelmoricResources::getNamedResourceOriginalFilename (name);
        if (original != nullptr && std::strcmp (original, fileName) == 0)
        {
            // getNamedResource writes the byte count into size, so it has to run before the result
            // is built.
            int size = 0;
            const auto* data = VelmoricResources::getNamedResource (name, size);
            return { data, static_cast<size_t> (size) };
        }
    }
    return {};
}
} // namespace zu::gui
