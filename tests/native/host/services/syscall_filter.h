#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace vellumine::test {

// How the calling process's calls of one syscall are answered from now on, instead of running.
struct SyscallAnswer {
    long call;
    // SECCOMP_RET_KILL_PROCESS, or SECCOMP_RET_ERRNO | an error number.
    unsigned action;
};

// For a forked child (see runInChild) that is to meet a file system or a kill it cannot otherwise
// meet: each call in ANSWERS is answered as it says, every other runs.
inline void answerSyscalls(const std::vector<SyscallAnswer> &answers)
{
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const SyscallAnswer &answer : answers) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(answer.call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, answer.action));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        throw std::runtime_error("cannot set a syscall filter");
}

// Ends the calling process at its first call of any of SYSCALLS, before the call runs, as a kill at
// that very moment would.
inline void killAtFirstCallOf(std::initializer_list<long> syscalls)
{
    std::vector<SyscallAnswer> kills;
    for (const long call : syscalls)
        kills.push_back({call, SECCOMP_RET_KILL_PROCESS});
    answerSyscalls(kills);
}

} // namespace vellumine::test
