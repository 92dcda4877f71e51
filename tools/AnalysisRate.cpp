#include "tools/AnalysisRate.h"

#include "cqt/OctaveFilterBank.h"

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
