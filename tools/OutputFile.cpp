/*
 * Turns a command-line path into a file and replaces that file as a whole. A write first follows
 * the path's symbolic links, checks the folder at their end, lets the caller fill a temporary file
 * there and renames it into place last. Errors begin with the path the caller gave, even where its
 * links lead elsewhere.
 */
#include "tools/OutputFile.h"

#include "tools/ToolError.h"

#include <filesystem>

namespace
{
// As many links as the kernel follows in one path before it gives up.
constexpr int mostLinks = 40;

[[noreturn]] void fail (const juce::File& target, const juce::String& reason)
{
    throw ToolError (ToolError::badOutput, ("cannot write " + target.getFullPathName() + ": " + reason).toStdString());
}
} // namespace

juce::File OutputFile::fromArgument (const juce::String& option, const juce::String& path)
{
    if (path.isEmpty())
        throw ToolError (ToolError::badUsage, (option + ": the output path is empty").toStdString());

    if (path == "-")
        throw ToolError (ToolError::badUsage, (option + " -: nothing is written to standard output; give a file name (./- for a file named -)").toStdString());

    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File OutputFile::throughLinks (const juce::File& path)
{
    std::filesystem::path current (path.getFullPathName().toStdString());

    // A loop of links never reaches a plain path, so the count is what ends the walk.
    for (int links = 0; links < mostLinks; ++links)
    {
        std::error_code error;

        // A path that does not exist yet counts as no link and is returned as it stands, so a new
        // file can be named.
        if (! std::filesystem::is_symlink (current, error))
            return juce::File (juce::String (current.string()));

        const auto target = std::filesystem::read_symlink (current, error);

        if (error)
            fail (path, "its link cannot be read: " + juce::String (error.message()));

        // A relative target counts from the link's own folder, not from the working directory:
        // /a/link pointing to ../b/x becomes /a/../b/x.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }

    fail (path, "too many levels of symbolic links");
}

void OutputFile::checkWritable (const juce::File& target)
{
    const auto destination = throughLinks (target);
    const auto folder = destination.getParentDirectory();

    if (destination.isDirectory())
        fail (target, "it is a folder");

    if (! folder.isDirectory())
        fail (target, "the folder " + folder.getFullPathName() + " does not exist");

    if (! folder.hasWriteAccess())
        fail (target, "the folder is not writable");
}

void OutputFile::write (const juce::File& target, const std::function<juce::Result (const juce::File& temporary)>& writeInto)
{
    checkWritable (target);

    const auto destination = throughLinks (target);
    // Built on the resolved destination: with the link itself as the target, the rename would put
    // a plain file in the link's place.
    juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);
    const auto written = writeInto (temporary.getFile());

    if (written.failed())
        fail (target, written.getErrorMessage());

    if (! temporary.overwriteTargetFileWithTemporary())
        fail (target, "the finished file could not be moved into place");
}
