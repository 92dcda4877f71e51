/*
 * Turns the arguments into a picture, a tuning estimate or an average spectrum. run parses the
 * options, hands the two text results to functions of their own, and for a picture checks the
 * options and the output path before the rendering starts. Audio goes from AudioFileInput through
 * AnalysisInput, which sets the rate of the analysis, into the renderer or the measurement.
 * Results go to standard output or the -o file, notes and errors to standard error. Failures
 * travel as exceptions up to main, which turns them into the exit code.
 */
#include "tools/AnalysisInput.h"
#include "tools/AudioFileInput.h"
#include "tools/DisplayRenderer.h"
#include "tools/OutputFile.h"
#include "tools/PictureOutput.h"
#include "tools/RenderOptions.h"
#include "tools/SpectrogramRenderer.h"
#include "tools/SpectrumProfile.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"
#include "tools/TuningEstimate.h"

#include "processor/SavedState.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

// tessiview-render: pictures of what Tessiview shows for an audio file, without a host.
// Every failure ends the program with one line on standard error and a non-zero exit code.

namespace
{
// Uses standard error so that a table or readout on standard output can be piped on without notes
// mixed into it.
void printLine (const juce::String& kind, const juce::String& text)
{
    std::cerr << "tessiview-render: " << kind << text << std::endl;
}

/** Refuses an output path that names the input file, also through a link. */
void checkOutputIsNotTheInput (const RenderOptions& options)
{
    std::error_code error;

    // The comparison is between the files themselves, not the spelling of their paths, so a.wav
    // and ./a.wav match. An output that does not exist yet gives false, and passing error keeps
    // that case from throwing.
    if (std::filesystem::equivalent (options.input.getFullPathName().toStdString(),
                                     options.output.getFullPathName().toStdString(), error))
        throw ToolError (ToolError::badUsage, ("-o: " + options.output.getFullPathName() + " is the input file; choose another name for the picture").toStdString());
}

/** Tells the user where the analysis differs from the file or the options as given. */
void describeInput (const AudioFileInput& file, const AnalysisInput& input, const RenderOptions& options)
{
    const auto name = options.input.getFileName();

    if (file.announcedLength.has_value())
        printLine ("warning: ", juce::String::formatted ("%s: the header announces %lld samples (%.3f s) but the file holds only %lld (%.3f s); rendering those",
                                                         name.toRawUTF8(), (long long) *file.announcedLength,
                                                         (double) *file.announcedLength / file.getSampleRate(),
                                                         (long long) file.getLengthInSamples(), file.getLengthInSeconds()));

    if (file.getNumChannels() > 2)
        printLine ("note: ", name + " has " + juce::String (file.getNumChannels())
                                 + " channels; channels 1 and 2 are analysed as left and right");

    // The editor shows the tuning with two decimals.
    if (juce::String (options.tuning, 2) != juce::String (options.tuningAsked, 2))
        printLine ("note: ", "the editor shows the tuning " + juce::String (options.tuning, 2) + " Hz for --tuning "
                                 + juce::String::formatted ("%g", options.tuningAsked));

    if (input.isResampled())
        printLine ("note: ", juce::String::formatted ("%s is resampled from %g Hz to %g Hz for the analysis",
                                                      name.toRawUTF8(), file.getSampleRate(), input.getSampleRate()));
}

SpectrogramRenderer::Settings spectrogramSettings (const RenderOptions& options)
{
    SpectrogramRenderer::Settings settings;
    settings.channel = options.channel;
    settings.tuning = options.tuning;

    // With the automatic range, the settings keep their own initial rangeMin and rangeMax, and the
    // numbers in the options are not passed on.
    if (! options.automaticRange)
    {
        settings.rangeMin = options.rangeMin;
        settings.rangeMax = options.rangeMax;
    }

    settings.width = options.columns;
    settings.fromSeconds = options.fromSeconds;
    settings.toSeconds = options.toSeconds;
    return settings;
}

juce::Image renderPicture (AnalysisInput& input, const RenderOptions& options)
{
    const auto spectrogram = options.picture == RenderOptions::Picture::spectrogram;
    const auto fileSeconds = (double) input.getLengthInSamples() / input.getSampleRate();
    // The seconds of audio the progress line counts: --from 10 --to 25 makes 15 for a spectrogram,
    // while --at 25 makes 25 for the display, which is counted from the start of the file. Without
    // --to or --at, the file's end is used.
    const auto seconds = spectrogram ? options.toSeconds.value_or (fileSeconds) - options.fromSeconds
                                     : options.atSeconds.value_or (fileSeconds);
    TerminalProgress progress (spectrogram ? "spectrogram" : "playing", seconds);
    const auto report = [&progress] (double fraction) { progress.update (fraction); };

    const auto note = [] (const juce::String& text) { printLine ("note: ", text); };

    if (spectrogram)
        return SpectrogramRenderer::render (input, spectrogramSettings (options), report, note);

    // The lines the display hands back are results, so they go to standard output, unlike the
    // notes.
    return DisplayRenderer::render (input, options, report, note, [] (const juce::String& line) { std::cout << line << std::endl; });
}

/** Prints the file's concert pitch on standard output. */
int printTuningEstimate (const RenderOptions& options)
{
    AudioFileInput file (options.input);
    AnalysisInput input (file);
    describeInput (file, input, options);

    TerminalProgress progress ("estimating", file.getLengthInSeconds());
    const auto result = TuningEstimate::estimate (input, options.channel, options.tuning, [&progress] (double fraction) { progress.update (fraction); });
    std::cout << TuningEstimate::describe (result) << std::endl;
    return 0;
}

/** Prints the file's average spectrum as a table on standard output, or writes it to -o. */
int printProfile (const RenderOptions& options)
{
    // A default File means that no -o was given. With one, both checks run before the file is
    // measured, so that a bad path fails at once and not after the work.
    if (options.output != juce::File())
    {
        checkOutputIsNotTheInput (options);
        OutputFile::checkWritable (options.output);
    }

    AudioFileInput file (options.input);
    AnalysisInput input (file);
    describeInput (file, input, options);

    TerminalProgress progress ("profiling", file.getLengthInSeconds());
    const auto profile = SpectrumProfile::measure (input, options.channel, options.tuning, options.dbfs, [&progress] (double fraction) { progress.update (fraction); });
    const auto table = profile.toTsv();

    if (options.output == juce::File())
        std::cout << table;
    else
        OutputFile::write (options.output, [&table] (const juce::File& temporary)
                           {
                               // The two false flags choose UTF-8 over UTF-16 and leave out the
                               // byte order mark; "\n" keeps the line ends the same on every
                               // platform, where JUCE's default is CR LF.
                               return temporary.replaceWithText (table, false, false, "\n") ? juce::Result::ok()
                                                                                             : juce::Result::fail ("cannot write " + temporary.getFullPathName());
                           });

    return 0;
}

/** Reads the table --reference names; throws ToolError (badInput) for one that is not whole. */
std::array<double, SpectrumProfile::binCount> readReference (const juce::File& file)
{
    const auto name = file.getFileName();

    if (! file.existsAsFile())
        throw ToolError (ToolError::badInput, ("--reference: " + file.getFullPathName() + " does not exist").toStdString());

    // Tested before loading, since loadFileAsString makes some string out of any bytes and the
    // message would then be about the table's form.
    if (! SavedState::isTextFile (file))
        throw ToolError (ToolError::badInput, ("--reference: " + name + " is not text (UTF-8)").toStdString());

    return SpectrumProfile::fromTsv (file.loadFileAsString(), "--reference: " + name).levels;
}

int run (const juce::StringArray& arguments)
{
    // Not const, because parse only stores the name of the --reference file and its levels are
    // filled in below.
    auto options = RenderOptions::parse (arguments);

    if (options.helpRequested)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    // parse has refused --profile together with --estimate-tuning, so the order of these two tests
    // decides nothing.
    if (options.estimateTuning)
        return printTuningEstimate (options);

    if (options.profile)
        return printProfile (options);

    if (options.referenceFile != juce::File())
        options.referenceLevels = readReference (options.referenceFile);

    // The checks that need only the options come first. checkMoments needs the file's length and
    // so has to wait until the file is open, and the folder is tested before the analysis begins.
    checkOutputIsNotTheInput (options);
    PictureOutput::checkName (options.output);
    AudioFileInput file (options.input);
    options.checkMoments (file.getLengthInSeconds());
    OutputFile::checkWritable (options.output);
    AnalysisInput input (file);
    describeInput (file, input, options);

    // JUCE's GUI has to be up before the renderer uses it, and stays up until the picture is
    // written, as this object lives to the end of run. The text results return earlier and do
    // without it.
    juce::ScopedJuceInitialiser_GUI juce;
    // The picture is rendered in full before write is entered, so a failed render creates no
    // temporary file.
    PictureOutput::write (renderPicture (input, options), options.output);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    // argv[0] is the program's own name, so the arguments start at 1. Reading the bytes as UTF-8
    // keeps accented file names whole.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const ToolError& error)
    {
        // The code that the throwing place chose becomes the exit status; usage() lists the values
        // for the user.
        printLine ("error: ", error.what());
        return error.code;
    }
    catch (const std::exception& error)
    {
        // Other exceptions, such as std::bad_alloc, end with 1, apart from the codes that usage()
        // lists.
        printLine ("error: ", error.what());
        return 1;
    }
}
