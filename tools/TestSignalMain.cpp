#include "tools/TestSignal.h"

#include <iostream>

// tessiview-testsignal OUT.wav: writes the demo signal of the README pictures (an A major chord,
// then a sweep; see TestSignal::demo) as a 24-bit stereo WAV file.

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: tessiview-testsignal OUT.wav" << std::endl;
        return 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! TestSignal::write (TestSignal::demo(), TestSignal::demoSampleRate, TestSignal::Format::wav, file))
    {
        std::cerr << "tessiview-testsignal: error: cannot write " << file.getFullPathName() << std::endl;
        return 4;
    }

    return 0;
}
