/*
 * Builds RAR 4 and RAR 5 archives in memory, byte by byte, and returns them as strings. The public
 * functions turn entries into pieces, one for each part of an entry in a volume, and writeVolume
 * hands them to the writer of the chosen format. That writer emits the signature, a main block, a
 * block and data for each piece, and an end block, except that RAR 5 with encrypted headers stops
 * after its encryption block. Block writers add sizes and checksums last, because both depend on
 * the finished header bytes.
 */
#include "utils/compress_utils/rar_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace vellumine::test {

namespace {

std::uint32_t crc32Of(std::string_view bytes)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Low byte first, with bits above the sixteenth dropped. Through put32 the value 0x57654E45 comes
// out as 45 4E 65 57.
void put16(std::string &out, std::uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put32(std::string &out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// RAR 5's variable-length integer: seven bits a byte, lowest first, high bit = more follows.
void putVint(std::string &out, std::uint64_t value)
{
    // The test comes after the write so that zero still gives one byte. 300 gives AC 02: its low
    // seven bits are 2C, marked with the high bit, and 2 is left.
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.push_back(char(byte));
    } while (value);
}

// Expects well-formed UTF-8: the lead byte alone decides how many bytes are read, and the bytes
// after it are not checked.
std::u16string utf16(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = utf8[i];
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // Code points past U+FFFF need a surrogate pair. U+1F600 leaves F600 after the
        // subtraction, whose top bits give D83D and whose low ten bits give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
    }
    return out;
}

// Reading through unsigned char matters: with a signed char, bytes from 0x80 up would be negative
// and pass as ASCII. Empty text counts as ASCII.
bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// One piece of an entry inside one volume.
struct Piece {
    // Points into the caller's entries, which must outlive the piece; the data is a copy because a
    // piece may hold just half of it.
    const RarEntry *entry;
    std::string data;
    bool continuesFromPrevious = false;
    bool continuesInNext = false;
};

// ---- RAR 4 ---------------------------------------------------------------------------------

constexpr std::uint16_t kLongBlock = 0x8000;

void putRar4Block(std::string &out, unsigned char type, std::uint16_t flags, const std::string &fields)
{
    std::string header;
    header.push_back(char(type));
    put16(header, flags);
    // The size counts the whole header, including the checksum's two bytes that are written later:
    // 7 bytes plus the fields, so 13 for a main block with six field bytes.
    put16(header, std::uint32_t(2 + 1 + 2 + 2 + fields.size()));
    header += fields;
    // RAR 4 keeps only the low 16 bits of the CRC32, taken over what follows the checksum.
    put16(out, crc32Of(header) & 0xFFFF);
    out += header;
}

// The name field: the ASCII form, then (for other names) a NUL and the packed UTF-16 form, each
// code unit written whole (low byte, high byte) under flag bits 2.
std::string rar4Name(std::string_view name)
{
    if (isAscii(name))
        return std::string(name);
    std::string out;
    // One underscore for each byte, not for each character, so a three-byte character gives three.
    for (unsigned char c : name)
        out.push_back(c < 0x80 ? char(c) : '_');
    out.push_back('\0');
    out.push_back('\0'); // the high byte that flag bits 1 would reuse
    const std::u16string units = utf16(name);
    for (std::size_t i = 0; i < units.size(); i += 4) {
        const std::size_t group = std::min<std::size_t>(4, units.size() - i);
        // Two bits describe each unit and 10 means whole, so AA is right for four units. A shorter
        // last group uses the same byte, and the name's length ends it.
        out.push_back(char(0xAA)); // four times "a whole code unit"
        for (std::size_t k = 0; k < group; ++k) {
            out.push_back(char(units[i + k] & 0xFF));
            out.push_back(char(units[i + k] >> 8));
        }
    }
    return out;
}

void putRar4File(std::string &out, const Piece &piece)
{
    const RarEntry &entry = *piece.entry;
    const std::uint64_t packed = piece.data.size();
    // Each piece of a cut entry states the full unpacked size, while the packed size is that of
    // the piece alone.
    const std::uint64_t unpacked = entry.claimedSize.value_or(entry.data.size());
    const std::string name = rar4Name(entry.name);

    std::uint16_t flags = kLongBlock;
    if (piece.continuesFromPrevious)
        flags |= 0x0001;
    if (piece.continuesInNext)
        flags |= 0x0002;
    if (entry.encrypted)
        flags |= 0x0004 | 0x0400; // encrypted, with a salt
    // All three dictionary size bits set mark a directory in RAR 4.
    if (entry.directory)
        flags |= 0x00E0;
    // One value past 32 bits is enough to add the high words of both sizes, because the flag
    // covers the pair.
    const bool large = packed > 0xFFFFFFFFu || unpacked > 0xFFFFFFFFu;
    if (large)
        flags |= 0x0100;
    // Has to use the same test as rar4Name, since this flag tells a reader that the field holds
    // the two forms.
    if (!isAscii(entry.name))
        flags |= 0x0200;

    std::string fields;
    put32(fields, std::uint32_t(packed));
    put32(fields, std::uint32_t(unpacked));
    fields.push_back(2); // Win32
    put32(fields, crc32Of(piece.data));
    put32(fields, entry.dosTime);
    fields.push_back(29);                                      // version needed to unpack
    fields.push_back(entry.claimedSize ? char(0x33) : char(0x30)); // store, or a claimed packed stream
    // The length in bytes of the whole field, with the NUL and the packed form when they are
    // present.
    put16(fields, std::uint32_t(name.size()));
    put32(fields, entry.directory ? 0x10 : 0x20);
    // The high words belong between the attributes and the name; elsewhere a reader would take
    // them for part of the name.
    if (large) {
        put32(fields, std::uint32_t(packed >> 32));
        put32(fields, std::uint32_t(unpacked >> 32));
    }
    fields += name;
    if (entry.encrypted)
        fields += "saltsalt";
    putRar4Block(out, 0x74, flags, fields);
    // The data comes after the block, outside the header's size and checksum.
    out += piece.data;
}

std::string rar4Volume(const std::vector<Piece> &pieces, bool volume, bool first, bool last, bool newNumbering,
                       bool encryptedHeaders)
{
    // The length is explicit because the signature ends in a NUL, which would otherwise be lost.
    std::string out("Rar!\x1A\x07\x00", 7);
    std::uint16_t mainFlags = 0;
    if (volume)
        mainFlags |= 0x0001 | (first ? 0x0100 : 0) | (newNumbering ? 0x0010 : 0);
    if (encryptedHeaders)
        mainFlags |= 0x0080;
    putRar4Block(out, 0x73, mainFlags, std::string(6, '\0'));
    for (const Piece &piece : pieces)
        putRar4File(out, piece);
    // The low flag bit announces a further volume, which makes a reader look for the next file.
    putRar4Block(out, 0x7B, 0x4000 | (last ? 0 : 0x0001), "");
    return out;
}

// ---- RAR 5 ---------------------------------------------------------------------------------

// A block: CRC32 of what follows it up to the data, the header size, then the header itself.
void putRar5Block(std::string &out, std::uint64_t type, std::uint64_t flags, const std::string &extra,
                  const std::optional<std::uint64_t> &dataSize, const std::string &fields)
{
    std::string header;
    putVint(header, type);
    // The two presence bits are derived from the arguments, so callers pass just the remaining
    // flags. A data size of zero still counts as present; only nullopt leaves the field out.
    putVint(header, flags | (extra.empty() ? 0 : 0x0001) | (dataSize ? 0x0002 : 0));
    if (!extra.empty())
        putVint(header, extra.size());
    if (dataSize)
        putVint(header, *dataSize);
    header += fields;
    header += extra;
    std::string sized;
    // The size covers the header from its type on and not itself, while the checksum covers both.
    // The end block of a last volume is 03 05 00 00 after its checksum.
    putVint(sized, header.size());
    sized += header;
    put32(out, crc32Of(sized));
    out += sized;
}

std::string rar5EncryptionRecord()
{
    std::string body;
    putVint(body, 0x01); // file encryption
    putVint(body, 0);    // AES-256
    putVint(body, 0x0001);
    body.push_back(15);
    body += std::string(16, 's'); // salt
    body += std::string(16, 'i'); // initialisation vector
    body += std::string(12, 'c'); // password check value
    std::string record;
    // The record's own size comes first and counts what follows it, here 48 bytes.
    putVint(record, body.size());
    return record + body;
}

void putRar5File(std::string &out, const Piece &piece)
{
    const RarEntry &entry = *piece.entry;
    std::uint64_t headerFlags = 0;
    if (piece.continuesFromPrevious)
        headerFlags |= 0x0008;
    if (piece.continuesInNext)
        headerFlags |= 0x0010;

    std::string fields;
    // These flags promise the time and the checksum, so both 32-bit fields below must be written
    // for directories too.
    putVint(fields, (entry.directory ? 0x0001 : 0) | 0x0002 | 0x0004); // mtime and CRC32 present
    putVint(fields, entry.claimedSize.value_or(entry.data.size()));
    putVint(fields, entry.directory ? 0x10 : 0x20);
    put32(fields, entry.unixTime);
    put32(fields, crc32Of(entry.data));
    putVint(fields, 0); // version 0, stored
    putVint(fields, 0); // Windows
    // RAR 5 stores names as UTF-8, so the length is in bytes and no second form is needed.
    putVint(fields, entry.name.size());
    fields += entry.name;
    putRar5Block(out, 2, headerFlags, entry.encrypted ? rar5EncryptionRecord() : "", piece.data.size(), fields);
    out += piece.data;
}

std::string rar5Volume(const std::vector<Piece> &pieces, bool volume, bool first, bool last, bool encryptedHeaders)
{
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    // The pieces are ignored here: the result is the signature, the encryption block and filler.
    if (encryptedHeaders) {
        std::string fields;
        putVint(fields, 0);
        putVint(fields, 0x0001);
        fields.push_back(15);
        fields += std::string(16, 's');
        fields += std::string(12, 'c');
        putRar5Block(out, 4, 0, "", std::nullopt, fields);
        // What follows would be encrypted; no reader gets this far without the password.
        out += std::string(64, '\x5A');
        return out;
    }
    std::string mainFields;
    // A later volume sets a second bit to say that its number follows. That number is 1 because a
    // set here has just two volumes, counted from zero.
    putVint(mainFields, volume ? (0x0001 | (first ? 0 : 0x0002)) : 0);
    if (volume && !first)
        putVint(mainFields, 1);
    putRar5Block(out, 1, 0, "", std::nullopt, mainFields);
    for (const Piece &piece : pieces)
        putRar5File(out, piece);
    std::string endFields;
    putVint(endFields, last ? 0 : 0x0001);
    putRar5Block(out, 5, 0, "", std::nullopt, endFields);
    return out;
}

// The numbering choice is dropped for RAR 5, whose main block has no field for it here.
std::string writeVolume(RarVersion version, const std::vector<Piece> &pieces, bool volume, bool first, bool last,
                        bool newNumbering, bool encryptedHeaders)
{
    return version == RarVersion::Rar4 ? rar4Volume(pieces, volume, first, last, newNumbering, encryptedHeaders)
                                       : rar5Volume(pieces, volume, first, last, encryptedHeaders);
}

} // namespace

std::string writeRar(RarVersion version, const std::vector<RarEntry> &entries, RarOptions options)
{
    std::vector<Piece> pieces;
    for (const RarEntry &entry : entries)
        pieces.push_back({&entry, entry.data});
    return writeVolume(version, pieces, false, true, true, false, options.encryptedHeaders);
}

std::vector<std::string> writeRarVolumes(RarVersion version, const std::vector<RarEntry> &entries, std::size_t split,
                                         VolumeCut cut, bool newNumbering)
{
    // The range is tested first, so the second condition never indexes past the end. Two bytes are
    // the least that leave both halves non-empty; three are cut into one and two.
    if (split >= entries.size() || (cut == VolumeCut::InsideEntry && entries[split].data.size() < 2))
        throw std::invalid_argument("the split entry needs at least two bytes of data");
    std::vector<Piece> first, second;
    for (std::size_t i = 0; i < split; ++i)
        first.push_back({&entries[i], entries[i].data});
    const std::string &data = entries[split].data;
    if (cut == VolumeCut::InsideEntry) {
        first.push_back({&entries[split], data.substr(0, data.size() / 2), false, true});
        second.push_back({&entries[split], data.substr(data.size() / 2), true, false});
    } else {
        first.push_back({&entries[split], data});
    }
    for (std::size_t i = split + 1; i < entries.size(); ++i)
        second.push_back({&entries[i], entries[i].data});
    // The first volume is never marked last, even when the cut falls after the final entry and the
    // second volume holds no files.
    return {writeVolume(version, first, true, true, false, newNumbering, false),
            writeVolume(version, second, true, false, true, newNumbering, false)};
}

} // namespace vellumine::test
