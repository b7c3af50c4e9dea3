#pragma once

#include "platform/clipboard_backend.h"
#include "platform/x11/selection_reader.h"

#include <memory>

namespace vellumine::platform {

// The X11 CLIPBOARD selection. Reads go over a connection of the reading thread's own (the
// watcher's), asking the owner for TARGETS and then the chosen target, each answer awaited for a
// bounded time; writes go through QClipboard on the GUI thread, which then serves the data.
class X11ClipboardBackend : public ClipboardBackend {
public:
    // READER null: one for $DISPLAY, made at the first read.
    explicit X11ClipboardBackend(std::unique_ptr<SelectionReader> reader = nullptr);
    ~X11ClipboardBackend() override;

    ClipboardRead<std::vector<std::string>> readFileList() override;
    ClipboardRead<std::string> readText() override;
    ClipboardRead<ClipboardImage> readImage() override;
    ClipboardRead<bool> readSecretMark() override;
    bool writeText(const std::string &text) override;
    bool writeFileList(const std::vector<std::string> &paths) override;

private:
    struct Offer {
        bool empty = false;                              // no owner, or no display
        std::optional<ReadProblem> problem;              // the owner did not answer TARGETS
        std::optional<std::vector<std::string>> targets; // nothing: the owner does not list them
    };
    Offer offer();
    // The first of CANDIDATES that the owner offers and gives and that DECODE accepts.
    template <class T, class Decode>
    ClipboardRead<T> firstOf(const Offer &offered, const std::vector<std::string> &candidates, Decode decode);
    SelectionReader &reader();

    std::unique_ptr<SelectionReader> reader_;
};

} // namespace vellumine::platform
