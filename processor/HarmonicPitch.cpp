#include "processor/HarmonicPitch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int binCount = HarmonicPitch::binCount;
constexpr int harmonicCount = HarmonicPitch::harmonicCount;
constexpr double binsPerOctave = HarmonicPitch::binsPerOctave;

/** Neighbouring bins hear the same steady sinusoid when their tones agree this closely. */
constexpr double steadyCents = 8.0;
/** A partial's tone may lie this many bins from its harmonic's place, plus `stretchPerHarmonic`
    for each harmonic number, for the stretched partials of strings. */
constexpr double partialTolerance = 0.6;
constexpr double stretchPerHarmonic = 0.08;
/** Each harmonic counts this much less than the one below it, so that of two series sharing
    their partials the one whose partials are the lower harmonics wins: a sine is its own
    fundamental, not the 2nd harmonic of the octave below. */
constexpr double harmonicDecay = 0.9;
/** A series counts only if one of its first three harmonics sounds at this share of its
    strongest partial: no real instrument lacks all three, while a chord's tones are the upper
    harmonics of a note far below it. */
constexpr double lowHarmonicShare = 0.1;

/** Bins from a fundamental to its harmonic h: 48 log2 h. */
constexpr double harmonicOffsets[harmonicCount] = { 0.0, 48.0, 76.07820003461549, 96.0, 111.45254855459176, 124.07820003461549, 134.75303625876595, 144.0 };

/** One frame in bins from the lowest up, with each bin marked where it holds a steady partial. */
struct Frame
{
    Frame (const HarmonicPitch::Table& levels, const HarmonicPitch::Table& tones, const HarmonicPitch::Table& centres)
    {
        for (int i = 0; i < binCount; ++i)
        {
            const auto octave = (size_t) (HarmonicPitch::octaveCount - 1 - i / HarmonicPitch::binsPerOctave);
            const auto bin = (size_t) (i % HarmonicPitch::binsPerOctave);
            const auto level = levels[octave][bin];
            const auto tone = tones[octave][bin];
            magnitude[(size_t) i] = std::isfinite (level) && level > 0.0 ? level : 0.0;
            toneFrequency[(size_t) i] = std::isfinite (tone) && tone > 0.0 ? tone : 0.0;
            totalEnergy += magnitude[(size_t) i] * magnitude[(size_t) i];
        }

        lowestCentre = centres[HarmonicPitch::octaveCount - 1][0];

        for (int i = 0; i < binCount; ++i)
            steady[(size_t) i] = isSteadyPeak (i);
    }

    /** The place of a frequency in bins above the lowest bin's centre. */
    double placeOf (double hz) const { return binsPerOctave * std::log2 (hz / lowestCentre); }

    double level (int i) const { return i >= 0 && i < binCount ? magnitude[(size_t) i] : 0.0; }

    /** A local peak whose tone lies in its own bin and whose neighbours hear the same tone. */
    bool isSteadyPeak (int i) const
    {
        const auto m = magnitude[(size_t) i];
        const auto tone = toneFrequency[(size_t) i];

        if (m <= 0.0 || tone <= 0.0 || m < level (i - 1) || m <= level (i + 1) || ! (lowestCentre > 0.0))
            return false;

        if (std::abs (placeOf (tone) - i) > 0.75)
            return false;

        for (const auto j : { i - 1, i + 1 })
        {
            if (j < 0 || j >= binCount || toneFrequency[(size_t) j] <= 0.0)
                continue;

            if (std::abs (1200.0 * std::log2 (toneFrequency[(size_t) j] / tone)) > steadyCents)
                return false;
        }

        return true;
    }

    /** The energy of a partial's peak and its two neighbours on either side. */
    double partialEnergy (int i) const
    {
        auto energy = 0.0;

        for (int j = i - 2; j <= i + 2; ++j)
            energy += level (j) * level (j);

        return energy;
    }

    std::array<double, binCount> magnitude {}, toneFrequency {};
    std::array<bool, binCount> steady {};
    double totalEnergy = 0.0;
    double lowestCentre = 0.0;
};

/** The steady partial that is harmonic h (1 the fundamental) of the candidate at bin f, the
    strongest within its tolerance; -1 for none. */
int partialOf (const Frame& frame, int f, int h)
{
    const auto place = f + harmonicOffsets[h - 1];
    const auto tolerance = partialTolerance + stretchPerHarmonic * h;
    const auto centre = (int) std::lround (place);
    auto found = -1;

    for (int j = centre - 2; j <= centre + 2; ++j)
    {
        if (j < 0 || j >= binCount || ! frame.steady[(size_t) j])
            continue;

        if (std::abs (frame.placeOf (frame.toneFrequency[(size_t) j]) - place) > tolerance)
            continue;

        if (found < 0 || frame.magnitude[(size_t) j] > frame.magnitude[(size_t) found])
            found = j;
    }

    return found;
}

HarmonicPitch::Fundamental evaluateAt (const Frame& frame, int f)
{
    HarmonicPitch::Fundamental result;
    auto weight = 1.0;
    auto lowHarmonic = 0.0;
    auto salience = 0.0, energy = 0.0, power = 0.0, weightedFrequency = 0.0;

    for (int h = 1; h <= harmonicCount; ++h, weight *= harmonicDecay)
    {
        const auto j = f + harmonicOffsets[h - 1] < binCount ? partialOf (frame, f, h) : -1;

        if (j < 0)
            continue;

        const auto m = frame.magnitude[(size_t) j];
        salience += weight * m;
        energy += frame.partialEnergy (j);
        power += m * m;
        weightedFrequency += m * m * frame.toneFrequency[(size_t) j] / h;
        result.strongestPartial = std::max (result.strongestPartial, m);
        ++result.partials;

        if (h <= 3)
            lowHarmonic = std::max (lowHarmonic, m);
    }

    if (result.partials == 0 || lowHarmonic < lowHarmonicShare * result.strongestPartial)
        return {};

    result.valid = true;
    result.salience = salience;
    result.harmonicShare = frame.totalEnergy > 0.0 ? std::min (1.0, energy / frame.totalEnergy) : 0.0;
    result.frequency = weightedFrequency / power;

    const auto place = std::clamp ((int) std::lround (frame.placeOf (result.frequency)), 0, binCount - 1);
    result.octave = HarmonicPitch::octaveCount - 1 - place / HarmonicPitch::binsPerOctave;
    result.bin = place % HarmonicPitch::binsPerOctave;
    return result;
}
} // namespace

HarmonicPitch::Fundamental HarmonicPitch::findFundamental (const Table& levels, const Table& tones, const Table& centres)
{
    const Frame frame (levels, tones, centres);
    Fundamental best;

    for (int f = 0; f < binCount; ++f)
    {
        const auto candidate = evaluateAt (frame, f);

        if (candidate.valid && candidate.salience > best.salience)
            best = candidate;
    }

    return best;
}

HarmonicPitch::Fundamental HarmonicPitch::evaluate (const Table& levels, const Table& tones, const Table& centres, int octave, int bin)
{
    if (octave < 0 || octave >= octaveCount || bin < 0 || bin >= binsPerOctave)
        return {};

    return evaluateAt (Frame (levels, tones, centres), (octaveCount - 1 - octave) * binsPerOctave + bin);
}
