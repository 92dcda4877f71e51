#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace CqtTest
{

/** `count` samples of white noise, uniform in -1 to 1, the same for the same seed. */
inline std::vector<double> uniformNoise (std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    std::vector<double> samples (count);

    for (auto& sample : samples)
        sample = distribution (generator);

    return samples;
}

} // namespace CqtTest
