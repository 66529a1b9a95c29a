#pragma once

#include <fstream>
#include <string>

namespace zu::test
{
// How many parameters the golden layout table lists (its rows that are neither blank nor
// comments), so that a test counts against the table rather than a number of its own.
inline int goldenLayoutSize (const char* tablePath)
{
    std::ifstream file (tablePath);
    int rows = 0;
    for (std::string line; std::getline (file, line);)
        if (! line.empty() && line[0] != '#')
            ++rows;
    return rows;
}
} // namespace zu::test
