#pragma once

#include <QImage>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::platform {

// A picture read from the clipboard, with whether its source was grey (so it can be written grey).
struct ClipboardImage {
    QImage image;
    bool grey = false;
};

// Why a read gave up on what the clipboard offered. It names the target and the owner, never
// the content.
struct ReadProblem {
    enum class Kind {
        OwnerSilent,   // the owner did not answer in time
        DataTooLarge,  // more than `limit` bytes
        ImageTooLarge, // decoded it would take more than `limit` bytes
    };
    Kind kind = Kind::OwnerSilent;
    std::string target;
    std::uint32_t owner = 0; // the owner's window id
    std::size_t limit = 0;
    int width = 0;
    int height = 0;
};

// What one read found: a value, nothing of that kind, or a problem. After a problem the change
// is not read any further: the owner that failed would be asked again.
template <class T> struct ClipboardRead {
    std::optional<T> value;
    std::optional<ReadProblem> problem;

    ClipboardRead() = default;
    ClipboardRead(std::nullopt_t) {}
    ClipboardRead(T found) : value(std::move(found)) {}
    ClipboardRead(std::optional<T> found) : value(std::move(found)) {}
    ClipboardRead(ReadProblem failed) : problem(std::move(failed)) {}
};

// Reads and writes the system clipboard. Every call stands alone and may come from any thread.
// Reads wait on the owning program for a bounded time only.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;

    // The copied files' full paths, in order; nothing when the clipboard holds no file list.
    virtual ClipboardRead<std::vector<std::string>> readFileList() = 0;
    // The copied text as UTF-8 (a list of links offered without text counts as its text); nothing
    // when the clipboard holds no text. An owner's broken UTF-8 stays as it gave it.
    virtual ClipboardRead<std::string> readText() = 0;
    // The copied picture; nothing when the clipboard holds none that decodes.
    virtual ClipboardRead<ClipboardImage> readImage() = 0;
    // Whether the owner marks what it offers as secret, as password managers do for a copied
    // password (the target x-kde-passwordManagerHint holding "secret").
    virtual ClipboardRead<bool> readSecretMark() = 0;

    // Each write replaces everything the clipboard held. An empty file list is refused.
    virtual bool writeText(const std::string &text) = 0;
    virtual bool writeFileList(const std::vector<std::string> &paths) = 0;
};

// Tells of clipboard updates, one watch at a time. Made and used on the watching thread only.
class ClipboardUpdateSource {
public:
    enum class Poll { Update, None, Failed };

    virtual ~ClipboardUpdateSource() = default;
    // Starts receiving updates; false when that is impossible.
    virtual bool open() = 0;
    // Takes one pending update without waiting.
    virtual Poll poll() = 0;
    // Waits at most TIMEOUT for something to arrive: an update (or a failure) ends the wait early.
    virtual void waitForUpdate(std::chrono::milliseconds timeout) = 0;
};

} // namespace vellumine::platform
