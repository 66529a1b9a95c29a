#pragma once

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

// Reference renderings kept as little-endian 32-bit floats in a test folder's data directory.
namespace zu::test
{
// The file's floats, or nothing when it is missing or does not hold exactly `count` of them.
inline std::vector<float> readStoredRendering (const std::string& path, size_t count)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<float> data (count);
    file.read (reinterpret_cast<char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
    if (! file || file.peek() != std::char_traits<char>::eof())
        return {};
    return data;
}

inline bool appendToStoredRendering (std::ofstream& file, const std::vector<float>& samples)
{
    file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return file.good();
}

struct RenderingDifference
{
    double referenceEnergy = 0.0, errorEnergy = 0.0;

    // How far the difference lies below the reference, in dB (very negative when they agree).
    double relativeDb() const { return 10.0 * std::log10 ((errorEnergy + 1.0e-30) / (referenceEnergy + 1.0e-30)); }
};

// Compares every stride-th value of `rendered` from `first` with the reference at `offset` + the
// same index.
inline RenderingDifference compareWithStored (const std::vector<float>& rendered, const std::vector<float>& stored, size_t offset, size_t first = 0, size_t stride = 1)
{
    RenderingDifference d;
    for (size_t i = first; i < rendered.size(); i += stride)
    {
        const double r = stored[offset + i];
        d.referenceEnergy += r * r;
        d.errorEnergy += (rendered[i] - r) * (rendered[i] - r);
    }
    return d;
}
} // namespace zu::test
