#pragma once

#include <optional>
#include <string_view>

namespace vellumine::i18n {

// Where the JSON reader takes its bytes from, one at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, or nothing at the end. A failed read throws JsonError without a position.
    virtual std::optional<unsigned char> next() = 0;
};

// An open file, read straight through the system: one byte per read call, no buffer of our own,
// so the reader never takes more of the file than it has looked at.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(int fd) : fd_(fd) {}
    std::optional<unsigned char> next() override;

private:
    int fd_;
};

// A text in memory; its end stands for the end of a file.
class TextByteSource : public ByteSource {
public:
    explicit TextByteSource(std::string_view text) : text_(text) {}
    std::optional<unsigned char> next() override;

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace vellumine::i18n
