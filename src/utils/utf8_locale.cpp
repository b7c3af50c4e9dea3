#include "utils/utf8_locale.h"

#include <locale.h>

namespace vellumine::utils {

namespace {

locale_t utf8Locale()
{
    // Built into the C library; made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

ThreadUtf8Locale::ThreadUtf8Locale()
{
    if (const locale_t utf8 = utf8Locale())
        previous_ = uselocale(utf8);
}

ThreadUtf8Locale::~ThreadUtf8Locale()
{
    if (previous_)
        uselocale(static_cast<locale_t>(previous_));
}

} // namespace vellumine::utils
