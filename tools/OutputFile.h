#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The files the tools write: named on the command line, written through symbolic links, and
    never left behind half written.
*/
struct OutputFile
{
    /** The file a command-line path names, relative to the working directory. Throws ToolError
        (badUsage) for an empty path and for "-": the tools write no data to standard output.
    */
    static juce::File fromArgument (const juce::String& option, const juce::String& path);

    /** Where a write to path lands: path itself, or the file its symbolic links lead to, so that
        writing replaces that file and keeps the link. Throws ToolError (badOutput) for a loop.
    */
    static juce::File throughLinks (const juce::File& path);

    /** Throws ToolError (badOutput) unless a file can be created where target leads: its folder
        exists and is writable and it is not a folder. Lets a long job fail before it starts.
    */
    static void checkWritable (const juce::File& target);

    /** Has writeInto write a hidden temporary file beside where target leads, then renames it
        over that file. Throws ToolError (badOutput) with the reason when writeInto fails or the
        rename does; the temporary file is removed then.
    */
    static void write (const juce::File& target, const std::function<juce::Result (const juce::File& temporary)>& writeInto);
};
