/*
 * Turns the command line into one output file and fills it with the demo signal. main handles help
 * itself, then passes the arguments through outputFrom to writeDemo. Both report failure by
 * throwing ToolError, which main prints as one line and turns into the exit code.
 */
#include "tools/OutputFile.h"
#include "tools/TestSignal.h"
#include "tools/ToolError.h"

#include <iostream>

// tessiview-testsignal OUT.wav: writes the demo signal of the README pictures (an A major chord,
// then a sweep; see TestSignal::demo) as a stereo audio file in the format its name asks for.

namespace
{
const char* const usage = "Usage: tessiview-testsignal OUT.wav\n"
                          "\n"
                          "Writes the demo signal of the README pictures as a stereo file at 44.1 kHz:\n"
                          "4 s of an A major chord (A4 at 440 Hz, C#5, E5), then an 8 s sweep from\n"
                          "55 Hz to 3520 Hz. The name's suffix chooses the format: .wav (24-bit, also\n"
                          "for a name without a suffix), .aif or .aiff (24-bit), .flac (24-bit) or\n"
                          ".ogg (Ogg Vorbis). An existing file is replaced only by a finished one;\n"
                          "through a symbolic link, the file it points to.\n"
                          "\n"
                          "Exit codes: 0 done, 2 bad option or arguments, 4 output not writable.\n";

/** The output file of the command line; throws ToolError (badUsage) for anything else. */
juce::File outputFrom (const juce::StringArray& arguments)
{
    juce::StringArray paths;

    for (const auto& argument : arguments)
    {
        // A lone "-" is not taken as an option; it goes on to OutputFile::fromArgument as a path.
        if (argument.startsWith ("-") && argument.length() > 1)
            throw ToolError (ToolError::badUsage, "unknown option " + argument.toStdString() + " (try --help)");

        paths.add (argument);
    }

    if (paths.size() != 1)
        throw ToolError (ToolError::badUsage, paths.isEmpty() ? "no output file given (try --help)" : "more than one output file given");

    return OutputFile::fromArgument ("output", paths[0]);
}

void writeDemo (const juce::File& file)
{
    // The format is settled from the requested name here and passed on to the encoder, so the name
    // of the temporary file written below has no say in it.
    const auto format = TestSignal::formatForName (file);

    if (! format.has_value())
        throw ToolError (ToolError::badUsage, (file.getFileName() + ": the signal is written as WAV (.wav), AIFF (.aif, .aiff), FLAC (.flac) or Ogg Vorbis (.ogg)").toStdString());

    // Comes before the synthesis and encoding, so an output refused here costs no work.
    OutputFile::checkWritable (file);
    const auto demo = TestSignal::demo();

    // TestSignal::write reports only true or false, so the callback turns that into the
    // juce::Result that OutputFile::write expects, supplying the message itself.
    OutputFile::write (file, [&demo, &format] (const juce::File& temporary)
    {
        return TestSignal::write (demo, TestSignal::demoSampleRate, *format, temporary) ? juce::Result::ok()
                                                                                        : juce::Result::fail ("the audio encoder failed");
    });
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Help wins wherever it stands, even beside an unknown option or a second path, because it is
    // looked for before outputFrom checks the arguments.
    if (arguments.contains ("-h") || arguments.contains ("--help"))
    {
        std::cout << usage;
        return 0;
    }

    try
    {
        writeDemo (outputFrom (arguments));
        return 0;
    }
    catch (const ToolError& error)
    {
        std::cerr << "tessiview-testsignal: error: " << error.what() << std::endl;
        return error.code;
    }
}
