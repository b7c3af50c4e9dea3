#pragma once

#include <spawn.h>

namespace vellumine::platform {

// Spawn attributes for a child that starts clean: every signal at its default disposition (this
// program ignores SIGPIPE, which a child must not inherit) and none blocked. EXTRA_FLAGS adds
// posix_spawn flags such as POSIX_SPAWN_SETSID.
class SpawnAttributes {
public:
    explicit SpawnAttributes(short extraFlags = 0);
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    const posix_spawnattr_t *get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// File actions that keep every descriptor above the standard three out of the child, whatever this
// process opened without close-on-exec (the web engine's sockets, libraries' files).
class SpawnFileActions {
public:
    SpawnFileActions();
    ~SpawnFileActions();
    SpawnFileActions(const SpawnFileActions &) = delete;
    SpawnFileActions &operator=(const SpawnFileActions &) = delete;

    // Adds a dup2 before the closing of the rest.
    void redirect(int from, int to);
    // Call once the redirections are added.
    const posix_spawn_file_actions_t *closingTheRest();

private:
    posix_spawn_file_actions_t actions_;
};

} // namespace vellumine::platform
