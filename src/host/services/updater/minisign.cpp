/*
 * Reads minisign public keys and checks minisign signatures with libsodium. Either input is the
 * base64 of a whole minisign file, and the key and signature lines inside are base64 again, so
 * both functions decode, split into lines, then decode single lines. Sizes are checked before
 * fixed offsets are used. A failed check throws CommandError, so verifyMinisign returns normally
 * only after both the content signature and the global signature have matched.
 */
#include "host/services/updater/minisign.h"

#include "host/command_error.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::host::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// Ends with the blank because the rest of the line is signed byte for byte; a blank left in that
// rest would make the global signature fail.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void startSodium()
{
    // sodium_init answers 0 the first time and 1 when it has run already, so just a negative value
    // is a failure. The static runs it once and remembers the outcome.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw CommandError("the signature checker could not start");
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text)
{
    // Four characters carry three bytes; the extra three make up for the rounding of the division.
    // The 56 characters of a key line get room for 45 bytes and use 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // Given an end pointer, sodium tells where it stopped and does not fail on leftover
    // characters, so it is the comparison with the end of the text that refuses them.
    const char *end = nullptr;
    // Line breaks and blanks around the text (a copied signature) are not part of it.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// The lines of a minisign file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> linesOf(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. Empty lines in between are
    // kept, so line numbers hold, but a final line end adds none: "a\nb\n" gives two lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string hexKeyId(std::span<const std::uint8_t> id)
{
    // minisign prints the id as a little-endian number.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Runs from the last byte to the first: an id that starts with 12 AB ends in "AB12" when
    // printed.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        text.push_back(digits[*it >> 4]);
        text.push_back(digits[*it & 15]);
    }
    return text;
}

std::string textOf(const std::vector<std::uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

MinisignKey parseMinisignKey(std::string_view base64File)
{
    startSodium();
    const auto file = decodeBase64(base64File);
    if (!file)
        throw CommandError("the updater's public key is not valid base64");
    const std::string text = textOf(*file);
    const auto lines = linesOf(text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix))
        throw CommandError("the updater's public key is not a minisign public key");
    const auto key = decodeBase64(lines[1]);
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which is where the offsets 2 and 10
    // below come from.
    if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd')
        throw CommandError("the updater's public key is not a minisign public key");
    MinisignKey parsed;
    std::copy_n(key->begin() + 2, 8, parsed.keyId.begin());
    std::copy_n(key->begin() + 10, 32, parsed.publicKey.begin());
    return parsed;
}

void verifyMinisign(std::span<const std::uint8_t> content, std::string_view signature, const MinisignKey &key)
{
    startSodium();
    const auto file = decodeBase64(signature);
    if (!file)
        throw CommandError("the update's signature is not valid base64");
    const std::string text = textOf(*file);
    const auto lines = linesOf(text);
    // The four lines are a comment, the signature, the trusted comment and the global signature.
    // Checking the third line's prefix here also keeps the substr further down within the line.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        throw CommandError("the update's signature is not a minisign signature");
    const auto signatureLine = decodeBase64(lines[1]);
    const auto globalSignature = decodeBase64(lines[3]);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the fixed offsets below rely
    // on this size.
    if (!signatureLine || signatureLine->size() != 74 || !globalSignature ||
        globalSignature->size() != crypto_sign_BYTES)
        throw CommandError("the update's signature is not a minisign signature");

    const std::uint8_t *algorithm = signatureLine->data();
    const bool prehashed = algorithm[0] == 'E' && algorithm[1] == 'D';
    if (!prehashed && !(algorithm[0] == 'E' && algorithm[1] == 'd'))
        throw CommandError("the update's signature uses an unknown algorithm");
    const std::span<const std::uint8_t> keyId(signatureLine->data() + 2, 8);
    // The id is a label that allows a clearer message than a failed signature would; a matching id
    // proves nothing by itself.
    if (!std::equal(keyId.begin(), keyId.end(), key.keyId.begin()))
        throw CommandError("the update is signed with another key (key id " + hexKeyId(keyId) + ", expected " +
                           hexKeyId(key.keyId) + ")");
    const std::uint8_t *contentSignature = signatureLine->data() + 10;

    int verified = -1;
    if (prehashed) {
        // The hash has to be the full 64 bytes and made without a key, as the signer's was, or no
        // signature would match.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), content.data(), content.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(contentSignature, hash.data(), hash.size(), key.publicKey.data());
    } else {
        verified = crypto_sign_verify_detached(contentSignature, content.data(), content.size(), key.publicKey.data());
    }
    if (verified != 0)
        throw CommandError("the update's signature does not match its content");

    // The trusted comment is signed together with the signature, so neither can be swapped.
    const std::string_view trustedComment = lines[2].substr(kTrustedPrefix.size());
    // The signed bytes are the 64 of the signature followed by the comment without its prefix and
    // line end: a comment of 20 characters makes 84 bytes.
    std::vector<std::uint8_t> signedTogether(contentSignature, contentSignature + crypto_sign_BYTES);
    signedTogether.insert(signedTogether.end(), trustedComment.begin(), trustedComment.end());
    if (crypto_sign_verify_detached(globalSignature->data(), signedTogether.data(), signedTogether.size(),
                                    key.publicKey.data()) != 0)
        throw CommandError("the update's trusted comment is not signed by the updater's key");
}

} // namespace vellumine::host::updater
