#pragma once

#include <QStringView>

#include <cstdint>

namespace vellumine::host {

// What the value a JSON text parses to takes in memory, reckoned from the text piece by piece as it
// arrives, without parsing it. Parsed, a text of many small values takes many times its own size
// ("[0,0,0,...]" about sixteen times), so a bound on the bytes sent alone would not hold it. An
// upper estimate for nlohmann::json: values of 16 bytes in vectors that grow by doubling, members
// in tree nodes, strings on the heap past 15 bytes, the allocator's headers included.
class ParsedJsonSize {
public:
    // Reads the next piece of the text; answers the bytes it adds.
    std::int64_t add(QStringView piece);

private:
    bool inString_ = false;
    bool escaped_ = false;
    std::int64_t stringBytes_ = 0;
};

} // namespace vellumine::host
