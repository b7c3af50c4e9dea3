/*
 * Turns bytes in a web encoding into UTF-8, chunk by chunk. The decoder gathers the first bytes
 * until no byte-order mark can still be forming, then picks one backend, hands it what was
 * gathered and passes later chunks straight on. Backends append to the caller's string and keep an
 * unfinished character between calls, so finish has to follow the last decode to settle what is
 * left.
 */
#include "commands/web/text_decoder.h"

#include "host/utf8_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>

namespace vellumine::commands::web {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

} // namespace

// One way of decoding, chosen once per decoder. A chunk may be empty or end inside a character, so
// an implementation carries the rest over itself.
class TextDecoder::Backend {
public:
    virtual ~Backend() = default;
    virtual void decode(std::string_view bytes, std::string &out) = 0;
    virtual void finish(std::string &out) = 0;
};

namespace {

// The standard's UTF-8 decoder: one U+FFFD for each maximal invalid subsequence.
class Utf8Backend final : public TextDecoder::Backend {
public:
    void decode(std::string_view bytes, std::string &out) override { repair_.append(bytes, out); }
    void finish(std::string &out) override { repair_.finish(out); }

private:
    host::Utf8Repair repair_;
};

// The standard's shared UTF-16 decoder: unpaired surrogates and an odd last byte become U+FFFD.
class Utf16Backend final : public TextDecoder::Backend {
public:
    explicit Utf16Backend(bool littleEndian) : littleEndian_(littleEndian) {}

    void decode(std::string_view bytes, std::string &out) override
    {
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (!leadByte_) {
                leadByte_ = byte;
                continue;
            }
            // The order of the two bytes is all that separates the variants: 3D then D8 gives
            // 0xD83D in little-endian and 0x3DD8 in big-endian.
            const char16_t unit = littleEndian_ ? char16_t(byte << 8 | *leadByte_) : char16_t(*leadByte_ << 8 | byte);
            leadByte_.reset();
            if (leadSurrogate_) {
                const char16_t lead = *leadSurrogate_;
                leadSurrogate_.reset();
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                    // 0x200 = U+1F600.
                    host::appendUtf8(out, 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
                out += kReplacementCharacter; // the unit itself is taken afresh below
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
                leadSurrogate_ = unit;
            else if (unit >= 0xDC00 && unit <= 0xDFFF)
                out += kReplacementCharacter;
            else
                host::appendUtf8(out, unit);
        }
    }

    void finish(std::string &out) override
    {
        // A waiting lead surrogate and an odd byte after it are one cut-off character, so together
        // they give a single U+FFFD.
        if (leadByte_ || leadSurrogate_) {
            leadByte_.reset();
            leadSurrogate_.reset();
            out += kReplacementCharacter;
        }
    }

private:
    bool littleEndian_;
    // Optional because zero is a valid first byte and must not read as "nothing waiting".
    std::optional<unsigned char> leadByte_;
    std::optional<char16_t> leadSurrogate_;
};

// Answers one U+FFFD for the whole input, however many chunks it comes in, and nothing for empty
// input.
class ReplacementBackend final : public TextDecoder::Backend {
public:
    void decode(std::string_view bytes, std::string &out) override
    {
        // The emptiness check matters because start may pass on an empty head when the input had
        // no bytes.
        if (!bytes.empty() && !replaced_) {
            replaced_ = true;
            out += kReplacementCharacter;
        }
    }
    void finish(std::string &) override {}

private:
    bool replaced_ = false;
};

class UserDefinedBackend final : public TextDecoder::Backend {
public:
    void decode(std::string_view bytes, std::string &out) override
    {
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes from 0x80 up move to a private-use range: 0x80 becomes U+F780 and 0xFF becomes
            // U+F7FF.
            host::appendUtf8(out, byte < 0x80 ? char32_t(byte) : char32_t(0xF780 + byte - 0x80));
        }
    }
    void finish(std::string &) override {}
};

// The legacy encodings, through glibc's converters.
class IconvBackend final : public TextDecoder::Backend {
public:
    // Takes over the converter, which the destructor closes.
    IconvBackend(iconv_t converter, ByteFallback fallback) : converter_(converter), fallback_(fallback) {}
    ~IconvBackend() override { iconv_close(converter_); }

    void decode(std::string_view bytes, std::string &out) override
    {
        // The tail kept from the last chunk goes in front, so a character split between chunks is
        // converted whole.
        pending_.append(bytes);
        char *input = pending_.data();
        std::size_t inputLeft = pending_.size();
        char buffer[4096];
        while (inputLeft > 0) {
            char *output = buffer;
            std::size_t outputLeft = sizeof buffer;
            const std::size_t result = iconv(converter_, &input, &inputLeft, &output, &outputLeft);
            out.append(buffer, std::size_t(output - buffer));
            if (result != std::size_t(-1))
                break;
            // The buffer is full, but its text is already in OUT and iconv has moved the input
            // past what it used, so the next round simply goes on.
            if (errno == E2BIG)
                continue;
            if (errno == EINVAL)
                break; // a character cut off by the end of this chunk
            // A malformed sequence: one replacement, then carry on with the next byte.
            if (const auto defined = fallbackFor(static_cast<unsigned char>(*input)))
                host::appendUtf8(out, *defined);
            else
                out += kReplacementCharacter;
            // Skipping a single byte lets a valid character that starts right after the bad byte
            // still be read.
            ++input;
            --inputLeft;
        }
        // Drops what was consumed and keeps the unfinished tail: with 5 bytes pending and 1 left,
        // the first 4 go.
        pending_.erase(0, pending_.size() - inputLeft);
    }

    void finish(std::string &out) override
    {
        if (!pending_.empty()) {
            pending_.clear();
            out += kReplacementCharacter;
        }
        // Puts the converter back into its initial shift state.
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    }

private:
    // Gives a meaning to single bytes that the converter refuses; it is asked only after iconv has
    // failed on them. With Euro80, byte 0x80 becomes the euro sign U+20AC, while other refused
    // bytes get none and end as U+FFFD.
    std::optional<char32_t> fallbackFor(unsigned char byte) const
    {
        switch (fallback_) {
        case ByteFallback::C1Controls:
            if (byte >= 0x80 && byte <= 0x9F)
                return byte;
            break;
        case ByteFallback::Euro80:
            if (byte == 0x80)
                return 0x20AC;
            break;
        case ByteFallback::Control80:
            if (byte == 0x80)
                return 0x80;
            break;
        case ByteFallback::None:
            break;
        }
        return std::nullopt;
    }

    iconv_t converter_;
    ByteFallback fallback_;
    std::string pending_;
};

// Never answers null: UTF-8, and an encoding iconv cannot open, leave the switch and get the UTF-8
// backend at the end.
std::unique_ptr<TextDecoder::Backend> backendFor(const Encoding &encoding)
{
    switch (encoding.kind) {
    case DecoderKind::Utf8:
        break;
    case DecoderKind::Utf16Le:
        return std::make_unique<Utf16Backend>(true);
    case DecoderKind::Utf16Be:
        return std::make_unique<Utf16Backend>(false);
    case DecoderKind::Replacement:
        return std::make_unique<ReplacementBackend>();
    case DecoderKind::UserDefined:
        return std::make_unique<UserDefinedBackend>();
    case DecoderKind::Iconv:
        // Without the system's converter the text is read as UTF-8, the web's default.
        if (const iconv_t converter = iconv_open("UTF-8", encoding.iconvName); converter != iconv_t(-1))
            return std::make_unique<IconvBackend>(converter, encoding.fallback);
        break;
    }
    return std::make_unique<Utf8Backend>();
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// True only while HEAD is a proper prefix of the mark, which includes an empty HEAD. For the UTF-8
// mark, EF BB still waits, whereas the complete EF BB BF and the mismatch EF 41 both answer false.
bool couldStillBecome(std::string_view head, std::string_view bom)
{
    return head.size() < bom.size() && bom.starts_with(head);
}

} // namespace

// Only a reference is kept, so the encoding has to outlive the decoder.
TextDecoder::TextDecoder(const Encoding &encoding) : requested_(encoding) {}

// Defined here, where Backend is complete, because the unique_ptr must be able to delete it.
TextDecoder::~TextDecoder() = default;

void TextDecoder::decode(std::string_view bytes, std::string &out)
{
    if (backend_) {
        backend_->decode(bytes, out);
        return;
    }
    head_.append(bytes);
    if (couldStillBecome(head_, kUtf8Bom) || couldStillBecome(head_, kUtf16BeBom) ||
        couldStillBecome(head_, kUtf16LeBom))
        return;
    start(out);
}

void TextDecoder::finish(std::string &out)
{
    // The input ended before a mark was settled, for example after a lone EF; the held bytes are
    // now decoded as ordinary text.
    if (!backend_)
        start(out);
    backend_->finish(out);
}

// Runs once, when the first bytes are settled or the input ends. A mark overrules the requested
// encoding and is cut off before the backend sees the rest.
void TextDecoder::start(std::string &out)
{
    std::string_view head = head_;
    const Encoding *encoding = &requested_;
    if (head.starts_with(kUtf8Bom)) {
        encoding = &utf8Encoding();
        head.remove_prefix(kUtf8Bom.size());
    } else if (head.starts_with(kUtf16BeBom)) {
        encoding = &utf16BeEncoding();
        head.remove_prefix(kUtf16BeBom.size());
    } else if (head.starts_with(kUtf16LeBom)) {
        encoding = &utf16LeEncoding();
        head.remove_prefix(kUtf16LeBom.size());
    }
    backend_ = backendFor(*encoding);
    backend_->decode(head, out);
    // HEAD is a view into head_, so clearing has to wait until the backend has read it.
    head_.clear();
}

std::string decodeText(std::string_view bytes, const Encoding &encoding)
{
    std::string text;
    TextDecoder decoder(encoding);
    decoder.decode(bytes, text);
    decoder.finish(text);
    return text;
}

} // namespace vellumine::commands::web
