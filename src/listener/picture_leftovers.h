#pragma once

#include <filesystem>

namespace vellumine::listener {

// Removes from FOLDER what picture saves killed half way left, read in one pass that looks at each
// entry's name alone and at the file only where the name is a leftover's: part files of writers
// that have ended; pictures written under their own name whose writing mark (see WritingMark) a
// writer that has ended left, with the mark; and empty saved pictures older than a minute, which
// earlier versions left (a save may still be going on a younger one). A user's file, another
// user's, a link and what a running writer holds stay.
void removeInterruptedPictureWrites(const std::filesystem::path &folder);

// Runs removeInterruptedPictureWrites for FOLDER once in the process's life, on a thread of its own
// that takes one folder after the other: a save never waits for it, however large or slow the
// folder, and the program's end does not either.
void tidyPictureFolderOnce(const std::filesystem::path &folder);

} // namespace vellumine::listener
