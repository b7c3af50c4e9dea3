#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumine::i18n {

// Where the JSON reader takes its bytes from, one at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, or nothing at the end. A failed read throws JsonError without a position.
    virtual std::optional<unsigned char> next() = 0;
};

// An open file, read in blocks: one read call per byte made a large file take minutes. The reader
// owns the file and reads it to its end, so taking more than it has looked at loses nothing.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(int fd) : fd_(fd), buffer_(kBlockSize) {}
    std::optional<unsigned char> next() override
    {
        if (at_ == filled_ && !refill())
            return std::nullopt;
        return buffer_[at_++];
    }

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // Answers false at the end of the file; a read that the system interrupts is tried again.
    bool refill();

    int fd_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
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
