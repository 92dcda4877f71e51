#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes the tools' pictures as PNG or JPEG files, by the name's suffix, through OutputFile. */
struct PictureOutput
{
    /** Throws ToolError (badUsage) unless the name ends in .png, .jpg or .jpeg (in any case), or
        has no suffix (PNG), so that no file holds another format than its name says.
    */
    static void checkName (const juce::File& target);

    /** Encodes image in the format of target's name, replacing target only with the finished
        file. Throws ToolError (badOutput) when any step fails.
    */
    static void write (const juce::Image& image, const juce::File& target);
};
