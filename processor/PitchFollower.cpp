#include "processor/PitchFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

PitchFollower::Reading PitchFollower::next (const Table& levels, const Table& tones, const Table& centres)
{
    const auto best = HarmonicPitch::findFundamental (levels, tones, centres);
    auto heldSalience = 0.0, heldBrief = 0.0;

    if (showing)
    {
        shownFrames = std::min (shownFrames + 1, framesToSettle);
        const auto current = followHeld (levels, tones, centres);

        if (current.valid && current.harmonicShare >= keptShare)
        {
            held = current;
            heldSalience = current.salience;
            heldBrief = current.briefSalience;
            failedFrames = 0;
        }
        else if (++failedFrames >= framesToDrop)
        {
            showing = false;
        }
    }

    // What the brief octaves hold beyond the note shown's partials, which rises as a next note starts.
    const auto unexplained = briefEnergyOf (levels) * (showing ? 1.0 - held.briefShare : 1.0);
    const auto next = showing ? overtaking (levels, tones, centres, heldBrief, unexplained) : HarmonicPitch::Fundamental {};

    if (next.valid)
        propose (&next);
    else
        propose (leads (best, heldSalience, showing ? earlierSalience (best, centres) : 0.0) ? &best : nullptr);

    past[(size_t) nextPast] = { levels, tones, unexplained };
    nextPast = (nextPast + 1) % framesOfOnset;
    pastFrames = std::min (pastFrames + 1, framesOfOnset);
    return shownReading();
}

double PitchFollower::briefEnergyOf (const Table& levels)
{
    auto energy = 0.0;

    for (size_t octave = 0; octave < (size_t) HarmonicPitch::briefOctaveCount; ++octave)
        for (const auto level : levels[octave])
            energy += std::isfinite (level) && level > 0.0 ? level * level : 0.0;

    return energy;
}

HarmonicPitch::Fundamental PitchFollower::overtaking (const Table& levels, const Table& tones, const Table& centres, double heldBrief, double unexplained)
{
    const auto fading = fadeFrames == framesOfFade && heldBrief < fadingShare * heldBriefSalience[(size_t) nextFade];
    heldBriefSalience[(size_t) nextFade] = heldBrief;
    nextFade = (nextFade + 1) % framesOfFade;
    fadeFrames = std::min (fadeFrames + 1, framesOfFade);
    const auto arriving = pastFrames == framesOfOnset && unexplained > onsetRise * past[(size_t) nextPast].unexplainedBrief;

    // A next note needs `proposedShare` of the brief octaves' energy, some of it in partials it
    // shares with the note shown: while the note shown explains more than `overtakenShare`
    // there, none has it, and the frame is not searched again.
    if (held.briefShare > overtakenShare || (! fading && ! arriving))
        return {};

    // The frame's search names the note shown while the octave below still holds it: searched
    // again without its partials, the frame names what sounds beside it.
    const auto found = HarmonicPitch::findFundamental (withoutHeld (levels, centres), tones, centres);

    if (! found.valid)
        return {};

    // Without the partials it shares with the note shown, a note may seem its own octave: the
    // octave below is the note where it is the more salient in the whole frame and its own
    // fundamental sounds.
    HarmonicPitch::Fundamental candidate;

    for (const auto octave : { found.octave, found.octave + 1 })
    {
        auto near = found;
        near.octave = octave;
        near.combDivisor = 1;
        const auto evaluated = HarmonicPitch::evaluateNear (levels, tones, centres, near);
        const auto sounds = octave == found.octave || evaluated.fundamentalPartial >= fundamentalShare * evaluated.strongestPartial;

        if (evaluated.valid && sounds && evaluated.salience > candidate.salience)
            candidate = evaluated;
    }

    const auto another = candidate.valid && noteOf (candidate) != noteOf (held) && ! isRelated (held, candidate);
    const auto arrived = another && candidate.salience >= onsetRise * earlierSalience (candidate, centres);
    const auto outweighs = candidate.briefSalience > overtakingSalience * heldBrief && candidate.briefShare >= proposedShare;
    return arrived && outweighs ? candidate : HarmonicPitch::Fundamental {};
}

PitchFollower::Table PitchFollower::withoutHeld (const Table& levels, const Table& centres) const
{
    auto rest = levels;
    const auto lowest = centres[HarmonicPitch::octaveCount - 1][0];

    for (int h = 1; h <= HarmonicPitch::harmonicCount && lowest > 0.0; ++h)
    {
        const auto place = (int) std::lround (HarmonicPitch::binsPerOctave * std::log2 (h * held.frequency / lowest));

        for (int i = std::max (0, place - 2); i <= std::min (HarmonicPitch::binCount - 1, place + 2); ++i)
            rest[(size_t) (HarmonicPitch::octaveCount - 1 - i / HarmonicPitch::binsPerOctave)][(size_t) (i % HarmonicPitch::binsPerOctave)] = 0.0;
    }

    return rest;
}

bool PitchFollower::isRelated (const HarmonicPitch::Fundamental& shown, const HarmonicPitch::Fundamental& other)
{
    const auto apart = std::abs (noteOf (shown) - noteOf (other));
    return apart == 12 || apart == 19 || apart == 24 || apart == 28 || isCombOf (shown, other);
}

bool PitchFollower::isCombOf (const HarmonicPitch::Fundamental& shown, const HarmonicPitch::Fundamental& other)
{
    return other.combDivisor > 1 && std::abs (std::log2 (shown.frequency / (other.frequency * other.combDivisor))) < 1.0 / 24.0;
}

double PitchFollower::earlierSalience (const HarmonicPitch::Fundamental& best, const Table& centres) const
{
    if (! best.valid || pastFrames < framesOfOnset)
        return 0.0;

    const auto& before = past[(size_t) nextPast];
    return HarmonicPitch::evaluateNear (before.levels, before.tones, centres, best).salience;
}

bool PitchFollower::leads (const HarmonicPitch::Fundamental& best, double heldSalience, double bestBefore) const
{
    if (! best.valid)
        return false;

    const auto note = noteOf (best);

    // A note an octave, a twelfth, two octaves or two octaves and a third from the one shown
    // shares its partials: the one that explains them best takes over as soon as it leads (a low
    // note's fundamental arriving, or a note an octave up, which the one shown holds as its 2nd
    // harmonic). Where the note shown is a harmonic of the new one and the new one's fundamental
    // sounds, salience, which counts the low octaves less, does not hold it back. Another note
    // must lead by a margin, so that a chord's notes of equal weight do not take turns.
    const auto combOfHeld = showing && isCombOf (held, best);
    const auto related = showing && isRelated (held, best);
    const auto ratio = related ? 1.0 : switchingSalience;
    const auto fundamentalOfHeld = related && note < noteOf (held) && best.fundamentalPartial >= fundamentalShare * held.strongestPartial;
    // A note shown for a while with its own fundamental sounding is a note played: a note below
    // it whose own fundamental sounds less than fundamentalOfHeld asks is then a held chord's
    // root that no key plays, not the note whose harmonic it is.
    const auto chordRoot = related && note < noteOf (held) && shownFrames >= framesToSettle
                           && held.fundamentalPartial >= fundamentalShare * held.strongestPartial;
    // Where the note shown is only what the low octaves' long frames remember, the new note's
    // share is judged in the present octaves, as the long frames are still full of the old one.
    const auto replacesStale = showing && HarmonicPitch::isStale (held, best);
    const auto share = replacesStale ? std::max (best.harmonicShare, best.freshShare) : best.harmonicShare;
    // A note unrelated to the one shown must have arrived: one of a held chord's notes swelling
    // past the one shown is no new note.
    const auto arrived = related || best.salience >= onsetRise * bestBefore;
    // A note below the one shown that the frame names as the fundamental of a more salient
    // series explains the partials of the one shown and more: its salience, which counts the
    // long frames where its own partials lie less, does not hold it back.
    const auto explainsHeld = related && note < noteOf (held) && best.explainsMoreSalient;
    const auto outweighs = fundamentalOfHeld || ((best.salience > ratio * heldSalience || explainsHeld) && ! chordRoot && arrived) || replacesStale;
    return share >= (fundamentalOfHeld || combOfHeld ? keptShare : proposedShare) && (! showing || (note != noteOf (held) && outweighs));
}

void PitchFollower::propose (const HarmonicPitch::Fundamental* leader)
{
    if (leader == nullptr)
    {
        proposedFrames = 0;
        return;
    }

    const auto note = noteOf (*leader);
    proposedFrames = note == proposedNote ? proposedFrames + 1 : 1;
    proposedNote = note;

    if (proposedFrames >= framesToShow)
    {
        held = *leader;
        showing = true;
        shownFrames = 0;
        failedFrames = 0;
        proposedFrames = 0;
        fadeFrames = 0;
    }
}

void PitchFollower::reset()
{
    *this = {};
}

int PitchFollower::noteOf (const HarmonicPitch::Fundamental& fundamental)
{
    const auto place = (HarmonicPitch::octaveCount - 1 - fundamental.octave) * HarmonicPitch::binsPerOctave + fundamental.bin;
    return (place + 1) / 4;
}

HarmonicPitch::Fundamental PitchFollower::followHeld (const Table& levels, const Table& tones, const Table& centres) const
{
    return HarmonicPitch::evaluateNear (levels, tones, centres, held);
}

PitchFollower::Reading PitchFollower::shownReading() const
{
    if (! showing)
        return {};

    return { true, held.octave, held.bin, held.frequency, held.strongestPartial, held.harmonicShare };
}
