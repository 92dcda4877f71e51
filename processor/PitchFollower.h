#pragma once

#include "processor/HarmonicPitch.h"

/** The note the pitch readout names, followed from frame to frame of the analysis.

    Each frame's most salient fundamental (HarmonicPitch) is a proposal. A note is shown once the
    same note has led for a few frames with most of the frame's energy in its partials, so noise
    and drums, whose energy is not gathered in a harmonic series, show nothing. A shown note is
    kept while its own series holds a fair share of the energy, until another note leads it for a
    few frames (one that is not its harmonic only once it has just arrived), so a held note does
    not flicker, a note with vibrato stays on its note, a held chord keeps one name, and a
    decaying note keeps its name. A low note is named from its upper
    harmonics, which the short frames of the upper octaves show first; should its fundamental's
    long frame, once filled, show it an octave lower, the name follows at the next frames. The
    next note of a legato line is named from the brief octaves, whose frames show its start and
    the end of the note before first, while the octave below still holds the note before.

    Plain C++; one instance per display. Message thread; no allocation, no locks.
*/
class PitchFollower
{
public:
    using Table = HarmonicPitch::Table;

    /** What the readout shows after a frame. */
    struct Reading
    {
        /** False while no note is shown. */
        bool shown = false;
        /** The named fundamental's bin, octave as in the tables (0 the highest), and its
            frequency in Hz combined from its partials. */
        int octave = 0;
        int bin = 0;
        double frequency = 0.0;
        /** The magnitude of the note's strongest partial, linear as in the tables. */
        double strongestPartial = 0.0;
        /** The share of the frame's energy in the note's partials, 0 to 1. */
        double harmonicShare = 0.0;
    };

    /** A note is proposed while this share of the frame's energy lies in its partials... */
    static constexpr double proposedShare = 0.6;
    /** ...for this many frames in a row, as the leading candidate, before it is shown. */
    static constexpr int framesToShow = 3;
    /** A shown note is kept while its series holds this share of the energy; failing that for
        this many frames in a row, it goes. */
    static constexpr double keptShare = 0.2;
    static constexpr int framesToDrop = 8;
    /** Another note replaces the one shown once it leads with this many times its salience for
        `framesToShow` frames: half as much again, so that of a held chord's notes, which decay
        at their own rates, the one shown stays while the chord is held. */
    static constexpr double switchingSalience = 1.5;
    /** A note whose harmonic (2nd, 3rd, 4th or 5th) is the note shown, and whose own fundamental
        sounds at this share of the shown note's strongest partial, takes over as soon as it leads
        for `framesToShow` frames with `keptShare` of the energy: the note shown was that
        harmonic, named while the fundamental's longer frame filled. So does the fundamental of
        a comb of partials one of which is the note shown (HarmonicPitch), whose own fundamental
        need not sound: the comb explains that note's partials and those between them. */
    static constexpr double fundamentalShare = 0.5;
    /** A note shown for this many frames (about 0.65 s of display ticks) whose own fundamental
        sounds at `fundamentalShare` of its strongest partial is a note played: a note below it
        then takes over only where its own fundamental sounds as strongly (as above), no longer
        by salience, which a held chord's root that no key plays gathers from the chord's notes. */
    static constexpr int framesToSettle = 43;
    /** Another note that is not a harmonic of the note shown replaces it by salience only where
        it has arrived: its salience is this many times what it was `framesOfOnset` frames
        before (about half a second of display ticks, longer than a new note takes to outweigh
        the one before in the frames, which still hold it). A held chord's notes swell in turn,
        each a little; a note played rises from nothing. */
    static constexpr double onsetRise = 2.5;
    static constexpr int framesOfOnset = 32;
    /** The brief octaves (HarmonicPitch, from 523 Hz up, frames of 0.13 s and shorter) show a
        note's end and the next note's start first, while the octave below still holds the note
        before. The next note is looked for where the note shown fades there, its salience there
        under `fadingShare` of what it was `framesOfFade` frames before (about 0.1 s of display
        ticks), or where the energy there that its partials leave unexplained has risen
        `onsetRise` times over `framesOfOnset` frames... */
    static constexpr double fadingShare = 0.7;
    static constexpr int framesOfFade = 8;
    /** No next note is looked for while the note shown's partials hold more than this share of
        the brief octaves' energy. */
    static constexpr double overtakenShare = 0.8;
    /** ...and a note found there that has arrived (as above) and is not a harmonic of the note
        shown takes over once it outweighs it in the brief octaves by this much, with
        `proposedShare` of the energy there, for `framesToShow` frames: the next note of a legato
        line, named while the long frames still hold the one before. */
    static constexpr double overtakingSalience = 1.0;

    /** Takes the next frame: `levels` linear magnitudes, `tones` tone frequencies in Hz,
        `centres` bin centre frequencies, as HarmonicPitch reads them. */
    Reading next (const Table& levels, const Table& tones, const Table& centres);

    /** Forgets the note shown and every count: the next frame starts afresh. */
    void reset();

private:
    /** The note number of a fundamental: quarter-semitone bins, four to a note, bin 0 a C. */
    static int noteOf (const HarmonicPitch::Fundamental& fundamental);

    /** The held note's series in this frame: the best of the candidates at its bin and the bins
        beside it, so that a note with vibrato is followed across them. */
    HarmonicPitch::Fundamental followHeld (const Table& levels, const Table& tones, const Table& centres) const;

    /** True where `best` leads the note shown (or, with none shown, leads at all). */
    bool leads (const HarmonicPitch::Fundamental& best, double heldSalience, double bestBefore) const;

    /** Counts the frames in which `leader` leads (or the run ends, for none), and shows it once
        it has led long enough. */
    void propose (const HarmonicPitch::Fundamental* leader);

    /** The next note that takes over from the note shown (see `overtakingSalience`), or an
        invalid one for none; `heldBrief` is the note shown's salience in the brief octaves and
        `unexplained` the energy there that its partials leave unexplained. Searches the frame
        again, without the note shown's partials, only while a next note may be starting. */
    HarmonicPitch::Fundamental overtaking (const Table& levels, const Table& tones, const Table& centres, double heldBrief, double unexplained);

    /** The energy (sum of squared magnitudes) of the brief octaves. */
    static double briefEnergyOf (const Table& levels);

    /** `levels` without the bins of the note shown's partials and the two bins either side. */
    Table withoutHeld (const Table& levels, const Table& centres) const;

    /** True for notes an octave, a twelfth, two octaves or two octaves and a third apart, or for
        a comb's fundamental one of whose partials is `shown`: they share their partials. */
    static bool isRelated (const HarmonicPitch::Fundamental& shown, const HarmonicPitch::Fundamental& other);

    /** True for the fundamental of a comb one of whose partials is `shown`. */
    static bool isCombOf (const HarmonicPitch::Fundamental& shown, const HarmonicPitch::Fundamental& other);

    Reading shownReading() const;

    /** The salience `best` had `framesOfOnset` frames ago (0 before that many frames were seen). */
    double earlierSalience (const HarmonicPitch::Fundamental& best, const Table& centres) const;

    /** The frames of the last `framesOfOnset` ticks, the oldest at `nextPast` once filled. */
    struct PastFrame
    {
        Table levels {}, tones {};
        /** The energy of the brief octaves that the note shown left unexplained (all of it with
            none shown). */
        double unexplainedBrief = 0.0;
    };
    std::array<PastFrame, framesOfOnset> past {};
    int nextPast = 0;
    int pastFrames = 0;

    /** The note shown's salience in the brief octaves over the last `framesOfFade` frames, the
        oldest at `nextFade` once filled; counted from when it was shown. */
    std::array<double, framesOfFade> heldBriefSalience {};
    int nextFade = 0;
    int fadeFrames = 0;

    HarmonicPitch::Fundamental held;
    bool showing = false;
    int proposedNote = -1;
    int proposedFrames = 0;
    int failedFrames = 0;
    int shownFrames = 0;
};
