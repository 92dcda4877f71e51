/*
 * Runs the render tool and the test signal tool at the edges of what they accept: wrong arguments,
 * damaged or unreadable files, extreme samples, output formats and links. Tests that need input
 * write it into the fixture's folder, start a tool through render or run, and judge it from
 * outside by its exit code, its printed text and the files it leaves. The exit codes sort the
 * outcomes: 0 for a result, 2 for arguments that are refused, 3 for an input, overlay or reference
 * file that cannot be used, 4 for a place that cannot be written. Within a test the order matters,
 * since files and links must exist before the runs and some checks compare the folder before and
 * after.
 */
#include "RenderToolFixture.h"

#include "tools/SpectrogramRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Adds nothing to the base class; it gives these tests a suite name of their own, while the folder
// and the helpers that write files and run the tools come from RenderToolFixture.
class RenderErrors : public RenderToolFixture
{
};

// A refusal has to meet three demands: the case's exit code, a single line of output with the
// error prefix and the case's message, and an unchanged folder. A file for a new case has to be
// made before the folder is counted into before, or the comparison after each run fails.
TEST_F (RenderErrors, EachBadInputGivesItsMessageAndExitCodeAndWritesNothing)
{
    const auto rate = 44100.0;
    const auto wavFile = write (tone (rate, 1.0, 440.0, 0.25), rate, "tone.wav");
    const auto wav = wavFile.getFullPathName();
    // The name ends in .wav although the content is plain text, so the refusal has to come from
    // reading the content and not from the suffix.
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("these are not samples\n"));

    // The first 30 bytes of a good WAV file: the header breaks off inside the format chunk.
    juce::MemoryBlock header;
    ASSERT_TRUE (wavFile.loadFileAsData (header));
    header.setSize (30);
    const auto truncated = folder.getChildFile ("truncated.wav");
    ASSERT_TRUE (truncated.replaceWithData (header.getData(), header.getSize()));
    const auto missing = folder.getChildFile ("missing.wav").getFullPathName();
    const auto out = folder.getChildFile ("out.png").getFullPathName();
    // tone.wav is a file, so no path can exist beneath it. The folder absent is never made, which
    // gives the second way for an output path to lead nowhere.
    const auto notAFolder = folder.getChildFile ("tone.wav").getChildFile ("out.png").getFullPathName();
    const auto noFolder = folder.getChildFile ("absent").getChildFile ("out.png").getFullPathName();
    const auto link = folder.getChildFile ("link.png").getFullPathName();
    // createSymbolicLink is called on the target and given the path of the link. link.png
    // therefore leads to tone.wav, and writing through it would overwrite the input; its case
    // expects the same refusal as naming tone.wav itself.
    ASSERT_TRUE (wavFile.createSymbolicLink (folder.getChildFile ("link.png"), false));
    const auto danglingLink = folder.getChildFile ("dangling.png");
    // The link exists but the folder of its target does not. The expected message names absent,
    // the target's folder, so the tool has to follow the link before it looks at the place to
    // write.
    ASSERT_TRUE (folder.getChildFile ("absent").getChildFile ("target.png").createSymbolicLink (danglingLink, false));
    const auto loop = folder.getChildFile ("loop.png");
    // Two links that point at each other. The first is made while loop2.png does not exist yet,
    // and the second closes the circle, so following either one never reaches a file.
    ASSERT_TRUE (folder.getChildFile ("loop2.png").createSymbolicLink (loop, false));
    ASSERT_TRUE (loop.createSymbolicLink (folder.getChildFile ("loop2.png"), false));

    // Tables for --reference, each damaged in one way.
    const auto table = [this] (const char* name, const std::function<juce::String (int bin)>& lineOf, int bins = 480)
    {
        juce::String text ("frequency_hz\tlevel_db\n");

        for (int bin = 0; bin < bins; ++bin)
            text << lineOf (bin) << "\n";

        const auto file = folder.getChildFile (name);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which does not
        // compile in a lambda that returns a String.
        EXPECT_TRUE (file.replaceWithText (text));
        return file.getFullPathName();
    };
    // 48 bins to the octave from 20 Hz: bin 0 is 20 Hz, bin 48 is 40 Hz and bin 479 about 20186
    // Hz. Three decimals are enough to keep neighbours apart, as even the lowest two differ by
    // about 0.29 Hz.
    const auto goodLine = [] (int bin) { return juce::String (20.0 * std::exp2 (bin / 48.0), 3) + "\t-30"; };
    const auto goodTable = table ("good.tsv", goodLine);
    const auto shortTable = table ("short.tsv", goodLine, 479);
    const auto longTable = table ("long.tsv", goodLine, 481);
    const auto wordTable = table ("word.tsv", [&] (int bin) { return bin == 7 ? juce::String ("27.5\tloud") : goodLine (bin); });
    const auto nanTable = table ("nan.tsv", [&] (int bin) { return bin == 3 ? juce::String ("22\tnan") : goodLine (bin); });
    // Bin 9 is at about 22.78 Hz, so 1 Hz is positive and a finite number but falls below the line
    // before it. Only the order is broken.
    const auto fallingTable = table ("falling.tsv", [&] (int bin) { return bin == 10 ? juce::String ("1\t-30") : goodLine (bin); });
    const auto columnsTable = table ("columns.tsv", [&] (int bin) { return bin == 0 ? juce::String ("20\t-30\t-30") : goodLine (bin); });
    // 21.5 Hz fits between bin 4 at about 21.19 Hz and bin 6 at about 21.81 Hz, which leaves the
    // level as the only fault in this table.
    const auto quietTable = table ("quiet.tsv", [&] (int bin) { return bin == 5 ? juce::String ("21.5\t-250") : goodLine (bin); });
    const auto binaryTable = folder.getChildFile ("binary.tsv");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the file fails as text before any
    // column or number could be judged.
    const char notText[] = { 'f', '\xff', '\xfe', '\n' };
    ASSERT_TRUE (binaryTable.replaceWithData (notText, sizeof (notText)));
    const auto missingTable = folder.getChildFile ("missing.tsv").getFullPathName();
    const auto tsvOut = folder.getChildFile ("profile.tsv").getFullPathName();

    struct Case
    {
        // The arguments go to the tool in this order, so a case can also test how an option takes
        // the words that follow it.
        juce::StringArray arguments;
        int exitCode;
        // A part of the expected line, not the whole of it. Where the line holds a full path, the
        // message keeps to the piece that does not depend on where the test's folder lies.
        const char* message;
    };
    // Some cases fix an order of checks. --cursor 1050,10 stands before --size 1000x800 and is
    // still measured against that size, so its bounds can only be judged once the later option is
    // read. "--range -50 -o" must complain about a lacking value: -o is not taken as the maximum,
    // though -60 and -120 pass as numbers. A second input that does not exist gives code 2 for
    // being one too many, not 3 for being missing.
    const Case cases[] = {
        { { wav, "--profile", "-o", out }, 2, "-o: out.png does not end in .tsv; --profile writes a table" },
        { { wav, "--profile", "--spectrogram" }, 2, "--profile prints the average spectrum and draws no picture: leave out --spectrogram" },
        { { wav, "--profile", "--peak-hold", "--at", "0.5" }, 2, "leave out --peak-hold, --at" },
        { { wav, "--profile", "--estimate-tuning" }, 2, "leave out --estimate-tuning" },
        { { wav, "--profile", "--range", "-60", "0" }, 2, "leave out --range" },
        { { wav, "--profile", "-o", folder.getChildFile ("absent").getChildFile ("p.tsv").getFullPathName() }, 4, "absent does not exist" },
        { { missing, "--profile", "-o", tsvOut }, 3, "missing.wav: no such file" },
        { { wav, "-o", out, "--reference" }, 2, "--reference needs a value" },
        { { wav, "-o", out, "--average", "2" }, 2, "--average: '2' is none of 1, 3, 10 (seconds) and start" },
        { { wav, "-o", out, "--average", "reset" }, 2, "--average: 'reset' is none of" },
        { { wav, "-o", out, "--average" }, 2, "--average needs a value" },
        { { wav, "-o", out, "--spectrogram", "--maximum" }, 2, "--maximum only applies to the display picture" },
        { { wav, "--profile", "--average", "1" }, 2, "leave out --average" },
        { { wav, "-o", out, "--spectrogram", "--reference", goodTable }, 2, "--reference only applies to the display picture" },
        { { wav, "-o", out, "--reference", missingTable }, 3, "missing.tsv does not exist" },
        { { wav, "-o", out, "--reference", folder.getFullPathName() }, 3, "does not exist" },
        { { wav, "-o", out, "--reference", shortTable }, 3, "short.tsv:481: 479 bins where 480 are needed" },
        { { wav, "-o", out, "--reference", longTable }, 3, "long.tsv:482: more than 480 bins" },
        { { wav, "-o", out, "--reference", wordTable }, 3, "word.tsv:9: \"27.5\tloud\" holds something that is not a finite number" },
        { { wav, "-o", out, "--reference", nanTable }, 3, "nan.tsv:5:" },
        { { wav, "-o", out, "--reference", fallingTable }, 3, "falling.tsv:12: the frequencies must be positive and rise from line to line" },
        { { wav, "-o", out, "--reference", columnsTable }, 3, "columns.tsv:2: expected a frequency in Hz and a level in dB separated by a tab" },
        { { wav, "-o", out, "--reference", quietTable }, 3, "quiet.tsv:7: a level below -200 dB" },
        { { wav, "-o", out, "--reference", binaryTable.getFullPathName() }, 3, "binary.tsv is not text (UTF-8)" },
        { { missing, "-o", out }, 3, "missing.wav: no such file" },
        { { folder.getFullPathName(), "-o", out }, 3, "is a directory" },
        { { text.getFullPathName(), "-o", out }, 3, "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file" },
        { { truncated.getFullPathName(), "-o", out }, 3, "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file" },
        { { "-", "-o", out }, 2, "input -: standard input is not read" },
        { { "-o", out }, 2, "no input file given" },
        { { wav }, 2, "no output file given" },
        { { wav, "-o" }, 2, "-o needs a value" },
        { { wav, "-o", "-" }, 2, "-o -: nothing is written to standard output" },
        { { wav, "-o", folder.getChildFile ("out.gif").getFullPathName() }, 2, "out.gif: pictures are written as PNG (.png) or JPEG (.jpg, .jpeg)" },
        { { wav, "-o", folder.getChildFile ("out.wav").getFullPathName(), "--spectrogram" }, 2, "out.wav: pictures are written as PNG" },
        { { wav, missing, "-o", out }, 2, "more than one input file" },
        { { wav, "-o", out, "--colour", "red" }, 2, "unknown option --colour" },
        { { wav, "-o", out, "--channel", "centre" }, 2, "'centre' is not one of left, right, mid, side" },
        { { wav, "-o", out, "--tuning", "500" }, 2, "--tuning: 500 Hz is outside 415.31 to 466.16 Hz" },
        { { wav, "-o", out, "--tuning", "415.29" }, 2, "--tuning: 415.29 Hz is outside" },
        { { wav, "-o", wav }, 2, "is the input file" },
        { { wav, "-o", link }, 2, "is the input file" },
        { { wav, "-o", out, "--width", "200" }, 2, "--width only applies to --spectrogram" },
        { { wav, "-o", out, "--collisions" }, 2, "--collisions compares with the files of --overlay" },
        { { wav, "-o", out, "--spectrogram", "--overlay", wav }, 2, "--overlay only applies to the display picture" },
        { { wav, "-o", out, "--overlay" }, 2, "--overlay needs a value" },
        { { wav, "-o", out, "--overlay", missing }, 3, "missing.wav: no such file" },
        { { wav, "-o", out, "--overlay", text.getFullPathName() }, 3, "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file" },
        { { wav, "-o", out, "--range", "auto" }, 2, "--range auto only applies to --spectrogram" },
        { { wav, "-o", out, "--spectrogram", "--width", "0" }, 2, "--width: 0 is not a whole number from 1 to 16384" },
        { { wav, "-o", out, "--spectrogram", "--from", "0.5", "--to", "0.5" }, 2, "--to: 0.5 s is not after --from 0.5 s" },
        { { wav, "-o", out, "--spectrogram", "--from", "1" }, 2, "--from: 1 s is past the end of tone.wav (1.000 s)" },
        { { wav, "-o", out, "--tuning", "440Hz" }, 2, "--tuning: '440Hz' is not a number" },
        { { wav, "-o", out, "--range", "-120", "0" }, 2, "--range: -120 dB is outside -100 to 40 dB" },
        { { wav, "-o", out, "--range", "0", "-10" }, 2, "the minimum 0 dB is not below the maximum -10 dB" },
        { { wav, "-o", out, "--range", "-10" }, 2, "--range needs two values, MIN MAX" },
        { { wav, "--range", "-50", "-o", out }, 2, "--range needs two values, MIN MAX" },
        { { wav, "-o", out, "--range", "-50", "x" }, 2, "--range: 'x' is not a number" },
        { { wav, "-o", out, "--smoothing", "0.5" }, 2, "--smoothing needs two values, UP DOWN" },
        { { wav, "-o", out, "--smoothing", "0.5", "1.5" }, 2, "--smoothing: 1.5 is outside 0 to 1" },
        { { wav, "-o", out, "--size", "1100" }, 2, "'1100' is not WIDTHxHEIGHT" },
        { { wav, "-o", out, "--size", "0x600" }, 2, "--size: 0x600 is outside 800x460 to 16384x16384" },
        { { wav, "-o", out, "--size", "799x600" }, 2, "--size: 799x600 is outside 800x460" },
        { { wav, "-o", out, "--size", "1100x459" }, 2, "--size: 1100x459 is outside 800x460" },
        { { wav, "-o", out, "--block", "0" }, 2, "--block: 0 is not a whole number from 1 to 16384" },
        { { wav, "-o", out, "--block", "12.5" }, 2, "--block: 12.5 is not a whole number" },
        { { wav, "-o", out, "--at", "-1" }, 2, "--at: -1 s is before the start" },
        { { wav, "-o", out, "--at", "2.5" }, 2, "--at: 2.5 s is past the end of tone.wav (1.000 s)" },
        { { wav, "-o", out, "--spectrogram", "--size", "800x460" }, 2, "--size only applies to the display picture" },
        { { wav, "-o", out, "--freeze-at", "2" }, 2, "--freeze-at: 2 s is past the end of tone.wav (1.000 s)" },
        { { wav, "-o", out, "--freeze-at", "-0.5" }, 2, "--freeze-at: -0.5 s is before the start" },
        { { wav, "-o", out, "--freeze-at", "0.8", "--at", "0.5" }, 2, "--freeze-at: 0.8 s is after the moment shown, --at 0.5 s" },
        { { wav, "-o", out, "--freeze-at" }, 2, "--freeze-at" },
        { { wav, "-o", out, "--tilt", "5" }, 2, "--tilt: 5 dB/oct is none of 0, 3, 4.5 and 6" },
        { { wav, "-o", out, "--tilt", "-3" }, 2, "--tilt: -3 dB/oct is none of 0, 3, 4.5 and 6" },
        { { wav, "-o", out, "--tilt" }, 2, "--tilt" },
        { { wav, "-o", out, "--view", "sideways" }, 2, "--view: 'sideways' is neither bars nor spectrogram" },
        { { wav, "-o", out, "--view" }, 2, "--view" },
        { { wav, "-o", out, "--spectrogram", "--view", "spectrogram" }, 2, "--view only applies to the display picture" },
        { { wav, "-o", out, "--spectrogram", "--tilt", "3" }, 2, "--tilt only applies to the display picture" },
        { { wav, "-o", out, "--cursor", "12" }, 2, "--cursor: '12' is not X,Y in pixels" },
        { { wav, "-o", out, "--cursor", "12,-3" }, 2, "--cursor: '12,-3' is not X,Y in pixels" },
        { { wav, "-o", out, "--cursor", "1100,10" }, 2, "--cursor: 1100,10 lies outside the 1100x600 picture" },
        { { wav, "-o", out, "--cursor", "1050,10", "--size", "1000x800" }, 2, "--cursor: 1050,10 lies outside the 1000x800 picture" },
        { { wav, "-o", out, "--cursor" }, 2, "--cursor" },
        { { wav, "-o", out, "--spectrogram", "--cursor", "5,5" }, 2, "--cursor only applies to the display picture" },
        { { wav, "-o", out, "--spectrogram", "--frequency-axis" }, 2, "--frequency-axis only applies to the display picture" },
        { { wav, "-o", out, "--spectrogram", "--peak-hold", "--readout" }, 2, "--peak-hold, --readout only apply to the display picture" },
        { { wav, "-o", out, "--spectrogram", "--freeze-at", "0.5" }, 2, "--freeze-at only applies to the display picture" },
        { { wav, "-o", notAFolder }, 4, "cannot write" },
        { { wav, "-o", noFolder }, 4, "absent does not exist" },
        { { wav, "-o", folder.getFullPathName() }, 4, "it is a folder" },
        { { wav, "-o", danglingLink.getFullPathName() }, 4, "absent does not exist" },
        { { wav, "-o", loop.getFullPathName() }, 4, "too many levels of symbolic links" },
    };

    // Counted after the last input, link and table is in place and before the first run. The cases
    // share this one count, so a file that one of them leaves behind makes the later ones fail as
    // well.
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    const auto wavSize = wavFile.getSize();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = render (c.arguments);
        // The trailing line break is cut off first, so that the count below is of lines with text.
        // If the tool prints nothing, lines[0] is an empty string in JUCE, and the checks fail
        // without reading out of bounds.
        const auto lines = juce::StringArray::fromLines (result.output.trimEnd());

        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (lines.size(), 1) << result.output;
        EXPECT_TRUE (lines[0].startsWith ("tessiview-render: error: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;

        // Nothing new in the folder, not even a hidden temporary file, and the input intact.
        const auto after = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        EXPECT_EQ (after.size(), before.size());
        EXPECT_EQ (wavFile.getSize(), wavSize);
    }
}

/** A copy of a WAV file's bytes with the size of its data chunk replaced. */
juce::MemoryBlock withDataSize (const juce::MemoryBlock& wav, juce::uint32 claimedBytes)
{
    // Works on a copy, so the caller's block keeps its size field. If no data chunk is found, the
    // copy is returned unchanged.
    juce::MemoryBlock copy (wav);
    auto* bytes = static_cast<char*> (copy.getData());

    // A RIFF file opens with 12 bytes: the tag, the size and the form type. The chunks follow,
    // each with a 4-byte name and a 4-byte size, and the condition keeps those 8 bytes inside the
    // block.
    for (size_t i = 12; i + 8 <= copy.getSize();)
    {
        const auto chunkSize = juce::ByteOrder::littleEndianInt (bytes + i + 4);

        if (std::memcmp (bytes + i, "data", 4) == 0)
        {
            // WAV sizes are little-endian whatever the host is. Only this field changes: the
            // overall RIFF size and the samples stay as they were, so the header contradicts the
            // file's true length.
            const auto little = juce::ByteOrder::swapIfBigEndian (claimedBytes);
            std::memcpy (bytes + i + 4, &little, 4);
            break;
        }

        // Chunks start at even offsets, so one of odd size is followed by a padding byte: a chunk
        // of 5 bytes takes 8 + 5 + 1 = 14. Without the last term the walk would miss the next name
        // by one byte.
        i += 8 + chunkSize + (chunkSize & 1);
    }

    return copy;
}

// A file that is cut short but still holds samples gives a picture, with a warning where its
// header announced a length. One with no samples left is refused. Either way the tool must not
// take its running time or memory from the announced length.
TEST_F (RenderErrors, DamagedOrLyingFilesRenderWhatTheyHoldOrAreRefused)
{
    const auto rate = 44100.0;
    const auto seconds = 2.0;
    const auto wavFile = write (tone (rate, seconds, 440.0, 0.25), rate, "tone.wav");
    const auto aiffFile = write (tone (rate, seconds, 440.0, 0.25), rate, "tone.aiff", TestSignal::Format::aiff);
    const auto flacFile = write (tone (rate, seconds, 440.0, 0.25), rate, "tone.flac", TestSignal::Format::flac);
    juce::MemoryBlock wav, aiff, flac;
    ASSERT_TRUE (wavFile.loadFileAsData (wav));
    ASSERT_TRUE (aiffFile.loadFileAsData (aiff));
    ASSERT_TRUE (flacFile.loadFileAsData (flac));
    // 44100 * 2.0 = 88200 samples per channel, the number that the intact headers carry and that
    // the warnings for the cut copies must repeat.
    const auto announced = juce::String ((int) (rate * seconds));
    const auto frames = (int) (rate * seconds);
    const auto doubleWavFile = writeFloatWav ("tone64.wav", rate, 64, frames, [rate] (int i) { return 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate); });
    const auto mp3File = encodeMp3 (wavFile, "tone.mp3");
    juce::MemoryBlock doubleWav, mp3;
    ASSERT_TRUE (doubleWavFile.loadFileAsData (doubleWav));
    ASSERT_TRUE (mp3File.loadFileAsData (mp3));

    // Takes the block by value, so each case cuts its own copy and the originals stay whole for
    // the next one.
    const auto cut = [] (juce::MemoryBlock data, size_t size) { data.setSize (size); return data; };
    // The samples take 88200 * 2 channels * 3 bytes = 529200 bytes, and what remains of the file
    // is header. Deriving it from the written file spares the cases below a fixed header size.
    const auto headerBytes = wav.getSize() - (size_t) (rate * seconds) * 2 * 3; // 24-bit stereo

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int exitCode;
        juce::StringArray messages; // each must appear in the output
    };
    // The expected counts are whole frames, so the division drops a frame that the cut splits: for
    // cut64.wav (1000 - 44) / 16 = 59.75 gives 59. The lying size 0xfffffff0 is 4294967280 bytes,
    // or 715827880 frames of 6 bytes. "holds only 44" is the start of a number: half of the AIFF
    // file is a little under 44100 frames, because its header takes part of that half.
    const Case cases[] = {
        // Cut to its first 1000 bytes: 149 of 88200 samples left.
        { "cut.wav", cut (wav, 1000), 0, { "warning: cut.wav: the header announces " + announced + " samples", "holds only " + juce::String ((1000 - (int) headerBytes) / 6) } },
        { "cut.aiff", cut (aiff, aiff.getSize() / 2), 0, { "warning: cut.aiff: the header announces " + announced + " samples", "holds only 44" } },
        // Compressed: cut in the middle of a frame, it holds the whole frames before the cut.
        { "cut.flac", cut (flac, flac.getSize() / 2), 0, { "warning: cut.flac: the header announces " + announced + " samples", "holds only 4" } },
        // 4 kB of file whose header claims 4 GB of samples.
        { "lying.wav", withDataSize (cut (wav, 4096), 0xfffffff0u), 0, { "announces 715827880 samples", "holds only " + juce::String ((4096 - (int) headerBytes) / 6) } },
        // 64-bit samples, 16 bytes a frame after a 44-byte header.
        { "cut64.wav", cut (doubleWav, 1000), 0, { "warning: cut64.wav: the header announces " + announced + " samples", "holds only " + juce::String ((1000 - 44) / 16) } },
        // An MP3 file has no announced length: it holds the frames before the cut.
        { "cut.mp3", cut (mp3, mp3.getSize() / 2), 0, {} },
        // The header and nothing after it.
        { "empty.wav", cut (wav, headerBytes), 3, { "error: ", "holds no audio samples" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = folder.getChildFile (c.name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto png = folder.getChildFile ("out.png");
        // The cases before this one left a picture under the same name. It has to go, or the check
        // that empty.wav writes none would find the old file.
        png.deleteFile();

        // The first option draws the whole file as a spectrogram. The second run leaves
        // --spectrogram out and so draws the display picture; both have to cope with the damaged
        // file.
        for (const auto* picture : { "--spectrogram", "--channel" })
        {
            juce::StringArray arguments { input.getFullPathName(), "-o", png.getFullPathName(), picture };

            // --channel needs a value and stands last in the list, so appending mid completes it.
            if (juce::String (picture) == "--channel")
                arguments.add ("mid");

            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto result = render (arguments);
            // A reader that believed lying.wav would go through 715827880 samples, about four and
            // a half hours of sound at 44100 Hz. The bound is wide enough for a slow machine and
            // still catches that.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 30000.0) << picture;
            EXPECT_EQ (result.exitCode, c.exitCode) << result.output;

            for (const auto& message : c.messages)
                EXPECT_TRUE (result.output.contains (message)) << result.output;

            EXPECT_EQ (png.existsAsFile(), c.exitCode == 0);
            // The pattern matches names that begin with a dot, which is where an unfinished output
            // would show up.
            EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";
        }
    }

    // Peak memory of the largest of the children so far: the lying header drove none of it.
    rusage usage {};
    ASSERT_EQ (getrusage (RUSAGE_CHILDREN, &usage), 0);
    // Linux gives ru_maxrss in kB, so the limit is 400 MB, well below the 4 GB that lying.wav
    // claims. RUSAGE_CHILDREN counts only children that have ended and been waited for, hence the
    // check comes after the runs.
    EXPECT_LT (usage.ru_maxrss, 400 * 1024) << "kB";
}

// Extreme samples are valid input: the tool has to end with code 0 and a picture that can be
// loaded, although infinities and NaN may spread through its sums.
TEST_F (RenderErrors, HugeOrNonFiniteSamplesGiveAPictureInBoundedTime)
{
    // A hang detector, not a speed target: each run is killed and fails after the timeout.
    constexpr int timeoutMs = 60000;
    const auto rate = 44100.0;
    // Both values are captured by copy, because the returned function is called long after the
    // outer lambda has ended and amplitude is gone.
    const auto sine = [rate] (double amplitude)
    { return [rate, amplitude] (int i) { return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate); }; };

    struct Case
    {
        const char* name;
        int bits;
        std::function<double (int)> sample;
    };
    // The amplitudes sit near the limits of their formats. 1e38 still fits a 32-bit float, whose
    // largest value is about 3.4e38, but its square does not. 1e300 fits only a double, and its
    // square overflows even that. infinite.wav has an infinity in one sample of each hundred,
    // starting with the first; nan.wav has one NaN among 44100 samples.
    const Case cases[] = {
        { "huge.wav", 32, sine (1.0e38) },
        { "huge64.wav", 64, sine (1.0e300) },
        { "infinite.wav", 32, [] (int i) { return i % 100 == 0 ? std::numeric_limits<double>::infinity() : 0.0; } },
        { "nan.wav", 32, [] (int i) { return i == 1000 ? std::numeric_limits<double>::quiet_NaN() : 0.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = writeFloatWav (c.name, rate, c.bits, (int) rate, c.sample).getFullPathName();

        // --peak-hold belongs to the display picture and --spectrogram is the other kind, so each
        // signal passes through both ways of drawing.
        for (const auto* picture : { "--spectrogram", "--peak-hold" })
        {
            SCOPED_TRACE (picture);
            const auto png = folder.getChildFile ("out.png");
            // Removed before each run, so that the picture loaded below can only come from this
            // run.
            png.deleteFile();
            const auto result = render ({ input, picture, "-o", png.getFullPathName() }, timeoutMs);
            EXPECT_EQ (result.exitCode, 0) << result.output;
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (png).isValid());
        }
    }

    // The sine's level is far above the highest top of the automatic range, so its row is white.
    const auto spectrogram = folder.getChildFile ("huge.png");
    // huge.wav is the file the loop above wrote for its first case, so this part has to come after
    // the loop.
    const auto input = folder.getChildFile ("huge.wav").getFullPathName();
    const auto result = render ({ input, "--spectrogram", "-o", spectrogram.getFullPathName() }, timeoutMs);
    ASSERT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.contains ("note: the loudest bin reads ")) << result.output;
    EXPECT_TRUE (result.output.contains (" dB; the automatic range tops out at 40 dB, so the picture shows -30 to 40 dB")) << result.output;
    const auto image = juce::ImageFileFormat::loadFrom (spectrogram);
    ASSERT_TRUE (image.isValid());
    // 48 rows to the octave are four to the semitone. Four octaves are 192 rows, and A lies nine
    // semitones above C, another 36, which makes A4 row 228.
    const auto a4Row = 48 * 4 + 36;
    // 40 pixels to the right of the margin lies within the plot. rowToY turns the row of the note
    // into a line of the image, so the test does not depend on how the rows are laid out.
    EXPECT_EQ (image.getPixelAt (SpectrogramRenderer::leftMargin + 40, SpectrogramRenderer::rowToY (a4Row)), juce::Colours::white);
}

// The suffix picks the format whatever its case, a name without one gives PNG or WAV, and an
// output that is a link is written to its target with the link kept.
TEST_F (RenderErrors, OutputsAreWrittenInTheFormatOfTheirNameAndThroughLinks)
{
    const auto rate = 44100.0;
    const auto wav = write (tone (rate, 0.5, 440.0, 0.25), rate, "tone.wav").getFullPathName();
    const auto linkedPicture = folder.getChildFile ("real.png");
    // The target holds other content at first, so finding the right format in it later proves that
    // the tool wrote through the link.
    ASSERT_TRUE (linkedPicture.replaceWithText ("old picture"));
    ASSERT_TRUE (linkedPicture.createSymbolicLink (folder.getChildFile ("link.png"), false));
    const auto linkedSignal = folder.getChildFile ("real.flac");
    ASSERT_TRUE (linkedSignal.replaceWithText ("old signal"));
    ASSERT_TRUE (linkedSignal.createSymbolicLink (folder.getChildFile ("link.flac"), false));

    const auto startsWith = [] (const juce::File& file, const juce::MemoryBlock& magic)
    {
        juce::MemoryBlock bytes;
        // The size is compared first, because memcmp would otherwise read past the end of a file
        // shorter than the signature.
        return file.loadFileAsData (bytes) && bytes.getSize() >= magic.getSize()
               && std::memcmp (bytes.getData(), magic.getData(), magic.getSize()) == 0;
    };
    // The lengths are passed on their own, so the blocks hold no terminating zero that the file
    // would have to match.
    const juce::MemoryBlock png ("\x89PNG", 4), jpeg ("\xff\xd8\xff", 3);

    struct PictureCase
    {
        const char* name;
        const char* written; // where the picture lands
        // A reference to one of the two blocks above, which must therefore outlive the table.
        const juce::MemoryBlock& magic;
    };
    const PictureCase pictures[] = {
        { "picture.png", "picture.png", png },
        { "picture.JPG", "picture.JPG", jpeg },
        { "picture.jpeg", "picture.jpeg", jpeg },
        { "picture", "picture", png },
        { "link.png", "real.png", png },
    };

    for (const auto& c : pictures)
    {
        SCOPED_TRACE (c.name);
        const auto result = render ({ wav, "--spectrogram", "-o", folder.getChildFile (c.name).getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto written = folder.getChildFile (c.written);
        EXPECT_TRUE (startsWith (written, c.magic));
        // The height follows from the margins and the number of rows alone. An image that cannot
        // be decoded has a height of 0, so this also shows that the file is a whole picture and
        // not just a right beginning.
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (written).getHeight(),
                   SpectrogramRenderer::topMargin + SpectrogramRenderer::rowCount + SpectrogramRenderer::bottomMargin);
    }

    const struct SignalCase
    {
        const char* name;
        const char* written;
        const char* formatName;
    } signals[] = {
        { "demo.wav", "demo.wav", "WAV file" },
        { "demo", "demo", "WAV file" },
        { "demo.FLAC", "demo.FLAC", "FLAC file" },
        { "demo.aif", "demo.aif", "AIFF file" },
        { "demo.aiff", "demo.aiff", "AIFF file" },
        { "demo.ogg", "demo.ogg", "Ogg-Vorbis file" },
        { "link.flac", "real.flac", "FLAC file" },
    };
    juce::AudioFormatManager formats;
    // createReaderFor tries the registered formats on the stream, so without this call it would
    // find no reader for any of the files.
    formats.registerBasicFormats();

    for (const auto& c : signals)
    {
        SCOPED_TRACE (c.name);
        const auto result = run (TESSIVIEW_TESTSIGNAL_PATH, { folder.getChildFile (c.name).getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // By content: a name without a suffix names no format.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile (c.written).createInputStream()));
        ASSERT_NE (reader, nullptr);
        // For names such as demo.FLAC the format is checked in the content, so a WAV file written
        // under another suffix would fail here.
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        // Length divided by the file's own rate, so the check holds at whatever rate the tool
        // writes. The tolerance of 0.01 s leaves room for a format that does not keep the exact
        // number of samples.
        EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, 12.0, 0.01);
    }

    // The links are still links, and no temporary file is left.
    EXPECT_TRUE (folder.getChildFile ("link.png").isSymbolicLink());
    EXPECT_TRUE (folder.getChildFile ("link.flac").isSymbolicLink());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (RenderErrors, ChannelsBeyondTheSecondAreNamedInANote)
{
    const auto rate = 44100.0;
    juce::AudioBuffer<float> six (6, (int) rate);
    // A new AudioBuffer holds undefined samples. Only channel 0 gets a tone below, so the other
    // five would carry noise from memory without this.
    six.clear();
    TestSignal::addTone (six, 0, rate, 440.0, 0.25, 0, six.getNumSamples());
    const auto input = write (six, rate, "six.wav").getFullPathName();

    const auto result = render ({ input, "--spectrogram", "-o", folder.getChildFile ("out.png").getFullPathName() });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.contains ("note: six.wav has 6 channels; channels 1 and 2 are analysed as left and right")) << result.output;
}

// A semitone below and above 440 Hz is 415.3047 and 466.1638 Hz. Rounded to two decimals the lower
// one becomes 415.30, just outside that span, as is 466.164; both must still be accepted. The
// table of bad inputs holds the other side, where 415.29 is refused.
TEST_F (RenderErrors, TuningLimitsAsTheEditorShowsThemAreAccepted)
{
    const auto rate = 44100.0;
    const auto input = write (tone (rate, 0.5, 440.0, 0.25), rate, "tone.wav").getFullPathName();

    for (const auto* tuning : { "415.30", "466.16", "415.305", "466.164" })
    {
        SCOPED_TRACE (tuning);
        const auto result = render ({ input, "--spectrogram", "--tuning", tuning, "-o", folder.getChildFile ("out.png").getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
    }
}

TEST_F (RenderErrors, TestSignalAnswersHelpAndRefusesUnknownOptionsWritingNothing)
{
    // Run inside the test's folder, so that a file named after an option would land there.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        // A String and not a plain pointer as in the table of bad inputs, because the last message
        // is put together from the folder's path and a pointer into that temporary would dangle.
        juce::String message;
    };
    const Case cases[] = {
        { { "--help" }, 0, "Usage: tessiview-testsignal OUT.wav" },
        { { "-h" }, 0, "Usage: tessiview-testsignal OUT.wav" },
        { { "--rate", "48000", "out.wav" }, 2, "error: unknown option --rate" },
        { {}, 2, "error: no output file given" },
        { { "a.wav", "b.wav" }, 2, "error: more than one output file given" },
        { { "-" }, 2, "error: output -: nothing is written to standard output" },
        { { "out.mp3" }, 2, "error: out.mp3: the signal is written as WAV (.wav), AIFF (.aif, .aiff), FLAC (.flac) or Ogg Vorbis (.ogg)" },
        { { "absent/out.wav" }, 4, "error: cannot write " + folder.getChildFile ("absent/out.wav").getFullPathName() + ": the folder "
                                       + folder.getChildFile ("absent").getFullPathName() + " does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (TESSIVIEW_TESTSIGNAL_PATH, c.arguments);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // This test writes no input of its own, so the folder must stay empty: a file called
        // --rate, 48000 or a.wav would be counted here.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    const auto help = run (TESSIVIEW_RENDER_PATH, { "-h" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("Usage: tessiview-render"));
    // The working folder belongs to the whole process, so later tests would inherit it. Between
    // the change and this line there are only EXPECT checks, which do not leave the test when they
    // fail; an ASSERT there would skip the way back.
    previous.setAsCurrentWorkingDirectory();
}

TEST_F (RenderErrors, UnreadableFileIsReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";

    const auto rate = 44100.0;
    const auto wav = write (tone (rate, 0.5, 440.0, 0.25), rate, "locked.wav");
    // Takes away every permission, the owner's included. The file can still be deleted afterwards,
    // since that depends on the permissions of its folder.
    ASSERT_EQ (chmod (wav.getFullPathName().toRawUTF8(), 0), 0);

    const auto result = render ({ wav.getFullPathName(), "-o", folder.getChildFile ("out.png").getFullPathName() });
    EXPECT_EQ (result.exitCode, 3);
    EXPECT_TRUE (result.output.contains ("locked.wav: cannot be read")) << result.output;
    EXPECT_FALSE (folder.getChildFile ("out.png").exists());
}

// The output name already holds a file. Its text makes it easy to tell whether a run touched it:
// it must survive a refused run and be gone after a successful one.
TEST_F (RenderErrors, ExistingOutputIsReplacedOnlyByAFinishedPicture)
{
    const auto rate = 44100.0;
    const auto wav = write (tone (rate, 0.5, 440.0, 0.25), rate, "tone.wav").getFullPathName();
    const auto png = folder.getChildFile ("picture.png");
    ASSERT_TRUE (png.replaceWithText ("old picture"));

    // A failing run leaves the old file as it was ...
    EXPECT_EQ (render ({ wav, "-o", png.getFullPathName(), "--tuning", "1" }).exitCode, 2);
    EXPECT_EQ (png.loadFileAsString(), "old picture");

    // ... and a successful one replaces it with a whole PNG and leaves no temporary file.
    EXPECT_EQ (render ({ wav, "-o", png.getFullPathName(), "--spectrogram" }).exitCode, 0);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (png).isValid());
    // Only picture.png may match, so a temporary file left under another name ending in .png would
    // raise the count to 2.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.png").size(), 1);
}

// Asking for help is a success even though neither an input nor an output is named, which without
// --help is an error with code 2.
TEST_F (RenderErrors, HelpDescribesTheOptionsAndSucceeds)
{
    const auto result = render ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.startsWith ("Usage: tessiview-render INPUT -o OUT.png"));
    EXPECT_TRUE (result.output.contains ("--spectrogram"));
}
