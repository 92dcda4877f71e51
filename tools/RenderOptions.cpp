/*
 * Turns the command line into a RenderOptions and throws ToolError (badUsage) for what does not
 * fit. parse walks the arguments once through ArgumentReader, checks values as it reads them and
 * notes in two lists which options belong to one kind of picture only. checkCombination then uses
 * these lists to refuse options that do not go together, whatever their order. Limits that depend
 * on the file's length wait for checkMoments, which the caller has to run once the file is open.
 */
#include "tools/RenderOptions.h"

#include "tools/OutputFile.h"
#include "tools/SpectrogramRenderer.h"
#include "tools/ToolError.h"

#include "display/InstanceOverlays.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace
{
// The range parameters' limits, so that a value the plug-in would clamp silently is refused with
// a message instead.
constexpr double rangeMinimum = -100.0;
constexpr double rangeMaximum = 40.0;
// Bounds each side of the picture in pixels: 16384 x 16384 are about 268 million pixels, or 1 GiB
// at four bytes each.
constexpr int largestSize = 16384;
// The smallest editor picture: the standalone app's window keeps this size, where the controls
// stay readable.
constexpr int smallestWidth = 800;
constexpr int smallestHeight = 460;
// The same number as largestSize, but in samples per block; the two can change independently.
constexpr int largestBlock = 16384;
// Taken from the display, so that the command line refuses a file that the editor would not draw.
constexpr auto maximumOverlays = InstanceOverlays::maximumShown;

/** A number as people write it: 500, 1.5, 415.305. */
juce::String formatNumber (double number)
{
    // %g keeps six significant digits and drops trailing zeros: 440.0 gives 440 and 415.3051 gives
    // 415.305. That is enough for messages, the only use made of it here.
    return juce::String::formatted ("%g", number);
}

// Being [[noreturn]], it lets a function such as parseAverage end in a call to it without
// returning a value.
[[noreturn]] void fail (const juce::String& message)
{
    throw ToolError (ToolError::badUsage, message.toStdString());
}

/** Walks the argument list, handing out each option's values. */
class ArgumentReader
{
public:
    // Keeps a reference to the list, not a copy, so the list has to outlive the reader.
    explicit ArgumentReader (const juce::StringArray& argumentList) : arguments (argumentList) {}

    bool atEnd() const { return position >= arguments.size(); }
    // Does not test for the end: past it, StringArray gives an empty string, which looks the same
    // as an empty argument. Callers ask atEnd first.
    juce::String next() { return arguments[position++]; }
    juce::String peek() const { return arguments[position]; }

    // The next argument is taken as it stands, even when it begins with a dash, so that a negative
    // number or a lone "-" reaches the check that knows what to make of it.
    juce::String valueFor (const juce::String& option)
    {
        if (atEnd())
            fail (option + " needs a value");

        return next();
    }

    double numberFor (const juce::String& option)
    {
        const auto text = valueFor (option);
        const auto number = toNumber (text);

        if (! number.has_value())
            fail (option + ": '" + text + "' is not a number");

        return *number;
    }

    /** The two numbers of an option such as --range MIN MAX; names are the values' names. */
    std::pair<double, double> pairFor (const juce::String& option, const juce::String& names)
    {
        // An option in place of the second value means that it was left out.
        if (position + 1 >= arguments.size() || isOption (arguments[position + 1]))
            fail (option + " needs two values, " + names);

        // Each call moves the reader on by one, so the first value has to be read before the
        // second.
        const auto first = numberFor (option);
        return { first, numberFor (option) };
    }

    int wholeNumberFor (const juce::String& option, int minimum, int maximum)
    {
        const auto number = numberFor (option);

        // Tested while still a double, because casting a number beyond int's range is undefined.
        // With limits of 1 and 16384, 512.5 fails the comparison with its floor and 1e12 fails the
        // maximum.
        if (number != std::floor (number) || number < minimum || number > maximum)
            fail (option + ": " + formatNumber (number) + " is not a whole number from "
                  + juce::String (minimum) + " to " + juce::String (maximum));

        return static_cast<int> (number);
    }

private:
    static std::optional<double> toNumber (const juce::String& text)
    {
        // Held in a variable because end points into its characters and is compared with them
        // below.
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const auto number = std::strtod (utf8.c_str(), &end);

        // strtod stops at the first character it cannot use, so "500ms" leaves end short of the
        // last byte and is refused. It also accepts "inf" and "nan" and turns 1e999 into infinity,
        // which isfinite rejects.
        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (number))
            return std::nullopt;

        return number;
    }

    static bool isOption (const juce::String& argument)
    {
        // A leading dash alone does not make an option: "-50" is a number and passes as a value,
        // while "--size" and a lone "-" count as options.
        return argument.startsWith ("-") && ! toNumber (argument).has_value();
    }

    const juce::StringArray& arguments;
    int position = 0;
};

/** The tuning as the "tuning" parameter holds it. The editor shows the parameter with two
    decimals, so a value that rounds to its limits ("415.30") is taken as the limit.
*/
double parseTuning (double hz)
{
    // The processor's parameters run timers, which need JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A whole processor is built just to ask its parameter for the range, so that the limits are
    // defined in one place. It is gone again when this function returns.
    const AudioPluginAudioProcessor processor;
    const auto& range = processor.parameters.getParameterRange ("tuning");
    constexpr double shownPrecision = 0.005;

    // The limits as the parameter holds and the editor shows them: its lowest and highest
    // legal values.
    if (hz < range.start - shownPrecision || hz > range.end + shownPrecision)
        fail ("--tuning: " + formatNumber (hz) + " Hz is outside " + juce::String (range.snapToLegalValue (range.start), 2) + " to "
              + juce::String (range.snapToLegalValue (range.end), 2) + " Hz");

    // The test above lets through values up to 0.005 Hz outside the range, so they are first
    // pulled to the limit and then snapped to a legal value. With a limit of 415.305, for example,
    // 415.302 would pass and become 415.305 before the snap.
    return range.snapToLegalValue (static_cast<float> (juce::jlimit<double> (range.start, range.end, hz)));
}

// Both limits are themselves allowed. A NaN would pass both comparisons, but numberFor has refused
// it by then. unit brings its own leading space and may be empty.
void requireWithin (const juce::String& option, double value, double minimum, double maximum, const juce::String& unit)
{
    if (value < minimum || value > maximum)
        fail (option + ": " + formatNumber (value) + unit + " is outside "
              + formatNumber (minimum) + " to " + formatNumber (maximum) + unit);
}

int parseChannel (const juce::String& text)
{
    // The position in this list is the channel number that the processor and the analysis receive
    // (left 0, right 1, mid 2, side 3), so the order must not change. The match is case-sensitive:
    // "Left" is refused.
    const juce::StringArray names { "left", "right", "mid", "side" };
    const auto index = names.indexOf (text);

    if (index < 0)
        fail ("--channel: '" + text + "' is not one of left, right, mid, side");

    return index;
}

void parseSize (const juce::String& text, RenderOptions& options)
{
    // Splits at the first small x. "1100x600x2" leaves "600x2" as the height, which isCount
    // refuses; without an x, the whole text becomes the width and the height is empty, which is
    // refused too.
    const auto widthText = text.upToFirstOccurrenceOf ("x", false, false);
    const auto heightText = text.fromFirstOccurrenceOf ("x", false, false);
    // Digits only, so signs, spaces and fractions are refused. At most five of them means 99999 at
    // the largest, which getIntValue can hold; the real limits are tested further down.
    const auto isCount = [] (const juce::String& part)
    { return part.isNotEmpty() && part.containsOnly ("0123456789") && part.length() <= 5; };

    if (! isCount (widthText) || ! isCount (heightText))
        fail ("--size: '" + text + "' is not WIDTHxHEIGHT in pixels, for example 1100x600");

    // Stored before the limits are tested; a refusal throws out of parse, so the caller never
    // receives these numbers.
    options.width = widthText.getIntValue();
    options.height = heightText.getIntValue();

    if (options.width < smallestWidth || options.height < smallestHeight || options.width > largestSize || options.height > largestSize)
        fail ("--size: " + text + " is outside " + juce::String (smallestWidth) + "x" + juce::String (smallestHeight) + " to "
              + juce::String (largestSize) + "x" + juce::String (largestSize) + " (smaller, the controls are not readable)");
}

/** X,Y in whole pixels, e.g. "540,200". */
juce::Point<int> parsePoint (const juce::String& option, const juce::String& text)
{
    // Splits as parseSize does. Whether the point lies inside the picture is not tested here,
    // because --size may still follow on the command line; parse does that at its end.
    const auto xText = text.upToFirstOccurrenceOf (",", false, false);
    const auto yText = text.fromFirstOccurrenceOf (",", false, false);
    const auto isCoordinate = [] (const juce::String& part)
    { return part.isNotEmpty() && part.containsOnly ("0123456789") && part.length() <= 5; };

    if (! isCoordinate (xText) || ! isCoordinate (yText))
        fail (option + ": '" + text + "' is not X,Y in pixels, for example 540,200");

    return { xText.getIntValue(), yText.getIntValue() };
}

juce::File inputFromArgument (const juce::String& path)
{
    if (path == "-")
        fail ("input -: standard input is not read; give the audio file's name (./- for a file named -)");

    // getChildFile returns an absolute path unchanged and resolves a relative one against the
    // working directory. Whether the file exists is not looked at here.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Handles the kinds of result in turn: --profile and --estimate-tuning each gather what does not
// fit them and return early, and the rest applies to the two pictures. The lists hold option names
// as parse met them. --channel and --tuning are in neither, since they apply to every kind.
void checkCombination (const RenderOptions& options, const juce::StringArray& displayOnlyGiven,
                       const juce::StringArray& spectrogramOnlyGiven)
{
    if (options.input == juce::File())
        fail ("no input file given (try --help)");

    if (options.profile)
    {
        // A copy to add to, as the list passed in is const. All misfits are gathered before
        // failing, so that one message names them together.
        auto notForProfile = displayOnlyGiven;
        notForProfile.addArray (spectrogramOnlyGiven);

        if (options.picture == RenderOptions::Picture::spectrogram)
            notForProfile.add ("--spectrogram");

        if (options.estimateTuning)
            notForProfile.add ("--estimate-tuning");

        if (! options.automaticRange)
            notForProfile.add ("--range");

        // parse lists --dbfs among the display's options, but the profile's levels can be in dBFS
        // too, so it is taken out again.
        notForProfile.removeString ("--dbfs");

        if (! notForProfile.isEmpty())
            fail ("--profile prints the average spectrum and draws no picture: leave out " + notForProfile.joinIntoString (", "));

        // hasFileExtension ignores case, so OUT.TSV passes. The suffix of a picture is tested
        // elsewhere, by PictureOutput::checkName.
        if (options.output != juce::File() && ! options.output.hasFileExtension ("tsv"))
            fail ("-o: " + options.output.getFileName() + " does not end in .tsv; --profile writes a table");

        return;
    }

    if (options.estimateTuning)
    {
        // Unlike with --profile, --dbfs stays in the list, as the estimate has no levels to print,
        // and -o is refused because the result goes to standard output only.
        auto pictureOnlyGiven = displayOnlyGiven;
        pictureOnlyGiven.addArray (spectrogramOnlyGiven);

        if (options.output != juce::File())
            pictureOnlyGiven.add ("-o");

        if (options.picture == RenderOptions::Picture::spectrogram)
            pictureOnlyGiven.add ("--spectrogram");

        if (! options.automaticRange)
            pictureOnlyGiven.add ("--range");

        if (! pictureOnlyGiven.isEmpty())
            fail ("--estimate-tuning prints the tuning and draws no picture: leave out " + pictureOnlyGiven.joinIntoString (", "));

        return;
    }

    // Only the two pictures get this far, and unlike the text results they cannot go to standard
    // output.
    if (options.output == juce::File())
        fail ("no output file given: add -o OUT.png");

    // The ending follows the number of names: "--at only applies", but "--at, --size only apply".
    if (options.picture == RenderOptions::Picture::spectrogram && ! displayOnlyGiven.isEmpty())
        fail (displayOnlyGiven.joinIntoString (", ") + " only appl"
              + (displayOnlyGiven.size() == 1 ? "ies" : "y") + " to the display picture, not to --spectrogram");

    // "--range auto" is in this list as well, so asking for it without --spectrogram is refused
    // here.
    if (options.picture == RenderOptions::Picture::display && ! spectrogramOnlyGiven.isEmpty())
        fail (spectrogramOnlyGiven.joinIntoString (", ") + " only appl"
              + (spectrogramOnlyGiven.size() == 1 ? "ies" : "y") + " to --spectrogram");

    if (options.collisions && options.overlays.empty())
        fail ("--collisions compares with the files of --overlay: give at least one");

    if (options.overlays.size() > maximumOverlays)
        fail ("--overlay: at most " + juce::String (maximumOverlays) + " files are drawn at once");

    // Equal times are refused too: --from 5 --to 5 would leave nothing to draw.
    if (options.toSeconds.has_value() && *options.toSeconds <= options.fromSeconds)
        fail ("--to: " + formatNumber (*options.toSeconds) + " s is not after --from " + formatNumber (options.fromSeconds) + " s");
}

TraceSettings::Average parseAverage (const juce::String& text)
{
    using Average = TraceSettings::Average;
    // The text has to match exactly, so "3.0" and "3s" are refused although "3" is accepted.
    const std::pair<const char*, Average> choices[] = {
        { "1", Average::oneSecond }, { "3", Average::threeSeconds }, { "10", Average::tenSeconds }, { "start", Average::sinceReset }
    };

    for (const auto& [name, average] : choices)
        if (text == name)
            return average;

    fail ("--average: '" + text + "' is none of 1, 3, 10 (seconds) and start");
}

// Zero, the start of the file, is allowed. The upper limit depends on the file's length, so
// checkMoments tests it for --at, --freeze-at and --from.
double parseSeconds (ArgumentReader& reader, const juce::String& option)
{
    const auto seconds = reader.numberFor (option);

    if (seconds < 0.0)
        fail (option + ": " + formatNumber (seconds) + " s is before the start of the file");

    return seconds;
}
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& arguments)
{
    // Starts from the defaults in RenderOptions. A repeated option overwrites what it set before,
    // except that --overlay adds a file each time; a second input file is refused.
    RenderOptions options;
    ArgumentReader reader (arguments);
    // Each name goes in once, however often the option is given, so that the messages of
    // checkCombination do not repeat it.
    juce::StringArray displayOnlyGiven, spectrogramOnlyGiven;

    while (! reader.atEnd())
    {
        const auto argument = reader.next();

        if (argument == "-h" || argument == "--help")
        {
            // Returns at once and skips checkCombination, so that --help works without an input
            // file. Arguments to its left have been handled by then, so a bad value among them is
            // reported instead of the help.
            options.helpRequested = true;
            return options;
        }

        if (argument == "-o" || argument == "--output")
        {
            options.output = OutputFile::fromArgument (argument, reader.valueFor (argument));
        }
        else if (argument == "--spectrogram")
        {
            options.picture = Picture::spectrogram;
        }
        else if (argument == "--estimate-tuning")
        {
            options.estimateTuning = true;
        }
        else if (argument == "--profile")
        {
            options.profile = true;
        }
        else if (argument == "--reference")
        {
            // Only the file's name is kept here; run reads the table into referenceLevels after
            // parsing.
            options.referenceFile = inputFromArgument (reader.valueFor (argument));
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--at")
        {
            options.atSeconds = parseSeconds (reader, argument);
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--channel")
        {
            options.channel = parseChannel (reader.valueFor (argument));
        }
        else if (argument == "--tuning")
        {
            // The number as typed is kept beside the snapped one, so that describeInput can tell
            // the user when the editor shows another tuning.
            options.tuningAsked = reader.numberFor (argument);
            options.tuning = parseTuning (options.tuningAsked);
        }
        else if (argument == "--range" && ! reader.atEnd() && reader.peek() == "auto")
        {
            // Steps over "auto", which peek only looked at. This branch has to stand before the
            // plain --range, which would refuse "auto" as not a number.
            reader.next();
            options.automaticRange = true;
            spectrogramOnlyGiven.addIfNotAlreadyThere ("--range auto");
        }
        else if (argument == "--range")
        {
            // A fixed range suits both pictures, so it goes into neither list; automaticRange
            // being false is what tells checkCombination that one was given.
            options.automaticRange = false;
            std::tie (options.rangeMin, options.rangeMax) = reader.pairFor (argument, "MIN MAX");
            // Each value is held against the limits before the two are compared, so the message
            // names the one that is out. --range 10 -50 passes both of these tests and fails on
            // the order.
            requireWithin (argument, options.rangeMin, rangeMinimum, rangeMaximum, " dB");
            requireWithin (argument, options.rangeMax, rangeMinimum, rangeMaximum, " dB");

            if (options.rangeMin >= options.rangeMax)
                fail ("--range: the minimum " + formatNumber (options.rangeMin) + " dB is not below the maximum "
                      + formatNumber (options.rangeMax) + " dB");
        }
        else if (argument == "--smoothing")
        {
            std::tie (options.smoothingUp, options.smoothingDown) = reader.pairFor (argument, "UP DOWN");
            requireWithin (argument, options.smoothingUp, 0.0, 1.0, "");
            requireWithin (argument, options.smoothingDown, 0.0, 1.0, "");
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--size")
        {
            parseSize (reader.valueFor (argument), options);
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--readout" || argument == "--note-names" || argument == "--peak-hold" || argument == "--dbfs")
        {
            // A reference to the member the option stands for, so that setting flag sets the
            // option. peakHold is what remains after the other three names, so a further option in
            // this branch needs a test of its own here, or it would switch on the peak lines.
            auto& flag = argument == "--readout" ? options.readout : argument == "--note-names" ? options.noteNames : argument == "--dbfs" ? options.dbfs : options.peakHold;
            flag = true;
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--tilt")
        {
            options.tilt = reader.numberFor (argument);
            // The choices come from the processor, while the message below spells them out, so the
            // two have to change together. The comparison is exact, which works because numbers
            // such as 3 and 4.5 have exact binary forms: "4.50" finds 4.5.
            const auto& tilts = AudioPluginAudioProcessor::displayTilts;

            if (std::find (tilts.begin(), tilts.end(), options.tilt) == tilts.end())
                fail ("--tilt: " + formatNumber (options.tilt) + " dB/oct is none of 0, 3, 4.5 and 6");

            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--average")
        {
            options.average = parseAverage (reader.valueFor (argument));
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--maximum")
        {
            options.maximum = true;
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--frequency-axis")
        {
            options.frequencyAxis = true;
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--cursor")
        {
            options.cursor = parsePoint (argument, reader.valueFor (argument));
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--view")
        {
            const auto view = reader.valueFor (argument);

            // Anything but the two names is refused first, since the comparison below would
            // silently take a misspelt "spectrogam" for the bars.
            if (view != "bars" && view != "spectrogram")
                fail ("--view: '" + view + "' is neither bars nor spectrogram");

            options.spectrogramView = view == "spectrogram";
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--overlay")
        {
            // The files keep the order of the command line, which is also the order of their names
            // in OverlayTracks. Their number is tested in checkCombination.
            options.overlays.push_back (inputFromArgument (reader.valueFor (argument)));
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--collisions")
        {
            options.collisions = true;
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--freeze-at")
        {
            options.freezeAtSeconds = parseSeconds (reader, argument);
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--block")
        {
            // The minimum of 1 matters: OverlayTracks::playTo advances by at most one block per
            // pass, so with a block of 0 its loop would never end.
            options.blockSize = reader.wholeNumberFor (argument, 1, largestBlock);
            displayOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--width")
        {
            // The upper limit is the renderer's own constant, so a width accepted here is one that
            // it allows.
            options.columns = reader.wholeNumberFor (argument, 1, SpectrogramRenderer::widest);
            spectrogramOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--from")
        {
            options.fromSeconds = parseSeconds (reader, argument);
            spectrogramOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument == "--to")
        {
            options.toSeconds = parseSeconds (reader, argument);
            spectrogramOnlyGiven.addIfNotAlreadyThere (argument);
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            // Reached by a dashed argument that no branch above knows; a file whose name begins
            // with a dash has to be given as ./-name. A lone "-" is let past, so that as the first
            // input it gets the message of inputFromArgument.
            fail ("unknown option " + argument + " (try --help)");
        }
        else if (options.input != juce::File())
        {
            fail ("more than one input file: " + options.input.getFileName() + " and " + argument);
        }
        else
        {
            options.input = inputFromArgument (argument);
        }
    }

    // Waits for the end of the loop because options may come in any order: --spectrogram can
    // follow an option that it excludes.
    checkCombination (options, displayOnlyGiven, spectrogramOnlyGiven);

    // Tested last because --size may come after --cursor. The right and bottom edges do not belong
    // to the rectangle, so in a 1100x600 picture the last valid point is 1099,599.
    if (options.cursor.has_value() && ! juce::Rectangle<int> (options.width, options.height).contains (*options.cursor))
        fail ("--cursor: " + juce::String (options.cursor->x) + "," + juce::String (options.cursor->y) + " lies outside the "
              + juce::String (options.width) + "x" + juce::String (options.height) + " picture");

    return options;
}

void RenderOptions::checkMoments (double fileSeconds) const
{
    // atTheEndToo separates a moment from a start. The display can show the very end of the file,
    // but a spectrogram starting there would have no length: for a file of 10 s, --at 10 passes
    // and --from 10 is refused.
    const auto check = [&] (const char* option, double seconds, bool atTheEndToo)
    {
        if (seconds > fileSeconds || (! atTheEndToo && seconds >= fileSeconds))
            fail (juce::String (option) + ": " + formatNumber (seconds) + " s is past the end of " + input.getFileName()
                  + " (" + juce::String (fileSeconds, 3) + " s)");
    };

    if (atSeconds.has_value())
        check ("--at", *atSeconds, true);

    if (freezeAtSeconds.has_value())
    {
        check ("--freeze-at", *freezeAtSeconds, true);

        // Freezing at the very moment shown is allowed. Without --at the moment shown is the
        // file's end, and the check above has already covered that.
        if (atSeconds.has_value() && *freezeAtSeconds > *atSeconds)
            fail ("--freeze-at: " + formatNumber (*freezeAtSeconds) + " s is after the moment shown, --at " + formatNumber (*atSeconds) + " s");
    }

    // fromSeconds is a plain number with no mark of whether it was given, so it is tested for the
    // display picture as well.
    check ("--from", fromSeconds, false);
}

juce::String RenderOptions::usage()
{
    // The figures are typed out, not taken from the code: 800x460 repeats smallestWidth and
    // smallestHeight, -100 to 40 the range limits, and 8 the value of maximumOverlays. A change to
    // one of those, or to an option's name, needs the same change here.
    return "Usage: tessiview-render INPUT -o OUT.png [options]\n"
           "       tessiview-render INPUT --estimate-tuning [--channel NAME] [--tuning HZ]\n"
           "\n"
           "Renders what Tessiview shows for an audio file (WAV, AIFF, FLAC, Ogg Vorbis or\n"
           "MP3).\n"
           "\n"
           "  -o, --output FILE       the picture to write: PNG, or JPEG for a name ending\n"
           "                          in .jpg or .jpeg (replaced only when it is complete;\n"
           "                          through a symbolic link, the file it points to)\n"
           "  --spectrogram           write a constant-Q spectrogram of the whole file instead\n"
           "                          of the editor window\n"
           "  --channel NAME          left, right, mid or side (default left)\n"
           "  --tuning HZ             concert pitch, 415.31 to 466.16 as the editor offers\n"
           "                          it (default 440)\n"
           "  --range MIN MAX         displayed levels in dB, -100 to 40 (editor default -50 10)\n"
           "\n"
           "Spectrogram only:\n"
           "  --range auto            from the loudest bin, at most 40 dB, down 70 dB (the\n"
           "                          default)\n"
           "  --width PX              the width in columns, each the loudest of the hops it\n"
           "                          covers (default one per hop, at most 4096)\n"
           "  --from S, --to S        the stretch shown, in seconds (default the whole file)\n"
           "\n"
           "Editor picture only:\n"
           "  --at SECONDS            the moment shown (default the end of the file)\n"
           "  --smoothing UP DOWN     rise and fall coefficients, 0 to 1 (default 0.7 0.9)\n"
           "  --size WxH              window size in pixels, at least 800x460 (default\n"
           "                          1100x600)\n"
           "  --block N               host block size in samples (default 512)\n"
           "  --readout               the pitch readout of the strongest bin; its line is\n"
           "                          also printed on standard output\n"
           "  --peak-hold             each bar's peak line (the last seconds before the\n"
           "                          moment shown play in real time)\n"
           "  --freeze-at SECONDS     the display frozen at that moment while the file\n"
           "                          plays on to the moment shown\n"
           "  --note-names            accepted; note names show only in the tooltips,\n"
           "                          which a picture has not\n"
           "  --dbfs                  levels in dBFS: a full-scale sine reads 0 dB\n"
           "  --tilt DB               the bars tilted by 0, 3, 4.5 or 6 dB per octave\n"
           "                          about 1 kHz (default 0)\n"
           "  --frequency-axis        Hz ticks (20 Hz to 10 kHz) under the bars\n"
           "  --cursor X,Y            the cursor readout for a pointer at that pixel of the\n"
           "                          picture; its lines are also printed on standard output\n"
           "  --view bars|spectrogram the display's bars (default) or its spectrogram\n"
           "                          view, whose columns end at the moment shown\n"
           "  --overlay FILE          another file played through an instance of its own,\n"
           "                          drawn as a line over the bars (repeatable, at most 8)\n"
           "  --collisions            shade the bins this file shares with an overlay and\n"
           "                          print one line per note: both levels in dB\n"
           "\n"
           "  --average S             the average trace over S = 1, 3 or 10 seconds, or\n"
           "                          over the whole file with S = start (the stretch it\n"
           "                          remembers, five times S or all of it, plays in real\n"
           "                          time)\n"
           "  --maximum               the maximum trace since the start of the file (all\n"
           "                          of it plays in real time)\n"
           "  --reference FILE.tsv    a table as --profile writes it, drawn as the\n"
           "                          reference line (levels in dBFS with --dbfs)\n"
           "\n"
           "Instead of a picture:\n"
           "  --profile               print the file's long-term average spectrum: 480\n"
           "                          lines of frequency (Hz) and level (dB; dBFS with\n"
           "                          --dbfs), tab-separated; with -o FILE.tsv into a file\n"
           "  --estimate-tuning       print the concert pitch that centres the file's notes\n"
           "                          on note bins, within a semitone around --tuning\n"
           "\n"
           "A file at another rate than 44.1 or 48 kHz times a power of two is resampled\n"
           "to the nearest such rate. INPUT and -o name files: - (standard input or\n"
           "output) is refused.\n"
           "\n"
           "Exit codes: 0 done, 2 bad option or value, 3 unusable input file,\n"
           "4 output not writable.\n";
}
