#include "tools/AnalysisRate.h"
#include "tools/AudioFileInput.h"
#include "tools/DisplayRenderer.h"
#include "tools/PngOutput.h"
#include "tools/RenderOptions.h"
#include "tools/SpectrogramRenderer.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

// tessiview-render: pictures of what Tessiview shows for an audio file, without a host.
// Every failure ends the program with one line on standard error and a non-zero exit code.

namespace
{
void printLine (const juce::String& kind, const juce::String& text)
{
    std::cerr << "tessiview-render: " << kind << text << std::endl;
}

void warnAboutRate (const AudioFileInput& input)
{
    const AnalysisRate rate (input.getSampleRate());

    if (! rate.isExact())
        printLine ("warning: ", juce::String::formatted ("%g Hz is analysed as if it were %g Hz; frequencies read %.3f times the true ones",
                                                         input.getSampleRate(), rate.getAssumedRate(),
                                                         rate.getAssumedRate() / input.getSampleRate()));
}

juce::Image renderPicture (AudioFileInput& input, const RenderOptions& options)
{
    const auto seconds = options.atSeconds.value_or (input.getLengthInSeconds());
    const auto spectrogram = options.picture == RenderOptions::Picture::spectrogram;
    TerminalProgress progress (spectrogram ? "spectrogram" : "playing", seconds);
    const auto report = [&progress] (double fraction) { progress.update (fraction); };

    if (spectrogram)
        return SpectrogramRenderer::render (input, { options.channel, options.tuning, options.rangeMin, options.rangeMax }, report);

    return DisplayRenderer::render (input, options, report, [] (const juce::String& text)
                                    { printLine ("note: ", text); });
}

int run (const juce::StringArray& arguments)
{
    const auto options = RenderOptions::parse (arguments);

    if (options.helpRequested)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    AudioFileInput input (options.input);
    options.checkMoment (input.getLengthInSeconds());
    PngOutput::checkWritable (options.output);
    warnAboutRate (input);

    juce::ScopedJuceInitialiser_GUI juce;
    PngOutput::write (renderPicture (input, options), options.output);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const ToolError& error)
    {
        printLine ("error: ", error.what());
        return error.code;
    }
    catch (const std::exception& error)
    {
        printLine ("error: ", error.what());
        return 1;
    }
}
