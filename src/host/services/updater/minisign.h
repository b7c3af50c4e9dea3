#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellumine::host::updater {

inline std::span<const std::uint8_t> asBytes(std::string_view bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
}

// An Ed25519 public key in minisign's form: its 8-byte key id and the 32-byte key.
struct MinisignKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> publicKey{};
};

// Reads the base64 text of a minisign public-key file (a comment line and the key line).
// Throws CommandError when it is not one.
MinisignKey parseMinisignKey(std::string_view base64File);

// Checks that SIGNATURE, the base64 text of a .minisig file, signs CONTENT with KEY: the key id,
// the signature over the content ("ED": over its BLAKE2b-512 hash; legacy "Ed": over the content
// itself) and the global signature over that signature and the trusted comment. Throws CommandError.
void verifyMinisign(std::span<const std::uint8_t> content, std::string_view signature, const MinisignKey &key);

} // namespace vellumine::host::updater
