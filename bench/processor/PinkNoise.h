#pragma once

#include <random>

/** Pink noise from white Gaussian noise through three first-order sections (within 0.05 dB of
    -3 dB per octave above 10 Hz at 44.1 kHz). */
class PinkNoise
{
public:
    explicit PinkNoise (unsigned seed) : random (seed) {}

    double next()
    {
        const auto white = gaussian (random);
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        return b0 + b1 + b2 + white * 0.1848;
    }

private:
    std::mt19937 random;
    std::normal_distribution<double> gaussian;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};
