#include "processor/HarmonicPitch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int binCount = HarmonicPitch::binCount;
constexpr int harmonicCount = HarmonicPitch::harmonicCount;
constexpr double binsPerOctave = HarmonicPitch::binsPerOctave;

/** A partial's tone may lie this many bins from its harmonic's place, plus `stretchPerHarmonic`
    for each harmonic number, for the stretched partials of strings. */
constexpr double partialTolerance = 0.75;
constexpr double stretchPerHarmonic = 0.08;
/** Each harmonic counts this much less than the one below it, so that of two series sharing
    their partials the one whose partials are the lower harmonics wins: a sine is its own
    fundamental, not the 2nd harmonic of the octave below. */
constexpr double harmonicDecay = 0.9;
/** A series counts only if one of its first `lowHarmonics` harmonics sounds at this share of its
    strongest partial: no real instrument lacks all three, while a chord's notes are the upper
    harmonics of a note far below that no one plays. The levels are compared as the tables hold
    them: the low harmonics of a low note lie in the octaves that count less, and weighed so, a
    bass's 2nd and 3rd seem missing under its 4th long after they sound. */
constexpr int lowHarmonics = 3;
constexpr double lowHarmonicShare = 0.1;

/** A series an octave, a twelfth or two octaves and a third below the most salient one (whose
    2nd, 3rd or 5th harmonic that one is) is its fundamental when one of its
    own partials that the upper series does not explain reaches this share of the upper's
    strongest; where its own fundamental sounds, from the smaller share: an organ's low note
    whose fundamental lies 12 dB under its 2nd harmonic has its 3rd 17 dB under, as the
    octaves below 262 Hz count it. */
constexpr double subharmonicEvidence = 0.3;
constexpr double soundingSubharmonicEvidence = 0.2;

/** A fundamental sounds, for telling a note from a chord's root that no one plays, at this share
    of its series' strongest partial: 26 dB under it (a string ensemble's E4 lies 23 dB under its
    2nd harmonic), where the root's partial is missing altogether. */
constexpr double soundingFundamentalShare = 0.05;

/** What each octave's magnitudes count for: the frames of the octaves below 262 Hz are 0.74 s
    long and more (6 s for the lowest), so their levels still hold the notes before a new one,
    and a new low note shows first in its upper harmonics. Each such octave counts less than the
    one above it, so the present outweighs what its long frames remember. */
constexpr double freshness[HarmonicPitch::octaveCount] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.5, 0.25, 0.125, 0.0625 };

/** The first bin (from the lowest up) of the octaves that count fully: from 262 Hz up. */
constexpr int firstFreshBin = 4 * HarmonicPitch::binsPerOctave;

/** The first bin of the octaves whose frames are at most 0.52 s long, from 131 Hz up: a
    fundamental there that holds nothing in its bins is missing from the sound once its frame
    has filled, not still filling it for seconds as the lower octaves' do. */
constexpr int firstShortFrameBin = 3 * HarmonicPitch::binsPerOctave;

/** The first bin of the octaves whose frames are 0.13 s long and shorter, from 523 Hz up: they
    show a note's end and the next one's start while the octave below still holds the note
    before. */
constexpr int firstBriefBin = (HarmonicPitch::octaveCount - HarmonicPitch::briefOctaveCount) * HarmonicPitch::binsPerOctave;

/** A low fundamental is stale when its partials in the fresh octaves weigh less than this share
    of another candidate's there, and that candidate's weigh there at least `presentShare` of the
    low fundamental's whole salience: a low sine alone, with nothing above, stays itself. */
constexpr double staleShare = 0.5;
constexpr double presentShare = 0.1;
/** ...and when that candidate is a harmonic series there, not noise: this share of the energy in
    those octaves lies in its partials. */
constexpr double harmonicFreshShare = 0.5;

/** A dense comb of partials between the named note and its octave, equally spaced at a k-th of
    its frequency for some k from `lowestCombDivisor` to `highestCombDivisor`, is the upper part of
    the series of that lower note: a low piano string's fundamental and lowest partials are weak,
    most of its energy lies in partials 5 to 20, and each of those has a harmonic series of its own
    among them. The partials between count from this share of the named note's strongest; of the
    k - 1 places between, at most `combGaps` may lack a partial. */
constexpr int lowestCombDivisor = 4;
constexpr int highestCombDivisor = 16;
constexpr double combPartialShare = 0.1;
constexpr int combGaps = 1;

/** Bins from a fundamental to its harmonic h: 48 log2 h. */
constexpr double harmonicOffsets[harmonicCount] = { 0.0, 48.0, 76.07820003461549, 96.0, 111.45254855459176, 124.07820003461549, 134.75303625876595, 144.0 };

/** One frame in bins from the lowest up, with each bin marked where it holds a partial. */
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
            evidence[(size_t) i] = magnitude[(size_t) i] * freshness[octave];
            toneFrequency[(size_t) i] = std::isfinite (tone) && tone > 0.0 ? tone : 0.0;
            totalEvidence += evidence[(size_t) i] * evidence[(size_t) i];
            totalEnergy += magnitude[(size_t) i] * magnitude[(size_t) i];
            freshEnergy += i >= firstFreshBin ? magnitude[(size_t) i] * magnitude[(size_t) i] : 0.0;
            briefEnergy += i >= firstBriefBin ? magnitude[(size_t) i] * magnitude[(size_t) i] : 0.0;
        }

        lowestCentre = centres[HarmonicPitch::octaveCount - 1][0];

        for (int i = 0; i < binCount; ++i)
            tonePlace[(size_t) i] = toneFrequency[(size_t) i] > 0.0 && lowestCentre > 0.0 ? placeOf (toneFrequency[(size_t) i]) : 0.0;

        for (int i = 0; i < binCount; ++i)
            partial[(size_t) i] = isPartial (i);
    }

    /** The place of a frequency in bins above the lowest bin's centre. */
    double placeOf (double hz) const { return binsPerOctave * std::log2 (hz / lowestCentre); }

    double level (int i) const { return i >= 0 && i < binCount ? magnitude[(size_t) i] : 0.0; }

    /** A local peak whose tone lies in its own bin: a partial, where a bin beside a partial or
        between two reads the tone of its louder neighbour. */
    bool isPartial (int i) const
    {
        // Peaks are found in the magnitudes as the tables hold them: the octaves' weights differ,
        // and a tone at an octave's edge would lose its peak to the bin across the edge.
        const auto m = magnitude[(size_t) i];
        const auto tone = toneFrequency[(size_t) i];

        if (m <= 0.0 || tone <= 0.0 || m < level (i - 1) || m <= level (i + 1) || ! (lowestCentre > 0.0))
            return false;

        return std::abs (tonePlace[(size_t) i] - i) <= 0.75;
    }

    /** The energy of a partial's peak and its two neighbours on either side, as the tables hold
        it (`magnitude`) or as the evidence counts it (`evidence`). */
    static double partialEnergy (const std::array<double, binCount>& levels, int i)
    {
        auto energy = 0.0;

        for (int j = std::max (0, i - 2); j <= std::min (binCount - 1, i + 2); ++j)
            energy += levels[(size_t) j] * levels[(size_t) j];

        return energy;
    }

    // The magnitudes as the tables hold them, and as the evidence counts them; each bin's tone,
    // and its place (placeOf) where it has one.
    std::array<double, binCount> magnitude {}, evidence {}, toneFrequency {}, tonePlace {};
    std::array<bool, binCount> partial {};
    double totalEnergy = 0.0, totalEvidence = 0.0, freshEnergy = 0.0, briefEnergy = 0.0;
    double lowestCentre = 0.0;
};

/** The partial that is harmonic h (1 the fundamental) of the candidate at bin f, the
    strongest within its tolerance; -1 for none. */
int partialOf (const Frame& frame, int f, int h)
{
    const auto place = f + harmonicOffsets[h - 1];
    const auto tolerance = partialTolerance + stretchPerHarmonic * h;
    const auto centre = (int) std::lround (place);
    auto found = -1;

    for (int j = centre - 2; j <= centre + 2; ++j)
    {
        if (j < 0 || j >= binCount || ! frame.partial[(size_t) j])
            continue;

        if (std::abs (frame.tonePlace[(size_t) j] - place) > tolerance)
            continue;

        if (found < 0 || frame.evidence[(size_t) j] > frame.evidence[(size_t) found])
            found = j;
    }

    return found;
}

/** True when a partial between the candidate at bin f and its 8th harmonic, at `share` of
    `strongest` or more as the evidence counts it, is none of its harmonics: the frame holds
    more than this one series, as a chord does. Only the octaves from 262 Hz up are searched:
    the long frames below still hold the notes before. */
bool leavesPartialUnexplained (const Frame& frame, int f, double strongest, double share)
{
    const auto last = std::min (binCount - 1, (int) std::lround (f + harmonicOffsets[harmonicCount - 1]) + 2);

    for (int j = std::max (firstFreshBin, f); j <= last; ++j)
    {
        if (! frame.partial[(size_t) j] || frame.evidence[(size_t) j] < share * strongest)
            continue;

        auto explained = false;

        for (int h = 1; h <= harmonicCount && ! explained; ++h)
            explained = std::abs (frame.tonePlace[(size_t) j] - (f + harmonicOffsets[h - 1])) <= partialTolerance + stretchPerHarmonic * h;

        if (! explained)
            return true;
    }

    return false;
}

/** `part` as a share of `total`, 0 to 1. */
double shareOf (double part, double total)
{
    return total > 0.0 ? std::min (1.0, part / total) : 0.0;
}

/** Sets the fundamental's octave and bin to those nearest `hz`. */
void placeAt (const Frame& frame, double hz, HarmonicPitch::Fundamental& fundamental)
{
    const auto place = std::clamp ((int) std::lround (frame.placeOf (hz)), 0, binCount - 1);
    fundamental.octave = HarmonicPitch::octaveCount - 1 - place / HarmonicPitch::binsPerOctave;
    fundamental.bin = place % HarmonicPitch::binsPerOctave;
}

/** A candidate's evidence, with the magnitude of each of its harmonics (0 where none sounds). */
struct Series
{
    HarmonicPitch::Fundamental fundamental;
    std::array<double, harmonicCount> partials {};

    /** The largest of the partials' magnitudes as the evidence counts them. */
    double strongestEvidence() const { return *std::max_element (partials.begin(), partials.end()); }

    /** True where the fundamental's own partial sounds at `soundingFundamentalShare` of the
        series' strongest, as the evidence counts them. */
    bool fundamentalSounds() const { return partials[0] >= soundingFundamentalShare * strongestEvidence(); }

    /** The same as the tables hold the magnitudes. */
    bool fundamentalPartialSounds() const
    {
        return fundamental.fundamentalPartial >= soundingFundamentalShare * fundamental.strongestPartial;
    }

    /** The strongest of the harmonics that are not multiples of `divisor`: the partials that a
        series `divisor` times higher would not explain. */
    double unsharedWith (int divisor) const
    {
        auto strongest = 0.0;

        for (int h = 1; h <= harmonicCount; ++h)
            if (h % divisor != 0)
                strongest = std::max (strongest, partials[(size_t) h - 1]);

        return strongest;
    }
};

/** False for a candidate at bin f whose fundamental does not sound while the frame holds more
    than its series: a chord's notes are harmonics of a root below that no one plays, but they
    leave their other partials unexplained. */
bool isOneNote (const Frame& frame, int f, const Series& series)
{
    const auto strongest = series.strongestEvidence();
    return series.fundamentalSounds() || ! leavesPartialUnexplained (frame, f, strongest, subharmonicEvidence);
}

Series evaluateAt (const Frame& frame, int f)
{
    Series series;
    auto& result = series.fundamental;
    auto weight = 1.0;
    auto lowHarmonic = 0.0, strongestLevel = 0.0;
    auto salience = 0.0, energy = 0.0, evidenceEnergy = 0.0, presentEnergy = 0.0, briefEnergy = 0.0, power = 0.0, weightedFrequency = 0.0;

    for (int h = 1; h <= harmonicCount; ++h, weight *= harmonicDecay)
    {
        const auto j = f + harmonicOffsets[h - 1] < binCount ? partialOf (frame, f, h) : -1;

        if (j < 0)
            continue;

        const auto m = frame.evidence[(size_t) j];
        series.partials[(size_t) h - 1] = m;
        salience += weight * m;
        result.freshSalience += j >= firstFreshBin ? weight * m : 0.0;
        result.briefSalience += j >= firstBriefBin ? weight * m : 0.0;
        energy += Frame::partialEnergy (frame.magnitude, j);
        evidenceEnergy += Frame::partialEnergy (frame.evidence, j);
        presentEnergy += j >= firstFreshBin ? Frame::partialEnergy (frame.magnitude, j) : 0.0;
        briefEnergy += j >= firstBriefBin ? Frame::partialEnergy (frame.magnitude, j) : 0.0;
        power += m * m;
        weightedFrequency += m * m * frame.toneFrequency[(size_t) j] / h;
        result.strongestPartial = std::max (result.strongestPartial, frame.magnitude[(size_t) j]);
        result.fundamentalPartial = h == 1 ? frame.magnitude[(size_t) j] : result.fundamentalPartial;
        strongestLevel = std::max (strongestLevel, frame.magnitude[(size_t) j]);
        ++result.partials;

        if (h <= lowHarmonics)
            lowHarmonic = std::max (lowHarmonic, frame.magnitude[(size_t) j]);
    }

    if (result.partials == 0 || lowHarmonic < lowHarmonicShare * strongestLevel)
        return {};

    result.valid = true;
    result.salience = salience;
    // The share as the tables hold the energy, or as the evidence counts it, whichever is larger:
    // the first for a low note whose partials lie in the long frames, the second for a new note
    // while those frames still hold the one before.
    result.harmonicShare = std::max (shareOf (energy, frame.totalEnergy), shareOf (evidenceEnergy, frame.totalEvidence));
    result.freshShare = shareOf (presentEnergy, frame.freshEnergy);
    result.briefShare = shareOf (briefEnergy, frame.briefEnergy);
    placeAt (frame, result.frequency = weightedFrequency / power, result);
    return series;
}

/** True where the series at bin `lower` below `upper` is upper's own but for a fundamental of
    its own that holds nothing in its bins, while upper's fundamental sounds: an organ's rank a
    fifth above the octave (2 2/3') makes the series an octave below complete but for the
    fundamental that no pipe plays. Only from 131 Hz up (firstShortFrameBin): a low note's
    fundamental below fills its frame for far longer. */
bool lacksItsFundamental (const Frame& frame, int lower, const Series& upper)
{
    if (lower < firstShortFrameBin || ! upper.fundamentalPartialSounds())
        return false;

    const auto loudest = std::max ({ frame.level (lower - 1), frame.level (lower), frame.level (lower + 1) });
    return loudest < soundingFundamentalShare * upper.fundamental.strongestPartial;
}

/** The series an octave, a twelfth or two octaves and a third below `upper` (at bin f) whose own
    partials between upper's carry real energy: then upper is only its 2nd, 3rd or 5th harmonic,
    as on an organ with octave ranks, or a low note whose fundamental's long frame is still
    filling (a clarinet's B3 shows its strong 5th harmonic first).
    Returns the bin of the lower series, or f. */
int lowerSeriesOf (const Frame& frame, int f, const Series& upper)
{
    auto found = f;
    auto strongest = 0.0;

    for (const auto divisor : { 2, 3, 5 })
    {
        const auto centre = (int) std::lround (f - harmonicOffsets[divisor - 1]);

        for (int lower = centre - 1; lower <= centre + 1; ++lower)
        {
            if (lower < 0)
                continue;

            if (lacksItsFundamental (frame, lower, upper))
                continue;

            const auto series = evaluateAt (frame, lower);
            const auto unshared = series.unsharedWith (divisor);
            const auto needed = series.fundamentalSounds() ? soundingSubharmonicEvidence : subharmonicEvidence;

            if (series.fundamental.valid && unshared >= needed * upper.strongestEvidence() && unshared > strongest
                && isOneNote (frame, lower, series))
            {
                strongest = unshared;
                found = lower;
            }
        }
    }

    return found;
}

/** The place in bins of partial n of a comb whose k-th partial lies at `place`. */
double combPlace (double place, int n, int k)
{
    return place + binsPerOctave * std::log2 ((double) n / k);
}

/** How far from its place partial n of a stretched string may lie, measured from the k-th. */
double combTolerance (int n, int k)
{
    return partialTolerance + stretchPerHarmonic * std::abs (n - k);
}

/** The number of the comb partial (k-th at `place`) that the partial at bin j is, 0 for none. */
int combPartialOf (const Frame& frame, double place, int k, int j)
{
    const auto tone = frame.tonePlace[(size_t) j];
    const auto n = (int) std::lround (k * std::exp2 ((tone - place) / binsPerOctave));
    return n >= 1 && std::abs (tone - combPlace (place, n, k)) <= combTolerance (n, k) ? n : 0;
}

/** The partials strictly between the note at `place` (in bins) and its octave, in the octaves
    from 262 Hz up, at `combPartialShare` of `strongest` or more (magnitudes as the tables hold
    them), into `found`; returns how many, at most its size (more cannot be a comb this rule
    looks for). */
int partialsBetween (const Frame& frame, double place, double strongest, std::array<int, highestCombDivisor>& found)
{
    auto count = 0;
    const auto first = std::max (firstFreshBin, (int) std::ceil (place + partialTolerance));
    const auto last = std::min (binCount - 1, (int) std::floor (place + binsPerOctave - partialTolerance));

    for (int j = first; j <= last && count < (int) found.size(); ++j)
        if (frame.partial[(size_t) j] && frame.magnitude[(size_t) j] >= combPartialShare * strongest)
            found[(size_t) count++] = j;

    return count;
}

/** The divisor k for which the partials between the note (at `frequency`, whose strongest
    partial is `strongest`) and its octave are a dense comb at a k-th of its frequency; 1 for
    none. */
int combDivisorOf (const Frame& frame, double frequency, double strongest)
{
    std::array<int, highestCombDivisor> between {};
    const auto place = frame.placeOf (frequency);
    const auto count = partialsBetween (frame, place, strongest, between);

    if (count < lowestCombDivisor - 1)
        return 1;

    for (int k = lowestCombDivisor; k <= highestCombDivisor; ++k)
    {
        if (count > k - 1 || frequency / k < frame.lowestCentre)
            continue;

        auto explained = true;

        for (int i = 0; i < count && explained; ++i)
        {
            const auto n = combPartialOf (frame, place, k, between[(size_t) i]);
            explained = n > k && n < 2 * k;
        }

        auto gaps = 0;

        for (int n = k + 1; n < 2 * k && explained && gaps <= combGaps; ++n)
        {
            const auto at = combPlace (place, n, k);
            auto present = false;

            for (int j = std::max (0, (int) std::floor (at) - 2); j <= std::min (binCount - 1, (int) std::ceil (at) + 2) && ! present; ++j)
                present = frame.partial[(size_t) j] && combPartialOf (frame, place, k, j) == n;

            gaps += present ? 0 : 1;
        }

        if (explained && gaps <= combGaps)
            return k;
    }

    return 1;
}

/** The note a k-th of the frequency of `upper` (the series at bin u): its evidence is upper's
    series and the comb's partials up to upper's 3rd harmonic, at n times its frequency for n
    from 1 to 3k - 1, each as far from its place as a stretched string's may be. */
HarmonicPitch::Fundamental combFundamental (const Frame& frame, int u, const HarmonicPitch::Fundamental& upper, int k)
{
    std::array<bool, binCount> counted {};
    const auto upperPlace = frame.placeOf (upper.frequency);
    auto result = upper;
    auto energy = 0.0, evidenceEnergy = 0.0, presentEnergy = 0.0, briefEnergy = 0.0;

    const auto count = [&] (int j)
    {
        if (counted[(size_t) j])
            return false;

        counted[(size_t) j] = true;
        energy += Frame::partialEnergy (frame.magnitude, j);
        evidenceEnergy += Frame::partialEnergy (frame.evidence, j);
        presentEnergy += j >= firstFreshBin ? Frame::partialEnergy (frame.magnitude, j) : 0.0;
        briefEnergy += j >= firstBriefBin ? Frame::partialEnergy (frame.magnitude, j) : 0.0;
        result.strongestPartial = std::max (result.strongestPartial, frame.magnitude[(size_t) j]);
        return true;
    };

    for (int h = 1; h <= harmonicCount; ++h)
        if (const auto j = u + harmonicOffsets[h - 1] < binCount ? partialOf (frame, u, h) : -1; j >= 0)
            count (j);

    // The comb's own partials count as the upper series' last harmonic does: those from partial
    // `from` to `to` (exclusive), placed from the partial numbered `anchor` at `place`, the upper
    // note or its 2nd harmonic, so that a stretched string's drift is measured from near by.
    const auto weight = std::pow (harmonicDecay, harmonicCount - 1);
    const auto countComb = [&] (double place, int anchor, int from, int to)
    {
        const auto first = std::max (0, (int) std::floor (combPlace (place, from, anchor)) - 2);
        const auto last = std::min (binCount - 1, (int) std::ceil (combPlace (place, to, anchor)));

        for (int j = first; j <= last; ++j)
        {
            const auto n = frame.partial[(size_t) j] ? combPartialOf (frame, place, anchor, j) : 0;

            if (n >= from && n < to && count (j))
            {
                result.salience += weight * frame.evidence[(size_t) j];
                result.freshSalience += j >= firstFreshBin ? weight * frame.evidence[(size_t) j] : 0.0;
                result.briefSalience += j >= firstBriefBin ? weight * frame.evidence[(size_t) j] : 0.0;
                ++result.partials;
            }
        }
    };

    countComb (upperPlace, k, 1, 2 * k);

    if (const auto octave = u + harmonicOffsets[1] < binCount ? partialOf (frame, u, 2) : -1; octave >= 0)
        countComb (frame.tonePlace[(size_t) octave], 2 * k, 2 * k, 3 * k);

    result.harmonicShare = std::max (shareOf (energy, frame.totalEnergy), shareOf (evidenceEnergy, frame.totalEvidence));
    result.freshShare = shareOf (presentEnergy, frame.freshEnergy);
    result.briefShare = shareOf (briefEnergy, frame.briefEnergy);
    result.fundamentalPartial = 0.0;
    result.combDivisor = k;
    placeAt (frame, result.frequency = upper.frequency / k, result);
    return result;
}
} // namespace

HarmonicPitch::Fundamental HarmonicPitch::findFundamental (const Table& levels, const Table& tones, const Table& centres)
{
    const Frame frame (levels, tones, centres);

    // Silence holds no series: a settled, silent display need not search for one every tick.
    if (frame.totalEnergy <= 0.0)
        return {};

    Series best, freshest;
    auto bestBin = 0, freshestBin = 0;
    // The most salient root that does not sound under a chord whose notes are its harmonics.
    HarmonicPitch::Fundamental chordRoot;

    for (int f = 0; f < binCount; ++f)
    {
        const auto candidate = evaluateAt (frame, f);

        if (! candidate.fundamental.valid)
            continue;

        if (candidate.fundamental.salience > best.fundamental.salience)
        {
            if (isOneNote (frame, f, candidate))
            {
                best = candidate;
                bestBin = f;
            }
            else if (candidate.fundamental.salience > chordRoot.salience)
            {
                chordRoot = candidate.fundamental;
            }
        }

        // Of the low fundamentals, the one the present octaves show most of.
        if (f < firstFreshBin && candidate.fundamental.freshSalience > freshest.fundamental.freshSalience)
        {
            freshest = candidate;
            freshestBin = f;
        }
    }

    // What the low octaves' long frames remember gives way to the note the present octaves show.
    if (best.fundamental.valid && freshest.fundamental.valid && HarmonicPitch::isStale (best.fundamental, freshest.fundamental))
    {
        best = freshest;
        bestBin = freshestBin;
    }

    // Each step goes at least an octave down, so this ends.
    if (best.fundamental.valid)
    {
        for (auto lower = lowerSeriesOf (frame, bestBin, best); lower != bestBin; lower = lowerSeriesOf (frame, bestBin, best))
        {
            bestBin = lower;
            best = evaluateAt (frame, lower);
            best.fundamental.explainsMoreSalient = true;
        }
    }

    // A note whose octave holds a dense comb of partials is a partial of the comb's fundamental.
    if (best.fundamental.valid)
        if (const auto k = combDivisorOf (frame, best.fundamental.frequency, best.fundamental.strongestPartial); k > 1)
            best.fundamental = combFundamental (frame, bestBin, best.fundamental, k);

    // A chord of harmonic notes is as much a pitched sound as its root's series says, though the
    // note named holds only its own part of the energy.
    if (best.fundamental.valid && chordRoot.salience > best.fundamental.salience)
        best.fundamental.harmonicShare = std::max (best.fundamental.harmonicShare, chordRoot.harmonicShare);

    return best.fundamental;
}

bool HarmonicPitch::isStale (const Fundamental& older, const Fundamental& newer)
{
    const auto lowestFreshOctave = octaveCount - 1 - firstFreshBin / binsPerOctave;
    return older.valid && newer.valid && older.octave > lowestFreshOctave && older.freshSalience < staleShare * newer.freshSalience
           && newer.freshSalience >= presentShare * older.salience && newer.freshShare >= harmonicFreshShare;
}

HarmonicPitch::Fundamental HarmonicPitch::evaluate (const Table& levels, const Table& tones, const Table& centres, int octave, int bin)
{
    if (octave < 0 || octave >= octaveCount || bin < 0 || bin >= binsPerOctave)
        return {};

    return evaluateAt (Frame (levels, tones, centres), (octaveCount - 1 - octave) * binsPerOctave + bin).fundamental;
}

HarmonicPitch::Fundamental HarmonicPitch::evaluateNear (const Table& levels, const Table& tones, const Table& centres, const Fundamental& note)
{
    if (note.octave < 0 || note.octave >= octaveCount || note.bin < 0 || note.bin >= binsPerOctave)
        return {};

    const Frame frame (levels, tones, centres);
    const auto place = (octaveCount - 1 - note.octave) * binsPerOctave + note.bin;
    Fundamental found;

    // The bin itself first: of equal candidates it stays.
    for (const auto f : { place, place - 1, place + 1 })
    {
        if (f < 0 || f >= binCount)
            continue;

        const auto candidate = evaluateAt (frame, f).fundamental;

        if (candidate.valid && candidate.salience > found.salience)
            found = candidate;
    }

    // A comb's fundamental is followed through the series of its k-th partial as well.
    if (note.combDivisor > 1 && note.frequency > 0.0)
    {
        const auto upperPlace = (int) std::lround (frame.placeOf (note.frequency * note.combDivisor));

        for (const auto f : { upperPlace, upperPlace - 1, upperPlace + 1 })
        {
            if (f < 0 || f >= binCount)
                continue;

            const auto upper = evaluateAt (frame, f).fundamental;

            if (! upper.valid)
                continue;

            const auto candidate = combFundamental (frame, f, upper, note.combDivisor);

            if (candidate.salience > found.salience)
                found = candidate;
        }
    }

    return found;
}
