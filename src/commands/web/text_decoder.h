#pragma once

#include "commands/web/encoding.h"

#include <memory>
#include <string>
#include <string_view>

namespace vellumine::commands::web {

// Decodes bytes to UTF-8 text chunk by chunk, as the web decodes a document: a byte-order mark at
// the start decides the encoding in place of the given one and is dropped, and every malformed
// sequence becomes U+FFFD, so decoding never fails. Chunks may split a character anywhere.
class TextDecoder {
public:
    explicit TextDecoder(const Encoding &encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // Appends the text of BYTES to OUT; an incomplete character waits for the next chunk.
    void decode(std::string_view bytes, std::string &out);
    // The input has ended: an incomplete character becomes U+FFFD.
    void finish(std::string &out);

    class Backend;

private:
    void start(std::string &out);

    const Encoding &requested_;
    std::string head_; // bytes held back until the byte-order mark is known
    std::unique_ptr<Backend> backend_;
};

// The whole of BYTES decoded.
std::string decodeText(std::string_view bytes, const Encoding &encoding);

} // namespace vellumine::commands::web
