#pragma once

#include <fstream>
#include <string>

namespace zu::test
{
// A "Key: value kB" field of a /proc file (/proc/self/status, /proc/meminfo) in bytes, or -1 where
// the file or the field is not there.
inline double procFieldBytes (const char* path, const std::string& field)
{
    std::ifstream in (path);
    std::string key;
    double kilobytes = 0.0;
    while (in >> key)
        if (key == field && in >> kilobytes)
            return kilobytes * 1024.0;
    return -1.0;
}
} // namespace zu::test
