#include "tools/AnalysisRate.h"

#include "cqt/OctaveFilterBank.h"

#include <cassert>
#include <cmath>

namespace
{
// The engine's two base rates; nearestExactRate checks each candidate with the filter bank.
constexpr double baseRates[] = { 44100.0, 48000.0 };
constexpr double highestRate = 1.0e6; // Hz, the highest rate the tools open
} // namespace

AnalysisRate::AnalysisRate (double rate)
    : sampleRate (rate)
{
    // A filter bank of its own, prepared as the engine's would be, answers without duplicating
    // the rule by which it chooses the base rate.
    Cqt::OctaveFilterBank bank;
    bank.prepare (rate, baseHop);
    baseSampleRate = bank.getBaseSampleRate();
    preDecimationStages = bank.getPreDecimationStages();
}

int AnalysisRate::inputSamplesPerHop() const
{
    return baseHop << preDecimationStages;
}

bool AnalysisRate::isExact() const
{
    return sampleRate == getAssumedRate();
}

double AnalysisRate::getAssumedRate() const
{
    return baseSampleRate * (1 << preDecimationStages);
}

double AnalysisRate::nearestExactRate (double rate)
{
    auto nearest = baseRates[0];

    for (const auto base : baseRates)
        for (auto candidate = base; candidate <= 2.0 * highestRate; candidate *= 2.0)
            if (std::abs (std::log (candidate / rate)) < std::abs (std::log (nearest / rate)))
                nearest = candidate;

    assert (AnalysisRate (nearest).isExact());
    return nearest;
}
