/*
 * Builds a zip archive in memory. add() and file() queue entries, and bytes() writes a local
 * header and data for each while gathering the matching central directory records, then appends
 * that directory and the end record. Names, flags and modes go in unchecked. An entry brings
 * either plain data, which bytes() checksums and deflates on request, or a ready-made stream such
 * as zeros() returns, whose size and checksum are taken as given.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumine::test {

// Writes zip archives byte by byte, so that a test can give an entry any name, flag or mode.
class ZipBuilder {
public:
    struct Entry {
        std::string name; // the bytes of the name as stored
        std::string data;
        std::uint32_t unixMode = 0; // 0: made on MS-DOS/Windows, no mode
        bool utf8Flag = false;
        bool deflate = false;
        // Already deflated data of SIZE bytes with checksum CRC, in place of DATA.
        std::string deflated;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
    };

    // An entry of SIZE zero bytes, deflated once however often it is added.
    static Entry zeros(std::string name, std::uint32_t size)
    {
        static std::string cachedFor;
        static std::string compressed;
        static std::uint32_t checksum = 0;
        // The cache holds one size at a time, so alternating between two sizes deflates anew on
        // each call. A first call with size 0 skips this block and returns an empty stream;
        // bytes() then deflates the empty DATA instead, which gives the same entry.
        if (cachedFor.size() != size) {
            cachedFor.assign(size, '\0');
            compressed = deflateRaw(cachedFor);
            checksum = std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(cachedFor.data()), uInt(size)));
        }
        Entry entry{std::move(name)};
        entry.deflate = true;
        entry.deflated = compressed;
        entry.size = size;
        entry.crc = checksum;
        return entry;
    }

    ZipBuilder &add(Entry entry)
    {
        entries_.push_back(std::move(entry));
        return *this;
    }
    ZipBuilder &file(std::string name, std::string data, std::uint32_t unixMode = 0)
    {
        return add({std::move(name), std::move(data), unixMode});
    }

    std::string bytes() const
    {
        std::string out, directory;
        for (const Entry &entry : entries_) {
            // A non-empty DEFLATED is the only sign of ready-made data, and DATA is then ignored.
            // The method field still follows the deflate flag, so whoever fills DEFLATED must set
            // that flag too, as zeros() does.
            const bool given = !entry.deflated.empty();
            const std::string stored = given ? entry.deflated : entry.deflate ? deflateRaw(entry.data) : entry.data;
            const auto size = given ? entry.size : std::uint32_t(entry.data.size());
            const auto crc = given ? entry.crc
                                   : std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(entry.data.data()), uInt(entry.data.size())));
            // Bit 11 marks the name as UTF-8.
            const std::uint16_t flags = entry.utf8Flag ? 0x0800 : 0;
            const std::uint16_t method = entry.deflate ? 8 : 0;
            // Taken before the local header is appended, because the directory record must point
            // at the header's first byte. With a first entry "a" of 3 stored bytes, the second
            // offset is 30 + 1 + 3 = 34.
            const auto offset = std::uint32_t(out.size());

            put32(out, 0x04034b50);
            // The time is 0 and the date 0x21 is 1 January 1980, the earliest the format can
            // express, so equal entries give equal bytes.
            put16(out, 20), put16(out, flags), put16(out, method), put16(out, 0), put16(out, 0x21);
            put32(out, crc), put32(out, std::uint32_t(stored.size())), put32(out, size);
            put16(out, std::uint16_t(entry.name.size())), put16(out, 0);
            out += entry.name;
            out += stored;

            put32(directory, 0x02014b50);
            // The high byte names the system that made the entry. 3 stands for Unix and tells
            // readers to look for a mode in the upper half of the external attributes.
            put16(directory, entry.unixMode ? (3 << 8) | 20 : 20);
            put16(directory, 20), put16(directory, flags), put16(directory, method), put16(directory, 0),
                put16(directory, 0x21);
            put32(directory, crc), put32(directory, std::uint32_t(stored.size())),
                put32(directory, size);
            put16(directory, std::uint16_t(entry.name.size())), put16(directory, 0), put16(directory, 0);
            put16(directory, 0), put16(directory, 0);
            const bool folder = !entry.name.empty() && entry.name.back() == '/';
            // A mode such as 0120777 (0xA1FF) becomes 0xA1FF0000. Without a mode, a trailing slash
            // sets 0x10, the MS-DOS directory attribute.
            put32(directory, entry.unixMode ? entry.unixMode << 16 : (folder ? 0x10 : 0));
            put32(directory, offset);
            directory += entry.name;
        }
        const auto directoryOffset = std::uint32_t(out.size());
        out += directory;
        put32(out, 0x06054b50);
        put16(out, 0), put16(out, 0), put16(out, std::uint16_t(entries_.size())), put16(out, std::uint16_t(entries_.size()));
        put32(out, std::uint32_t(directory.size())), put32(out, directoryOffset), put16(out, 0);
        return out;
    }

    static std::string deflateRaw(const std::string &data)
    {
        z_stream stream{};
        // Negative window bits give a raw stream without zlib header and trailer, which is what
        // zip stores.
        if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        // deflateBound() covers the worst case, so a single Z_FINISH call can write the whole
        // stream.
        std::string out(deflateBound(&stream, uLong(data.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

private:
    static void put16(std::string &out, std::uint32_t value)
    {
        out += char(value & 0xFF);
        out += char((value >> 8) & 0xFF);
    }
    static void put32(std::string &out, std::uint32_t value)
    {
        // Low half first makes the number little-endian: 0x04034b50 is written as 50 4B 03 04,
        // which begins with "PK".
        put16(out, value & 0xFFFF);
        put16(out, value >> 16);
    }

    std::vector<Entry> entries_;
};

} // namespace vellumine::test
