#include "processor/PitchFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

PitchFollower::Reading PitchFollower::next (const Table& levels, const Table& tones, const Table& centres)
{
    const auto best = HarmonicPitch::findFundamental (levels, tones, centres);
    auto heldSalience = 0.0;

    if (showing)
    {
        shownFrames = std::min (shownFrames + 1, framesToSettle);
        const auto current = followHeld (levels, tones, centres);

        if (current.valid && current.harmonicShare >= keptShare)
        {
            held = current;
            heldSalience = current.salience;
            failedFrames = 0;
        }
        else if (++failedFrames >= framesToDrop)
        {
            showing = false;
        }
    }

    propose (best, heldSalience, showing ? earlierSalience (best, centres) : 0.0);
    past[(size_t) nextPast] = { levels, tones };
    nextPast = (nextPast + 1) % framesOfOnset;
    pastFrames = std::min (pastFrames + 1, framesOfOnset);
    return shownReading();
}

double PitchFollower::earlierSalience (const HarmonicPitch::Fundamental& best, const Table& centres) const
{
    if (! best.valid || pastFrames < framesOfOnset)
        return 0.0;

    const auto& before = past[(size_t) nextPast];
    return HarmonicPitch::evaluateNear (before.levels, before.tones, centres, best).salience;
}

void PitchFollower::propose (const HarmonicPitch::Fundamental& best, double heldSalience, double bestBefore)
{
    const auto note = best.valid ? noteOf (best) : -1;

    // A note an octave, a twelfth, two octaves or two octaves and a third from the one shown
    // shares its partials: the one that explains them best takes over as soon as it leads (a low
    // note's fundamental arriving, or a note an octave up, which the one shown holds as its 2nd
    // harmonic). Where the note shown is a harmonic of the new one and the new one's fundamental
    // sounds, salience, which counts the low octaves less, does not hold it back. Another note
    // must lead by a margin, so that a chord's notes of equal weight do not take turns.
    const auto apart = showing ? std::abs (noteOf (held) - note) : 0;
    const auto combOfHeld = showing && best.combDivisor > 1 && std::abs (std::log2 (held.frequency / (best.frequency * best.combDivisor))) < 1.0 / 24.0;
    const auto related = apart == 12 || apart == 19 || apart == 24 || apart == 28 || combOfHeld;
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
    const auto leads = best.valid && share >= (fundamentalOfHeld || combOfHeld ? keptShare : proposedShare) && (! showing || (note != noteOf (held) && outweighs));

    if (! leads)
    {
        proposedFrames = 0;
        return;
    }

    proposedFrames = note == proposedNote ? proposedFrames + 1 : 1;
    proposedNote = note;

    if (proposedFrames >= framesToShow)
    {
        held = best;
        showing = true;
        shownFrames = 0;
        failedFrames = 0;
        proposedFrames = 0;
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
