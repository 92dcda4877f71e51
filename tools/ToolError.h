#pragma once

#include <stdexcept>
#include <string>

/** A failure the command-line tools report to their user: one line of text and the exit code.

    The codes tell scripts what went wrong without parsing the text.
*/
struct ToolError : std::runtime_error
{
    /** Exit codes: 2 for a bad option or value, 3 for an input file that cannot be used,
        4 for an output that cannot be written.
    */
    enum Code
    {
        badUsage = 2,
        badInput = 3,
        badOutput = 4
    };

    ToolError (Code errorCode, const std::string& message)
        : std::runtime_error (message), code (errorCode)
    {
    }

    Code code;
};
