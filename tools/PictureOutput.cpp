#include "tools/PictureOutput.h"

#include "tools/OutputFile.h"
#include "tools/ToolError.h"

#include <memory>

namespace
{
/** The encoder for the name's suffix; none for a suffix of another format. */
std::unique_ptr<juce::ImageFileFormat> formatFor (const juce::File& target)
{
    const auto suffix = target.getFileExtension().toLowerCase();

    if (suffix.isEmpty() || suffix == ".png")
        return std::make_unique<juce::PNGImageFormat>();

    if (suffix == ".jpg" || suffix == ".jpeg")
    {
        auto jpeg = std::make_unique<juce::JPEGImageFormat>();
        jpeg->setQuality (0.95f); // the thin bars and labels blur at the default
        return jpeg;
    }

    return nullptr;
}
} // namespace

void PictureOutput::checkName (const juce::File& target)
{
    // A folder is refused as one, by OutputFile::checkWritable.
    if (! target.isDirectory() && formatFor (target) == nullptr)
        throw ToolError (ToolError::badUsage, ("-o: " + target.getFileName() + ": pictures are written as PNG (.png) or JPEG (.jpg, .jpeg)").toStdString());
}

void PictureOutput::write (const juce::Image& image, const juce::File& target)
{
    checkName (target);

    OutputFile::write (target, [&image, &target] (const juce::File& temporary)
    {
        juce::FileOutputStream stream (temporary);

        if (! stream.openedOk())
            return stream.getStatus();

        if (! formatFor (target)->writeImageToStream (image, stream))
            return juce::Result::fail ("the picture's encoder failed");

        stream.flush();
        return stream.getStatus();
    });
}
