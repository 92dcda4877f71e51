/*
 * Writes a picture in two steps: the encoder fills a temporary file, and a rename then puts it in
 * the target's place. Each failure leaves through an exception that names the target and the
 * reason, so the rename is reached only by a file written in full.
 */
#include "tools/PngOutput.h"

#include "tools/ToolError.h"

namespace
{
[[noreturn]] void fail (const juce::File& target, const juce::String& reason)
{
    throw ToolError (ToolError::badOutput, ("cannot write " + target.getFullPathName() + ": " + reason).toStdString());
}
} // namespace

void PngOutput::checkWritable (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        fail (target, "it is a folder");

    if (! folder.isDirectory())
        fail (target, "the folder " + folder.getFullPathName() + " does not exist");

    if (! folder.hasWriteAccess())
        fail (target, "the folder is not writable");
}

void PngOutput::write (const juce::Image& image, const juce::File& target)
{
    checkWritable (target);

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::PNGImageFormat png;

    {
        // The stream lives in a scope of its own so that the file is closed before the rename;
        // Windows does not replace or move a file that is still open.
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            fail (target, stream.getStatus().getErrorMessage());

        if (! png.writeImageToStream (image, stream))
            fail (target, "the PNG encoder failed");

        // Buffered bytes may reach the disk only here, so a full disk can show in the status below
        // although the encoder reported success.
        stream.flush();

        if (stream.getStatus().failed())
            fail (target, stream.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        fail (target, "the finished file could not be moved into place");
}
