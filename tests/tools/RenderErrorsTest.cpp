#include "RenderToolFixture.h"

#include <sys/stat.h>
#include <unistd.h>

class RenderErrors : public RenderToolFixture
{
};

TEST_F (RenderErrors, EachBadInputGivesItsMessageAndExitCodeAndWritesNothing)
{
    const auto rate = 44100.0;
    const auto wavFile = write (tone (rate, 1.0, 440.0, 0.25), rate, "tone.wav");
    const auto wav = wavFile.getFullPathName();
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
    const auto notAFolder = folder.getChildFile ("tone.wav").getChildFile ("out.png").getFullPathName();
    const auto noFolder = folder.getChildFile ("absent").getChildFile ("out.png").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { { missing, "-o", out }, 3, "missing.wav: no such file" },
        { { folder.getFullPathName(), "-o", out }, 3, "is a directory" },
        { { text.getFullPathName(), "-o", out }, 3, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { truncated.getFullPathName(), "-o", out }, 3, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { "-o", out }, 2, "no input file given" },
        { { wav }, 2, "no output file given" },
        { { wav, "-o" }, 2, "-o needs a value" },
        { { wav, missing, "-o", out }, 2, "more than one input file" },
        { { wav, "-o", out, "--colour", "red" }, 2, "unknown option --colour" },
        { { wav, "-o", out, "--channel", "centre" }, 2, "'centre' is not one of left, right, mid, side" },
        { { wav, "-o", out, "--tuning", "500" }, 2, "--tuning: 500 Hz is outside" },
        { { wav, "-o", out, "--tuning", "440Hz" }, 2, "--tuning: '440Hz' is not a number" },
        { { wav, "-o", out, "--range", "-120", "0" }, 2, "--range: -120 dB is outside -100 to 40 dB" },
        { { wav, "-o", out, "--range", "0", "-10" }, 2, "the minimum 0 dB is not below the maximum -10 dB" },
        { { wav, "-o", out, "--range", "-10" }, 2, "--range needs a value" },
        { { wav, "-o", out, "--smoothing", "0.5", "1.5" }, 2, "--smoothing: 1.5 is outside 0 to 1" },
        { { wav, "-o", out, "--size", "1100" }, 2, "'1100' is not WIDTHxHEIGHT" },
        { { wav, "-o", out, "--size", "0x600" }, 2, "--size: 0x600 is outside" },
        { { wav, "-o", out, "--block", "0" }, 2, "--block: 0 is not a whole number from 1 to 16384" },
        { { wav, "-o", out, "--block", "12.5" }, 2, "--block: 12.5 is not a whole number" },
        { { wav, "-o", out, "--at", "-1" }, 2, "--at: -1 s is before the start" },
        { { wav, "-o", out, "--at", "2.5" }, 2, "--at: 2.5 s is past the end of tone.wav (1.000 s)" },
        { { wav, "-o", out, "--spectrogram", "--size", "800x400" }, 2, "--size only applies to the display picture" },
        { { wav, "-o", notAFolder }, 4, "cannot write" },
        { { wav, "-o", noFolder }, 4, "absent does not exist" },
        { { wav, "-o", folder.getFullPathName() }, 4, "it is a folder" },
    };

    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = render (c.arguments);
        const auto lines = juce::StringArray::fromLines (result.output.trimEnd());

        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (lines.size(), 1) << result.output;
        EXPECT_TRUE (lines[0].startsWith ("tessiview-render: error: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;

        // Nothing new in the folder, not even a hidden temporary file.
        const auto after = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        EXPECT_EQ (after.size(), before.size());
    }
}

TEST_F (RenderErrors, UnreadableFileIsReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";

    const auto rate = 44100.0;
    const auto wav = write (tone (rate, 0.5, 440.0, 0.25), rate, "locked.wav");
    ASSERT_EQ (chmod (wav.getFullPathName().toRawUTF8(), 0), 0);

    const auto result = render ({ wav.getFullPathName(), "-o", folder.getChildFile ("out.png").getFullPathName() });
    EXPECT_EQ (result.exitCode, 3);
    EXPECT_TRUE (result.output.contains ("locked.wav: cannot be read")) << result.output;
    EXPECT_FALSE (folder.getChildFile ("out.png").exists());
}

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
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.png").size(), 1);
}

TEST_F (RenderErrors, HelpDescribesTheOptionsAndSucceeds)
{
    const auto result = render ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.startsWith ("Usage: tessiview-render INPUT -o OUT.png"));
    EXPECT_TRUE (result.output.contains ("--spectrogram"));
}
