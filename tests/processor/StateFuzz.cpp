// Feeds random and damaged saved states to the processor's setStateInformation and checks what it
// keeps: every parameter finite and inside its range, and a save that a fresh instance restores
// to the same parameters and the same save. The blobs come from a seeded generator, so a run is
// repeatable; the first failing blob is printed in hex (and written to a file with --failures,
// where the blob under test also waits as current.bin should a sanitizer end the run), and
// --replay runs saved blobs again.
//
//   processor_state_fuzz [--iterations N] [--seconds S] [--seed N] [--failures DIR] [--replay FILE...]
//
// With --seconds the run ends at whichever limit it meets first. Exits 0 when every blob passed,
// 1 on the first failure, 2 on a wrong command line.

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Blob = std::string;
using Random = std::mt19937_64;

//==============================================================================
// The framework's binary frame of an XML state: "VC2!", the text's length in bytes (little
// endian), the text and a terminating zero that the length leaves out.

constexpr size_t headerSize = 8;

void writeLength (Blob& blob, std::uint32_t length)
{
    for (size_t i = 0; i < 4; ++i)
        blob[4 + i] = static_cast<char> ((length >> (8 * i)) & 0xff);
}

Blob frame (const std::string& text, bool terminated = true)
{
    Blob blob ("VC2!\0\0\0\0", headerSize);
    blob += text;
    writeLength (blob, static_cast<std::uint32_t> (text.size()));

    if (terminated)
        blob += '\0';

    return blob;
}

/** The XML text of a framed state, as far as its length and its size reach. */
std::string textOf (const Blob& blob)
{
    if (blob.size() <= headerSize)
        return {};

    std::uint32_t length = 0;

    for (size_t i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t> (static_cast<unsigned char> (blob[4 + i])) << (8 * i);

    return blob.substr (headerSize, std::min<size_t> (length, blob.size() - headerSize));
}

//==============================================================================
int randomBelow (Random& random, size_t limit)
{
    return limit == 0 ? 0 : static_cast<int> (std::uniform_int_distribution<size_t> (0, limit - 1) (random));
}

template <typename Container>
const auto& pick (Random& random, const Container& choices)
{
    return choices[static_cast<size_t> (randomBelow (random, std::size (choices)))];
}

std::string randomBytes (Random& random, size_t count)
{
    std::string bytes (count, '\0');

    for (auto& byte : bytes)
        byte = static_cast<char> (randomBelow (random, 256));

    return bytes;
}

//==============================================================================
// Mutations of the framed bytes.

void flipBits (Blob& blob, Random& random)
{
    for (int flips = 1 + randomBelow (random, 8); flips > 0 && ! blob.empty(); --flips)
        blob[(size_t) randomBelow (random, blob.size())] ^= static_cast<char> (1 << randomBelow (random, 8));
}

void overwriteBytes (Blob& blob, Random& random)
{
    static constexpr std::array<unsigned char, 10> bytes { 0x00, 0xff, 0x80, 0xf7, 0xc0, 0xed, '<', '>', '"', '&' };

    for (int count = 1 + randomBelow (random, 4); count > 0 && ! blob.empty(); --count)
        blob[(size_t) randomBelow (random, blob.size())] = static_cast<char> (pick (random, bytes));
}

void truncate (Blob& blob, Random& random)
{
    blob.resize ((size_t) randomBelow (random, blob.size() + 1));
}

void appendBytes (Blob& blob, Random& random)
{
    blob += randomBytes (random, (size_t) 1 + (size_t) randomBelow (random, 32));
}

void insertBytes (Blob& blob, Random& random)
{
    blob.insert ((size_t) randomBelow (random, blob.size() + 1), randomBytes (random, (size_t) 1 + (size_t) randomBelow (random, 8)));
}

void eraseBytes (Blob& blob, Random& random)
{
    const auto start = (size_t) randomBelow (random, blob.size() + 1);
    blob.erase (start, (size_t) 1 + (size_t) randomBelow (random, 16));
}

void rewriteLength (Blob& blob, Random& random)
{
    if (blob.size() < headerSize)
        return;

    const auto size = static_cast<std::uint32_t> (blob.size());
    const std::array<std::uint32_t, 10> lengths { 0, 1, size - 9, size - 8, size - 7, size, size + 1000,
                                                  0x7fffffff, 0x80000000, 0xffffffff };
    writeLength (blob, pick (random, lengths));
}

//==============================================================================
// Mutations of the XML text, framed again afterwards with its own length.

/** Where each value="..." of the text starts and ends (the quotes left out). */
std::vector<std::pair<size_t, size_t>> quotedValues (const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> values;

    for (auto at = text.find ("=\""); at != std::string::npos; at = text.find ("=\"", at + 2))
    {
        const auto end = text.find ('"', at + 2);

        if (end == std::string::npos)
            break;

        values.emplace_back (at + 2, end);
    }

    return values;
}

void replaceAValue (std::string& text, Random& random, const std::string& replacement)
{
    const auto values = quotedValues (text);

    if (values.empty())
        return;

    const auto [start, end] = pick (random, values);
    text.replace (start, end - start, replacement);
}

const std::string& oddNumber (Random& random)
{
    static const std::array<std::string, 22> numbers {
        "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999999999", "-1e999999999", "1e-999999999",
        "1e2147483647", "1e-2147483648", "1e99999999999999999999", "123456789012345678901234567890e999999999",
        "99999999999999999999999999", "1e308", "1e39", "-0", "", "abc", "0x10", "4.4e2", "  440  "
    };

    return pick (random, numbers);
}

void oddValue (std::string& text, Random& random)
{
    replaceAValue (text, random, oddNumber (random));
}

void otherParameterId (std::string& text, Random& random)
{
    static const std::array<std::string, 9> ids { "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp",
                                                  "smoothingDown", "pitchReadout", "", "TUNING" };
    replaceAValue (text, random, pick (random, ids));
}

/** A child that names a parameter under any tag, with a value of any kind. */
void addChild (std::string& text, Random& random)
{
    static const std::array<std::string, 6> tags { "PARAM", "param", "X", "Tessiview", "PARAM2", "a:b" };
    static const std::array<std::string, 4> ids { "tuning", "channel", "rangeMax", "smoothingDown" };
    const auto child = "<" + pick (random, tags) + " id=\"" + pick (random, ids) + "\" value=\"" + oddNumber (random) + "\"/>";

    const auto at = text.find ("/>");
    text.insert (at == std::string::npos ? text.size() : at + 2, child);
}

void renameTags (std::string& text, Random& random)
{
    static const std::array<std::string, 4> names { "param", "PARAMS", "X", "" };
    const auto& name = pick (random, names);

    for (auto at = text.find ("<PARAM"); at != std::string::npos; at = text.find ("<PARAM", at + 1))
        if (randomBelow (random, 2) == 0)
            text.replace (at + 1, 5, name);
}

void duplicateOrDropChild (std::string& text, Random& random)
{
    const auto start = text.find ("<PARAM", (size_t) randomBelow (random, text.size() + 1));

    if (start == std::string::npos)
        return;

    const auto end = text.find ("/>", start);

    if (end == std::string::npos)
        return;

    const auto child = text.substr (start, end + 2 - start);

    if (randomBelow (random, 2) == 0)
        text.insert (start, child);
    else
        text.erase (start, child.size());
}

void insertInvalidUtf8 (std::string& text, Random& random)
{
    // Stray continuation bytes, overlong and surrogate forms, code points past U+10FFFF, and lead
    // bytes whose continuation is missing, most harmful at the very end of the text.
    static const std::array<std::string, 9> sequences { "\xf7", "\x80", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                                        "\xe2\x82", "\xff", "\xf0", "\xfe\xfe" };
    const auto& sequence = pick (random, sequences);

    if (randomBelow (random, 2) == 0)
        text += sequence;
    else
        text.insert ((size_t) randomBelow (random, text.size() + 1), sequence);
}

void oddToggle (std::string& text, Random& random)
{
    static const std::array<std::string, 4> toggles { "pitchReadout", "noteNames", "peakHold", "freeze" };
    static const std::array<std::string, 6> values { "1", "0", "2", "nan", "", "yes" };
    const auto at = text.find ("<Tessiview");

    if (at != std::string::npos)
        text.insert (at + 10, " " + pick (random, toggles) + "=\"" + pick (random, values) + "\"");
}

void nestDeeply (std::string& text, Random& random)
{
    const auto depth = (size_t) 1 + (size_t) randomBelow (random, 200);
    std::string nest;

    for (size_t i = 0; i < depth; ++i)
        nest += "<PARAM id=\"tuning\" value=\"nan\">";

    for (size_t i = 0; i < depth; ++i)
        nest += "</PARAM>";

    const auto at = text.find ('>');
    text.insert (at == std::string::npos ? text.size() : at + 1, nest);
}

//==============================================================================
using ByteMutation = void (*) (Blob&, Random&);
using TextMutation = void (*) (std::string&, Random&);

constexpr std::array<ByteMutation, 7> byteMutations { flipBits, overwriteBytes, truncate, appendBytes,
                                                      insertBytes, eraseBytes, rewriteLength };
constexpr std::array<TextMutation, 9> textMutations { oddValue, otherParameterId, addChild, renameTags, duplicateOrDropChild,
                                                      insertInvalidUtf8, oddToggle, nestDeeply, addChild };

Blob mutated (Blob blob, Random& random)
{
    for (int count = 1 + randomBelow (random, 3); count > 0; --count)
    {
        if (randomBelow (random, 3) == 0)
        {
            pick (random, byteMutations) (blob, random);
        }
        else
        {
            auto text = textOf (blob);
            pick (random, textMutations) (text, random);
            blob = frame (text, randomBelow (random, 4) != 0);
        }
    }

    return blob;
}

Blob randomBlob (Random& random)
{
    const auto length = (size_t) randomBelow (random, 200);

    switch (randomBelow (random, 3))
    {
        case 0:  return randomBytes (random, length);
        case 1:  return frame (randomBytes (random, length), randomBelow (random, 2) == 0);
        default: return frame ("<Tessiview>" + randomBytes (random, length));
    }
}

//==============================================================================
// The processors and what each check asks of them.

using Processor = AudioPluginAudioProcessor;

Blob saveOf (Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** Loads the blob from a heap block of exactly its size, so that a read past its end is one the
    address sanitizer sees. */
void load (Processor& processor, const Blob& blob)
{
    const auto copy = std::make_unique<char[]> (blob.size());
    std::memcpy (copy.get(), blob.data(), blob.size());
    processor.setStateInformation (copy.get(), static_cast<int> (blob.size()));
}

std::optional<std::string> parameterFault (Processor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto normalised = parameter->getValue();
        const auto value = ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised;
        const auto range = ranged != nullptr ? ranged->getNormalisableRange() : juce::NormalisableRange<float> (0.0f, 1.0f);

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f
            || ! std::isfinite (value) || value < range.start || value > range.end)
        {
            std::ostringstream fault;
            fault << "parameter \"" << parameter->getName (64) << "\" holds " << value << " (normalised " << normalised << ")";
            return fault.str();
        }
    }

    return {};
}

std::optional<std::string> differentParameters (Processor& loaded, Processor& restored)
{
    const auto& expected = loaded.getParameters();
    const auto& actual = restored.getParameters();

    for (int i = 0; i < expected.size(); ++i)
        if (expected[i]->getValue() != actual[i]->getValue())
            return "parameter \"" + expected[i]->getName (64).toStdString() + "\" restores as " + actual[i]->getCurrentValueAsText().toStdString()
                   + ", saved as " + expected[i]->getCurrentValueAsText().toStdString();

    return {};
}

/** Loads `blob` into a fresh processor, saves it, restores that save into another fresh one and
    saves again: what fails, if anything.
*/
std::optional<std::string> checkState (const Blob& blob)
{
    Processor loaded;
    load (loaded, blob);

    if (auto fault = parameterFault (loaded))
        return "after loading: " + *fault;

    const auto save = saveOf (loaded);
    Processor restored;
    load (restored, save);

    if (auto fault = parameterFault (restored))
        return "after restoring its save: " + *fault;

    if (auto fault = differentParameters (loaded, restored))
        return *fault;

    if (saveOf (restored) != save)
        return "the restored instance saves \"" + textOf (saveOf (restored)) + "\", the loaded one saved \"" + textOf (save) + "\"";

    return {};
}

//==============================================================================
/** Real saves: the default state and states with every parameter and toggle moved. */
std::vector<Blob> savedStates()
{
    std::vector<Blob> states;
    Processor processor;
    states.push_back (saveOf (processor));

    processor.setChannel (3);
    processor.setTuning (415.31);
    processor.setRange (-100.0, 40.0);
    processor.setSmoothing (0.0, 1.0);
    processor.setDisplayToggle (Processor::DisplayToggle::pitchReadout, true);
    processor.setDisplayToggle (Processor::DisplayToggle::freeze, true);
    states.push_back (saveOf (processor));

    processor.setChannel (1);
    processor.setTuning (466.16);
    processor.setRange (12.5, -3.25);
    processor.setSmoothing (0.123, 0.0);
    processor.setDisplayToggle (Processor::DisplayToggle::noteNames, true);
    processor.setDisplayToggle (Processor::DisplayToggle::peakHold, true);
    states.push_back (saveOf (processor));

    return states;
}

Blob nextBlob (Random& random, const std::vector<Blob>& seeds)
{
    return randomBelow (random, 8) == 0 ? randomBlob (random) : mutated (pick (random, seeds), random);
}

std::string hexOf (const Blob& blob)
{
    std::string hex;
    char digits[4];

    for (const auto byte : blob)
    {
        std::snprintf (digits, sizeof (digits), "%02x", static_cast<unsigned char> (byte));
        hex += digits;
    }

    return hex;
}

void report (const Blob& blob, const std::string& fault, const std::string& failuresDirectory, const std::string& name)
{
    std::cerr << "FAILED " << name << ": " << fault << "\n  blob (" << blob.size() << " bytes): " << hexOf (blob) << "\n";

    if (! failuresDirectory.empty())
    {
        const auto path = failuresDirectory + "/" + name + ".bin";
        std::ofstream (path, std::ios::binary) << blob;
        std::cerr << "  written to " << path << "\n";
    }
}

/** Checks the blob. With a failures directory, the blob is written there first as "current.bin",
    for a sanitizer's report: the sanitizers end the process on their first report, before the
    check can return.
*/
std::optional<std::string> checkKeepingBlob (const Blob& blob, const std::string& failuresDirectory)
{
    if (! failuresDirectory.empty())
        std::ofstream (failuresDirectory + "/current.bin", std::ios::binary | std::ios::trunc) << blob;

    return checkState (blob);
}

struct Options
{
    long long iterations = 1000;
    double seconds = 0.0;
    std::uint64_t seed = 1;
    std::string failuresDirectory;
    std::vector<std::string> replays;
};

std::optional<Options> parse (int argc, char** argv) try
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto hasValue = i + 1 < argc;

        if (argument == "--iterations" && hasValue)
            options.iterations = std::stoll (argv[++i]);
        else if (argument == "--seconds" && hasValue)
            options.seconds = std::stod (argv[++i]);
        else if (argument == "--seed" && hasValue)
            options.seed = std::stoull (argv[++i]);
        else if (argument == "--failures" && hasValue)
            options.failuresDirectory = argv[++i];
        else if (argument == "--replay" && hasValue)
            options.replays.push_back (argv[++i]);
        else
            return {};
    }

    return options;
}
catch (const std::logic_error&)
{
    // A number that does not read as one.
    return {};
}

int replay (const Options& options)
{
    for (const auto& path : options.replays)
    {
        std::ifstream file (path, std::ios::binary);
        const Blob blob { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

        if (const auto fault = checkState (blob))
        {
            report (blob, *fault, {}, path);
            return 1;
        }
    }

    std::cout << options.replays.size() << " saved blobs passed\n";
    return 0;
}

int fuzz (const Options& options)
{
    const auto seeds = savedStates();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (options.seconds);
    Random random (options.seed);
    long long done = 0;

    for (; done < options.iterations; ++done)
    {
        if (options.seconds > 0.0 && std::chrono::steady_clock::now() > deadline)
            break;

        const auto blob = nextBlob (random, seeds);
        const auto name = "seed-" + std::to_string (options.seed) + "-blob-" + std::to_string (done);

        if (const auto fault = checkKeepingBlob (blob, options.failuresDirectory))
        {
            report (blob, *fault, options.failuresDirectory, name);
            return 1;
        }
    }

    std::cout << done << " blobs passed (seed " << options.seed << ")\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);

    if (! options)
    {
        std::cerr << "usage: " << argv[0] << " [--iterations N] [--seconds S] [--seed N] [--failures DIR] [--replay FILE...]\n";
        return 2;
    }

    // The processor expects JUCE's message thread, as in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    return options->replays.empty() ? fuzz (*options) : replay (*options);
}
