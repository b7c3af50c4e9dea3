#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumine::commands::web {

// The `charset` parameter of a Content-Type header value. The value counts only when it holds
// nothing but tab and printable ASCII and parses as a MIME type (WHATWG MIME Sniffing) with that
// parameter; otherwise there is none.
std::optional<std::string> charsetOfContentType(std::string_view value);

} // namespace vellumine::commands::web
