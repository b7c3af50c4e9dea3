/*
 * Swaps what two existing paths name in one atomic kernel step, so neither name is missing in
 * between.
 */
#include "platform/folder_exchange.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace vellumine::platform {

std::error_code exchangePaths(const std::filesystem::path &a, const std::filesystem::path &b)
{
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return {errno, std::generic_category()};
    return {};
}

} // namespace vellumine::platform
