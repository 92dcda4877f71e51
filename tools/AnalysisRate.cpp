#include "tools/AnalysisRate.h"

#include "cqt/OctaveFilterBank.h"

#include <cassert>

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
    const auto nearest = Cqt::OctaveFilterBank::nearestSupportedRate (rate);
    assert (AnalysisRate (nearest).isExact());
    return nearest;
}
