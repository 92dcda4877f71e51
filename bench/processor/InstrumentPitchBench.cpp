// The pitch readout on real instruments, side by side with aubio's yin pitch tracker: notes of
// General MIDI programs of the FluidR3 sound font across each instrument's range, a bass line of
// short notes, a tune of held notes on four instruments, and unpitched sound (noise, the drum kit). The readout is the display's, hop by hop
// (the engine on the hop grid, each frame passed to the PitchFollower); yin reads the same signal
// with a 4096-sample window and the same hop. A note is named right when the name at 0.5 s and at
// 1.0 s after its onset is its key's; where the note's partials have faded below the display's
// range by then (high piano notes do within half a second), at the last hop before that moment at
// which they stood above it, for the readout and yin alike, as the readout rightly names nothing the display does not show. The figures are counters and their timings mean nothing,
// except FollowerFrame: what one display tick of the readout costs on the message thread (the
// follower's frame on a held piano chord), beside YinHop, what the peer costs for one hop.

#include "../../tests/support/GeneralMidiSynth.h"
#include "../../tests/support/HopReadout.h"
#include "PinkNoise.h"
#include "processor/PluginProcessor.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int hop = 512;
constexpr double tuning = 440.0;

struct Instrument
{
    const char* name;
    int program, lowest, highest;
};

// General MIDI programs (0 the grand piano) and the keys they are played on, every third one.
const Instrument instruments[] = {
    { "piano", 0, 21, 108 },   { "organ", 19, 36, 96 },  { "clarinet", 71, 50, 91 },
    { "trumpet", 56, 55, 82 }, { "cello", 42, 36, 76 },  { "violin", 40, 55, 100 },
    { "guitar", 24, 40, 84 },  { "bass", 33, 28, 60 },   { "voice", 52, 48, 79 },
};
constexpr int keyStep = 3;
constexpr double momentsAfterOnset[] = { 0.5, 1.0 };

// The drums of the kit: kicks, snares, clap, toms, hi-hats, cymbals.
constexpr int drumKeys[] = { 35, 36, 38, 39, 40, 41, 42, 45, 46, 49, 51, 52, 55, 57 };

/** The key a frequency names at the tuning. */
int keyOf (double hz)
{
    return (int) std::lround (69.0 + 12.0 * std::log2 (hz / tuning));
}

GeneralMidiSynth& synth()
{
    static GeneralMidiSynth instance (rate);
    return instance;
}

/** yin's frequency after each hop of the signal, 0 where it finds none. */
std::vector<double> yinReadings (const std::vector<float>& signal)
{
    auto* pitch = new_aubio_pitch ("yin", 4096, hop, (uint_t) rate);
    aubio_pitch_set_unit (pitch, "Hz");
    auto* in = new_fvec (hop);
    auto* out = new_fvec (1);
    std::vector<double> readings;

    for (size_t start = 0; start + hop <= signal.size(); start += hop)
    {
        for (int i = 0; i < hop; ++i)
            fvec_set_sample (in, signal[start + (size_t) i], (uint_t) i);

        aubio_pitch_do (pitch, in, out);
        readings.push_back (fvec_get_sample (out, 0));
    }

    del_fvec (out);
    del_fvec (in);
    del_aubio_pitch (pitch);
    return readings;
}

struct Score
{
    int notes = 0, readoutRight = 0, peerRight = 0;
    std::vector<double> disagreements; // cents, where both name the note
    std::vector<std::string> misses;   // what the readout named instead
};

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) std::min<double> ((double) values.size() - 1.0, std::floor (share * (double) values.size()))];
}

/** The hop whose reading is taken `seconds` into the signal. */
size_t hopAt (double seconds)
{
    return (size_t) std::max (0.0, std::floor (seconds * rate / hop) - 1.0);
}

/** The level in dB of the key's loudest partial after hop n: the loudest of the bins nearest
    its first eight harmonics and those beside them. */
double noteLevel (const HopReadout& readout, size_t n, int key)
{
    const auto& centres = readout.centres;
    const auto lowest = centres[HarmonicPitch::octaveCount - 1][0];
    const auto fundamental = tuning * std::exp2 ((key - 69) / 12.0);
    auto loudest = 0.0;

    for (int h = 1; h <= HarmonicPitch::harmonicCount; ++h)
    {
        const auto place = (int) std::lround (HarmonicPitch::binsPerOctave * std::log2 (h * fundamental / lowest));

        for (int i = std::max (0, place - 1); i <= std::min (HarmonicPitch::binCount - 1, place + 1); ++i)
        {
            const auto octave = (size_t) (HarmonicPitch::octaveCount - 1 - i / HarmonicPitch::binsPerOctave);
            loudest = std::max (loudest, readout.hopLevels[n][octave][(size_t) (i % HarmonicPitch::binsPerOctave)]);
        }
    }

    return loudest > 0.0 ? 20.0 * std::log10 (loudest) : -300.0;
}

/** The hop whose reading is judged for the moment: hopAt, or the last hop before it at which
    the note stood above the display's range. The sound as a whole may stand above the range
    after the note has faded (a piano's body rumbles on), where the readout rightly names
    nothing. */
size_t judgedHop (const HopReadout& readout, double seconds, int key)
{
    auto n = std::min (hopAt (seconds), readout.hopLevels.size() - 1);

    while (n > 0 && noteLevel (readout, n, key) < HopReadout::rangeMin)
        --n;

    return n;
}

/** Scores one note: each moment's reading of the readout and of yin against the key. */
void scoreNote (Score& score, int key, const HopReadout& hopReadout, const std::vector<PitchFollower::Reading>& readout,
                const std::vector<double>& peer, const double* moments, size_t momentCount)
{
    auto readoutRight = true, peerRight = true;

    for (size_t m = 0; m < momentCount; ++m)
    {
        const auto n = judgedHop (hopReadout, moments[m], key);
        const auto& reading = readout[n];
        const auto named = reading.shown && keyOf (reading.frequency) == key;
        const auto peerNamed = peer[n] > 0.0 && keyOf (peer[n]) == key;

        if (! named)
            score.misses.push_back (std::to_string (key) + "->" + (reading.shown ? std::to_string (keyOf (reading.frequency)) : "none"));

        if (named && peerNamed)
            score.disagreements.push_back (std::abs (1200.0 * std::log2 (reading.frequency / peer[n])));

        readoutRight = readoutRight && named;
        peerRight = peerRight && peerNamed;
    }

    ++score.notes;
    score.readoutRight += readoutRight ? 1 : 0;
    score.peerRight += peerRight ? 1 : 0;
}

Score scoreInstrument (const Instrument& instrument)
{
    Score score;

    for (int key = instrument.lowest; key <= instrument.highest; key += keyStep)
    {
        const auto signal = synth().render (instrument.program, { { key, 0.0, 1.2, 100 } }, 1.3);
        HopReadout readout (rate, tuning);
        const auto readings = readout.read (signal);

        // A key the sound font leaves silent (the violin's A#6) is no note played.
        if (readout.loudestLevel() < HopReadout::rangeMin)
            continue;

        scoreNote (score, key, readout, readings, yinReadings (signal), momentsAfterOnset, std::size (momentsAfterOnset));
    }

    return score;
}

/** Notes played one after another on a program, each `seconds` long, each read `readAfter`
    seconds after its onset. */
Score scoreLine (int program, const std::vector<int>& keys, double seconds, double readAfter)
{
    std::vector<GeneralMidiSynth::Note> notes;

    for (size_t i = 0; i < keys.size(); ++i)
        notes.push_back ({ keys[i], seconds * (double) i, seconds, 100 });

    const auto signal = synth().render (program, notes, seconds * (double) keys.size() + 0.5);
    HopReadout readout (rate, tuning);
    const auto readings = readout.read (signal);
    const auto peer = yinReadings (signal);
    Score score;

    for (const auto& note : notes)
    {
        const double moment = note.start + readAfter;
        scoreNote (score, note.key, readout, readings, peer, &moment, 1);
    }

    return score;
}

/** Sixteen notes of half a second from E1 to G2 on the fingered bass, each read 0.4 s in. */
Score scoreBassLine()
{
    std::vector<int> keys;

    for (int i = 0; i < 16; ++i)
        keys.push_back (28 + i);

    return scoreLine (33, keys, 0.5, 0.4);
}

struct Melody
{
    const char* name;
    int program;
};

// A tune of held notes, each starting as the one before ends: a note shown for a while must still
// give way to the next at once.
const Melody melodies[] = { { "piano", 0 }, { "strings", 48 }, { "violin", 40 }, { "organ", 19 } };
const std::vector<int> tune { 60, 64, 62, 67, 65, 69, 67, 72, 71, 67, 64, 60 };
constexpr double tuneNoteSeconds = 0.8;
constexpr double tuneReadAfter = 0.4;
/** The same tune read sooner: a musician follows a melody by its onsets, not half a second on. */
constexpr double tuneReadEarly = 0.2;

/** The share of frames with a readout over a stretch of unpitched sound. */
double unpitchedShare (const std::vector<float>& signal, double from, double to)
{
    HopReadout readout (rate, tuning);
    const auto readings = readout.read (signal);
    auto frames = 0, shown = 0;

    for (auto n = hopAt (from); n < readings.size() && readout.secondsOf (n) <= to; ++n)
    {
        ++frames;
        shown += readings[n].shown ? 1 : 0;
    }

    return frames > 0 ? (double) shown / frames : 0.0;
}

double drumShare()
{
    std::vector<GeneralMidiSynth::Note> hits;

    for (size_t i = 0; i < std::size (drumKeys); ++i)
        hits.push_back ({ drumKeys[i], (double) i, 0.2, 110 });

    const auto seconds = (double) std::size (drumKeys);
    return unpitchedShare (synth().renderDrums (hits, seconds), 0.0, seconds);
}

double noiseShare (bool pink)
{
    PinkNoise noise (7);
    std::mt19937 random (11);
    std::normal_distribution<double> white;
    std::vector<float> signal ((size_t) (4.0 * rate));

    for (auto& sample : signal)
        sample = (float) (0.1 * (pink ? noise.next() / 3.0 : white (random)));

    return unpitchedShare (signal, 0.5, 4.0);
}

const Score& instrumentScore (size_t index)
{
    static std::map<size_t, Score> scores;

    if (auto found = scores.find (index); found != scores.end())
        return found->second;

    return scores.emplace (index, scoreInstrument (instruments[index])).first->second;
}

void reportScore (benchmark::State& state, const Score& score, double target)
{
    const auto share = (double) score.readoutRight / std::max (1, score.notes);
    const auto peerShare = (double) score.peerRight / std::max (1, score.notes);
    state.counters["notes"] = score.notes;
    state.counters["readoutRight"] = share;
    state.counters["peerRight"] = peerShare;
    state.counters["medianCents"] = percentile (score.disagreements, 0.5);
    state.counters["p90Cents"] = percentile (score.disagreements, 0.9);
    state.counters["meets"] = share >= target && share >= peerShare ? 1.0 : 0.0;
    std::string misses;

    for (const auto& miss : score.misses)
        misses += miss + " ";

    state.SetLabel (misses);
}

void instrumentNotes (benchmark::State& state, size_t index)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (instrumentScore (index));

    reportScore (state, instrumentScore (index), 0.97);
}

void instrumentTable (benchmark::State& state)
{
    Score all;

    for (auto _ : state)
        for (size_t i = 0; i < std::size (instruments); ++i)
            benchmark::DoNotOptimize (instrumentScore (i));

    for (size_t i = 0; i < std::size (instruments); ++i)
    {
        const auto& score = instrumentScore (i);
        all.notes += score.notes;
        all.readoutRight += score.readoutRight;
        all.peerRight += score.peerRight;
        all.disagreements.insert (all.disagreements.end(), score.disagreements.begin(), score.disagreements.end());
    }

    reportScore (state, all, 0.97);
}

void bassLine (benchmark::State& state)
{
    static const auto score = scoreBassLine();

    for (auto _ : state)
        benchmark::DoNotOptimize (score);

    reportScore (state, score, 15.0 / 16.0);
    state.counters["readoutOf16"] = score.readoutRight;
    state.counters["peerOf16"] = score.peerRight;
}

void melodyLine (benchmark::State& state, size_t index, double readAfter)
{
    const auto score = scoreLine (melodies[index].program, tune, tuneNoteSeconds, readAfter);

    for (auto _ : state)
        benchmark::DoNotOptimize (score);

    reportScore (state, score, 1.0);
}

void unpitched (benchmark::State& state, int kind)
{
    const auto share = kind == 0 ? noiseShare (true) : kind == 1 ? noiseShare (false) : drumShare();

    for (auto _ : state)
        benchmark::DoNotOptimize (share);

    state.counters["framesWithReadout"] = share;
    state.counters["meets"] = share <= 0.05 ? 1.0 : 0.0;
}
struct Chord
{
    const char* name;
    int program;
    std::vector<int> keys;
};

const Chord chords[] = {
    { "pianoCMajor", 0, { 60, 64, 67 } },
    { "stringsAMinor", 48, { 57, 60, 64 } },
    { "organGMajor", 19, { 55, 59, 62 } },
};

/** A chord held for 3 s, read from 0.3 s to 2.9 s: the share of hops naming one of its keys
    exactly, and how often the name changes; the label lists the keys named, each with the time
    in seconds it is first named (-1 for none). */
void heldChord (benchmark::State& state, size_t index)
{
    const auto& chord = chords[index];
    std::vector<GeneralMidiSynth::Note> notes;

    for (const auto key : chord.keys)
        notes.push_back ({ key, 0.0, 3.0, 90 });

    HopReadout readout (rate, tuning);
    const auto readings = readout.read (synth().render (chord.program, notes, 3.1));
    auto hops = 0, onChordNote = 0, changes = 0, last = -1;
    std::string named;

    for (auto n = hopAt (0.3); n < hopAt (2.9); ++n)
    {
        const auto key = readings[n].shown ? keyOf (readings[n].frequency) : -1;
        ++hops;
        onChordNote += std::find (chord.keys.begin(), chord.keys.end(), key) != chord.keys.end() ? 1 : 0;
        changes += n > hopAt (0.3) && key != last ? 1 : 0;

        if (n == hopAt (0.3) || key != last)
            named.append (named.empty() ? "" : " ").append (std::to_string (key)).append ("@").append (juce::String (readout.secondsOf (n), 2).toStdString());

        last = key;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (onChordNote);

    state.counters["onChordNote"] = (double) onChordNote / hops;
    state.counters["changes"] = changes;
    state.counters["meets"] = onChordNote == hops && changes == 0 ? 1.0 : 0.0;
    state.SetLabel (named);
}

/** The tables of one analysis frame, as the display reads them. */
struct AnalysisFrame
{
    HarmonicPitch::Table levels {}, tones {}, centres {};
};

/** The frames after each hop of `signal` from hop `first` (0 the first) on, every octave
    analysed after each. */
std::vector<AnalysisFrame> analysisFrames (const std::vector<float>& signal, size_t first)
{
    Cqt::ConstantQTransform<48, 10> engine;

    for (int k = 0; k < 10; ++k)
        engine.setHopSize (k, AudioPluginAudioProcessor::hopSizeOf (k));

    engine.prepare (rate, hop);
    std::vector<double> block (hop);
    std::vector<AnalysisFrame> frames;

    for (size_t start = 0, n = 0; start + hop <= signal.size(); start += hop, ++n)
    {
        std::copy_n (signal.begin() + (std::ptrdiff_t) start, hop, block.begin());
        engine.inputBlock (block.data(), hop);

        if (n < first)
            continue;

        auto& frame = frames.emplace_back();

        for (int k = 0; k < 10; ++k)
        {
            engine.transformOctaveWithTones ({ 0, k, 0 });

            for (size_t b = 0; b < 48; ++b)
            {
                frame.levels[(size_t) k][b] = AudioPluginAudioProcessor::magnitudeOf (engine.getOctaveResult (k)[b]);
                frame.tones[(size_t) k][b] = engine.getOctaveToneFrequencies (k)[b];
                frame.centres[(size_t) k][b] = engine.getBinFrequencies()[(size_t) k][b].load();
            }
        }
    }

    return frames;
}

/** One display tick of the readout on a held piano chord's frame 1 s in. */
void followerFrame (benchmark::State& state)
{
    static const auto signal = synth().render (0, { { 48, 0.0, 1.5, 100 }, { 64, 0.0, 1.5, 100 }, { 67, 0.0, 1.5, 100 } }, 1.0);
    static const auto frame = analysisFrames (signal, signal.size() / hop - 1).back();
    PitchFollower follower;

    for (auto _ : state)
        benchmark::DoNotOptimize (follower.next (frame.levels, frame.tones, frame.centres));
}

/** One display tick of the readout, on average over every frame of the tune on the violin, its
    note changes included (the follower starts afresh with each pass). */
void followerTune (benchmark::State& state)
{
    std::vector<GeneralMidiSynth::Note> notes;

    for (size_t i = 0; i < tune.size(); ++i)
        notes.push_back ({ tune[i], tuneNoteSeconds * (double) i, tuneNoteSeconds, 100 });

    static const auto frames = analysisFrames (synth().render (40, notes, tuneNoteSeconds * (double) tune.size()), 0);
    PitchFollower follower;
    size_t n = 0;

    for (auto _ : state)
    {
        if (n == frames.size())
        {
            follower.reset();
            n = 0;
        }

        benchmark::DoNotOptimize (follower.next (frames[n].levels, frames[n].tones, frames[n].centres));
        ++n;
    }
}

/** The peer's cost for the same: one hop of yin (4096-sample window) on the held piano chord. */
void yinHop (benchmark::State& state)
{
    const auto signal = synth().render (0, { { 48, 0.0, 1.5, 100 }, { 64, 0.0, 1.5, 100 }, { 67, 0.0, 1.5, 100 } }, 1.5);
    auto* pitch = new_aubio_pitch ("yin", 4096, hop, (uint_t) rate);
    aubio_pitch_set_unit (pitch, "Hz");
    auto* in = new_fvec (hop);
    auto* out = new_fvec (1);
    size_t start = 0;

    for (auto _ : state)
    {
        start = start + 2 * hop <= signal.size() ? start + hop : 0;

        for (int i = 0; i < hop; ++i)
            fvec_set_sample (in, signal[start + (size_t) i], (uint_t) i);

        aubio_pitch_do (pitch, in, out);
        benchmark::DoNotOptimize (fvec_get_sample (out, 0));
    }

    del_fvec (out);
    del_fvec (in);
    del_aubio_pitch (pitch);
}
} // namespace

int main (int argc, char** argv)
{
    if (! synth().isLoaded())
        return 1;

    for (size_t i = 0; i < std::size (instruments); ++i)
        benchmark::RegisterBenchmark ((std::string ("Instrument/") + instruments[i].name).c_str(), instrumentNotes, i)->Iterations (1);

    benchmark::RegisterBenchmark ("Instrument/wholeTable", instrumentTable)->Iterations (1);
    benchmark::RegisterBenchmark ("BassLine/E1toG2", bassLine)->Iterations (1);
    for (size_t i = 0; i < std::size (melodies); ++i)
        benchmark::RegisterBenchmark ((std::string ("Melody/") + melodies[i].name).c_str(), melodyLine, i, tuneReadAfter)->Iterations (1);

    for (size_t i = 0; i < std::size (melodies); ++i)
        benchmark::RegisterBenchmark ((std::string ("MelodyEarly/") + melodies[i].name).c_str(), melodyLine, i, tuneReadEarly)->Iterations (1);

    benchmark::RegisterBenchmark ("Unpitched/pinkNoise", unpitched, 0)->Iterations (1);
    benchmark::RegisterBenchmark ("Unpitched/whiteNoise", unpitched, 1)->Iterations (1);
    benchmark::RegisterBenchmark ("Unpitched/drumKit", unpitched, 2)->Iterations (1);
    for (size_t i = 0; i < std::size (chords); ++i)
        benchmark::RegisterBenchmark ((std::string ("Chord/") + chords[i].name).c_str(), heldChord, i)->Iterations (1);

    benchmark::RegisterBenchmark ("FollowerFrame", followerFrame)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("FollowerTune", followerTune)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("YinHop", yinHop)->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
