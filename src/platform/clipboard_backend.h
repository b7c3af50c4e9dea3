#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace vellumine::platform {

// A picture read from the clipboard, with whether its source was grey (so it can be written grey).
struct ClipboardImage {
    QImage image;
    bool grey = false;
};

// Reads and writes the system clipboard. Every call stands alone and may come from any thread.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;

    // The copied files' full paths, in order; nothing when the clipboard holds no file list.
    virtual std::optional<std::vector<std::string>> readFileList() = 0;
    // The copied text as UTF-8; nothing when the clipboard holds no text.
    virtual std::optional<std::string> readText() = 0;
    // The copied picture; nothing when the clipboard holds none that decodes.
    virtual std::optional<ClipboardImage> readImage() = 0;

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
};

} // namespace vellumine::platform
