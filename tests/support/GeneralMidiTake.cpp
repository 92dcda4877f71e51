/*
 * Turns a list of MIDI keys into a stereo WAV file, and makes copies of such a file shifted in
 * pitch. Rendering goes from keys to timed notes, through the synthesiser to one mono signal, and
 * from there into both channels of the file. Detuning reads a finished file back, resamples it as
 * a whole in memory and writes the result, so it needs no synthesiser. The takes listed at the end
 * are plain data until they are rendered.
 */
#include "GeneralMidiTake.h"

#include "GeneralMidiSynth.h"
#include "tools/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <soxr.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double takeRate = 44100.0;
} // namespace

juce::File GeneralMidiTake::render (const juce::File& folder, const juce::String& name) const
{
    // An earlier file of that name goes first, so that after a failed load of the sound font the
    // returned path names no file rather than an old take.
    const auto wav = folder.getChildFile (name + ".wav");
    wav.deleteFile();
    GeneralMidiSynth synth (takeRate);

    if (! synth.isLoaded())
        return wav;

    std::vector<GeneralMidiSynth::Note> notes;

    for (size_t i = 0; i < keys.size(); ++i)
        notes.push_back ({ keys[i], noteSeconds * (double) i, noteSeconds, 100 });

    // Twenty keys of 0.6 s give 12 s of notes and 1 s of fading, 573300 samples at 44.1 kHz.
    const auto played = synth.render (program, notes, noteSeconds * (double) keys.size() + 1.0, modulation);
    juce::AudioBuffer<float> buffer (2, (int) played.size());

    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom (channel, 0, played.data(), (int) played.size());

    // A write that fails may leave part of a file, which callers would take for a finished one.
    if (! TestSignal::write (buffer, takeRate, TestSignal::Format::wav, wav))
        wav.deleteFile();

    return wav;
}

bool GeneralMidiTake::detune (const juce::File& original, double cents, const juce::File& copy)
{
    juce::WavAudioFormat format;
    // The released stream passes to the format: the reader owns it, and `true` has it deleted if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (original.createInputStream().release(), true));

    if (reader == nullptr || reader->numChannels != 2)
        return false;

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> planar (2, length);
    reader->read (&planar, 0, length, 0, true, true);

    // Played faster by the ratio, the samples come at ratio x rate: resampled back to the rate.
    const auto rate = reader->sampleRate;
    const auto ratio = std::exp2 (cents / 1200.0);
    // Counted in frames, with 64 to spare for rounding: 44100 frames raised by 100 cents (ratio
    // 1.05946) need 41625, so 41689 are reserved. `written` then tells how many were filled.
    const auto outputLength = (size_t) std::ceil (length / ratio) + 64;
    std::vector<float> interleaved ((size_t) length * 2), resampled (outputLength * 2);

    for (int i = 0; i < length; ++i)
        for (int channel = 0; channel < 2; ++channel)
            interleaved[(size_t) (2 * i + channel)] = planar.getSample (channel, i);

    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    size_t written = 0;

    // soxr returns a null pointer on success and an error text otherwise. The null io spec stands
    // for its default, interleaved floats on both sides, hence the interleaving above.
    if (soxr_oneshot (rate * ratio, rate, 2, interleaved.data(), (size_t) length, nullptr, resampled.data(), outputLength, &written,
                      nullptr, &quality, nullptr)
        != nullptr)
        return false;

    juce::AudioBuffer<float> detuned (2, (int) written);

    for (size_t i = 0; i < written; ++i)
        for (int channel = 0; channel < 2; ++channel)
            detuned.setSample (channel, (int) i, resampled[2 * i + (size_t) channel]);

    return TestSignal::write (detuned, rate, TestSignal::Format::wav, copy);
}

std::vector<NamedTake> instrumentTakes()
{
    // Up through the range and down again by other steps, so that no note is played twice in a row.
    return {
        { "piano", { 0, { 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 81, 77, 74, 71, 69, 65, 62, 59, 57, 53 }, 0.6 } },
        { "guitar", { 24, { 40, 45, 50, 55, 59, 64, 67, 71, 76, 74, 69, 65, 62, 57, 53, 48, 43 }, 0.6 } },
        { "organ", { 19, { 36, 43, 48, 55, 60, 67, 72, 79, 77, 74, 69, 65, 62, 57, 53, 50, 45, 41 }, 0.6 } },
        { "strings", { 48, { 55, 60, 64, 67, 72, 76, 79, 84, 81, 77, 74, 71, 69, 65, 62, 59, 57 }, 0.8 } },
        { "violin", { 40, { 55, 62, 67, 69, 71, 74, 76, 79, 81, 83, 78, 75, 72, 70, 68, 66, 64, 61, 58 }, 0.8, 64 } },
        { "choir", { 52, { 48, 52, 55, 57, 60, 64, 67, 72, 69, 65, 62, 59, 56, 53, 50 }, 0.8 } },
    };
}
