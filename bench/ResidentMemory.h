#pragma once

#include <fstream>
#include <unistd.h>

namespace zu::bench
{
// This process's resident memory in megabytes (Linux's /proc/self/statm).
inline double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}
} // namespace zu::bench
