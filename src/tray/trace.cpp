/*
 * Writes single lines to standard output or standard error, flushing each so that it appears at
 * once even when redirected.
 */
#include "tray/trace.h"

#include <cstdio>

namespace vellumine::tray {

namespace {

void writeLine(std::FILE *stream, std::string_view line)
{
    // Written by length, since a string_view need not end in NUL.
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void printTrace(std::string_view line)
{
    writeLine(stdout, line);
}

void printFailure(std::string_view line)
{
    writeLine(stderr, line);
}

} // namespace vellumine::tray
