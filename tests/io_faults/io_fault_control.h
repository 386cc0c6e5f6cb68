// The test's side of io_fault_shim.cpp: arming it for one run of an
// operation, and the loop over every fault point the operation reaches.
//
// The shim is preloaded into the test process (CTest sets LD_PRELOAD);
// `IoFaultShim::find` answers none when it is not, and the tests then
// fail with that reason. Used by one test thread; the operation it runs
// may use any number of threads.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace io_faults {

enum class Fault : int {
    Eio = 0,
    Enospc = 1,
    // Half of a write is written; only writes are counted.
    ShortWrite = 2,
};

inline char const* fault_name(Fault fault)
{
    switch (fault) {
    case Fault::Eio:
        return "EIO";
    case Fault::Enospc:
        return "ENOSPC";
    case Fault::ShortWrite:
        return "a short write";
    }
    return "?";
}

// The errno a failing call leaves; none for a short write.
inline std::optional<int> fault_errno(Fault fault)
{
    switch (fault) {
    case Fault::Eio:
        return EIO;
    case Fault::Enospc:
        return ENOSPC;
    case Fault::ShortWrite:
        return std::nullopt;
    }
    return std::nullopt;
}

struct RunOutcome {
    // Calls below the root the run made (of the kinds counted).
    unsigned long counted { 0 };
    bool fired { false };
    // "fsync of /path", the call that was made to fail.
    std::string call;
};

class IoFaultShim {
public:
    static std::optional<IoFaultShim> find()
    {
        auto* arm = reinterpret_cast<ArmFunction>(dlsym(RTLD_DEFAULT, "zorvane_io_fault_arm"));
        auto* disarm = reinterpret_cast<DisarmFunction>(dlsym(RTLD_DEFAULT, "zorvane_io_fault_disarm"));
        if (arm == nullptr || disarm == nullptr)
            return std::nullopt;
        return IoFaultShim(arm, disarm);
    }

    // `root` must be canonical: the shim compares it with the paths the
    // kernel names for descriptors.
    RunOutcome run(std::filesystem::path const& root, unsigned long target, Fault fault, std::function<void()> const& operation) const
    {
        m_arm(root.c_str(), target, static_cast<int>(fault));
        operation();
        RunOutcome outcome;
        int fired = 0;
        char call[4096];
        outcome.counted = m_disarm(&fired, call, sizeof call);
        outcome.fired = fired != 0;
        outcome.call = call;
        return outcome;
    }

    struct Steps {
        // Before each run, not counted.
        std::function<void()> prepare;
        // The operation, counted.
        std::function<void()> operation;
        // After each run, not counted.
        std::function<void(unsigned long n, RunOutcome const&)> check;
    };

    // The operation once for every N from 1, its N-th counted call made to
    // fail; until a run no longer reaches N. The fault points: the calls of
    // that last, undisturbed run; none when N passed `most` (an operation
    // that never ends retrying).
    std::optional<unsigned long> for_every_fault_point(std::filesystem::path const& root, Fault fault, Steps const& steps, unsigned long most = 10'000) const
    {
        for (unsigned long n = 1; n <= most; ++n) {
            if (steps.prepare)
                steps.prepare();
            auto const outcome = run(root, n, fault, steps.operation);
            steps.check(n, outcome);
            if (!outcome.fired)
                return outcome.counted;
        }
        return std::nullopt;
    }

private:
    using ArmFunction = void (*)(char const*, unsigned long, int);
    using DisarmFunction = unsigned long (*)(int*, char*, size_t);

    IoFaultShim(ArmFunction arm, DisarmFunction disarm)
        : m_arm(arm)
        , m_disarm(disarm)
    {
    }

    ArmFunction m_arm;
    DisarmFunction m_disarm;
};

}
