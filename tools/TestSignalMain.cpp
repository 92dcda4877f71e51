#include "tools/TestSignal.h"

#include <iostream>

// tessiview-testsignal OUT.wav: writes the demo signal of the README pictures (an A major chord,
// then a sweep; see TestSignal::demo) as a 24-bit stereo WAV file.

namespace
{
const char* const usage = "Usage: tessiview-testsignal OUT.wav\n"
                          "\n"
                          "Writes the demo signal of the README pictures as a 24-bit stereo WAV file at\n"
                          "44.1 kHz: 4 s of an A major chord (A4 at 440 Hz, C#5, E5), then an 8 s sweep\n"
                          "from 55 Hz to 3520 Hz.\n"
                          "\n"
                          "Exit codes: 0 done, 2 bad option or arguments, 4 output not writable.\n";

int refuse (const std::string& message)
{
    std::cerr << "tessiview-testsignal: error: " << message << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray paths;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);

        if (argument == "-h" || argument == "--help")
        {
            std::cout << usage;
            return 0;
        }

        if (argument.startsWith ("-") && argument.length() > 1)
            return refuse ("unknown option " + argument.toStdString() + " (try --help)");

        paths.add (argument);
    }

    if (paths.size() != 1)
        return refuse (paths.isEmpty() ? "no output file given (try --help)" : "more than one output file given");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (paths[0]);

    if (! TestSignal::write (TestSignal::demo(), TestSignal::demoSampleRate, TestSignal::Format::wav, file))
    {
        std::cerr << "tessiview-testsignal: error: cannot write " << file.getFullPathName() << std::endl;
        return 4;
    }

    return 0;
}
