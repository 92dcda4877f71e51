#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes the tools' pictures as PNG files without ever leaving a partial one behind. */
struct PngOutput
{
    /** Throws ToolError (badOutput) unless a file can be created at target: its folder exists and
        is writable and target is not a folder. Lets a long render fail before it starts.
    */
    static void checkWritable (const juce::File& target);

    /** Encodes image into a hidden temporary file beside target, then renames it over target.
        Throws ToolError (badOutput) when any step fails; the temporary file is removed then.
    */
    static void write (const juce::Image& image, const juce::File& target);
};
