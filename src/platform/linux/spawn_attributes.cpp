/*
 * Wraps the posix_spawn settings in objects that release them when they go out of scope, so they
 * must outlive the spawn call.
 */
#include "platform/linux/spawn_attributes.h"

#include <csignal>

namespace vellumine::platform {

SpawnAttributes::SpawnAttributes(short extraFlags)
{
    posix_spawnattr_init(&attributes_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // The two signal sets above take effect only through their flags.
    posix_spawnattr_setflags(&attributes_, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extraFlags));
}

SpawnAttributes::~SpawnAttributes()
{
    posix_spawnattr_destroy(&attributes_);
}

SpawnFileActions::SpawnFileActions()
{
    posix_spawn_file_actions_init(&actions_);
}

SpawnFileActions::~SpawnFileActions()
{
    posix_spawn_file_actions_destroy(&actions_);
}

void SpawnFileActions::redirect(int from, int to)
{
    posix_spawn_file_actions_adddup2(&actions_, from, to);
}

const posix_spawn_file_actions_t *SpawnFileActions::closingTheRest()
{
    // Actions run in the order added: closing from 3 up any earlier would take away the
    // descriptors that redirect() copies from.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    return &actions_;
}

} // namespace vellumine::platform
