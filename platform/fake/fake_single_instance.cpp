/*
 * Models instance locking and activation with one `Machine` that holds the claimed directories and
 * the handlers serving them. A successful claim hands out a lock and a listener, each of which
 * takes its own entry out again when destroyed. A request looks up the handler for the directory
 * and calls it on the requesting thread. One mutex guards all of this state, and it is released
 * before a handler runs.
 */
#include "platform/fake/fake_single_instance.h"

#include <cerrno>

namespace platform {

// Shared by the fake, its locks and its listeners, so a claim may outlive the fake it came from.
struct FakeSingleInstance::Machine {
    mutable std::mutex mutex;
    std::set<std::filesystem::path> held;
    std::map<std::filesystem::path, std::function<void()>> served;
    // An error set here is answered by every call of its kind until the test clears it with an
    // empty optional.
    std::optional<Error> claim_failure;
    std::optional<Error> serve_failure;
    std::optional<Error> request_failure;
    int requests { 0 };
};

namespace {

using Machine = FakeSingleInstance::Machine;

class FakeLock final : public InstanceLock {
public:
    FakeLock(std::shared_ptr<Machine> machine, std::filesystem::path directory)
        : m_machine(std::move(machine))
        , m_directory(std::move(directory))
    {
    }
    // Frees the directory, so the next claim for it succeeds.
    ~FakeLock() override
    {
        std::lock_guard lock(m_machine->mutex);
        m_machine->held.erase(m_directory);
    }

private:
    std::shared_ptr<Machine> m_machine;
    std::filesystem::path m_directory;
};

class FakeListener final : public ActivationListener {
public:
    FakeListener(std::shared_ptr<Machine> machine, std::filesystem::path directory)
        : m_machine(std::move(machine))
        , m_directory(std::move(directory))
    {
    }
    // Also right for a listener that never served: erasing an absent key does nothing.
    ~FakeListener() override
    {
        std::lock_guard lock(m_machine->mutex);
        m_machine->served.erase(m_directory);
    }

    ErrorOr<void> serve(std::function<void()> on_activation) override
    {
        std::lock_guard lock(m_machine->mutex);
        if (m_machine->serve_failure)
            return std::unexpected(*m_machine->serve_failure);
        // Serving again for the same directory replaces the earlier handler.
        m_machine->served[m_directory] = std::move(on_activation);
        return {};
    }

private:
    std::shared_ptr<Machine> m_machine;
    std::filesystem::path m_directory;
};

}

FakeSingleInstance::FakeSingleInstance()
    : m_machine(std::make_shared<Machine>())
{
}

ErrorOr<InstanceClaim> FakeSingleInstance::claim(std::filesystem::path const& directory)
{
    std::lock_guard lock(m_machine->mutex);
    // Checked before the insert, so a failed claim leaves the directory free.
    if (m_machine->claim_failure)
        return std::unexpected(*m_machine->claim_failure);
    // `insert` tests and takes the directory in one step: the second claim for a path gets false
    // here and answers `AnotherProcess`, with no lock or listener. Paths are compared as given, so
    // two spellings of one directory count as two.
    if (!m_machine->held.insert(directory).second)
        return InstanceClaim { .holder = LockHolder::AnotherProcess };
    return InstanceClaim {
        .holder = LockHolder::ThisProcess,
        .lock = std::make_unique<FakeLock>(m_machine, directory),
        .listener = std::make_unique<FakeListener>(m_machine, directory),
    };
}

ErrorOr<void> FakeSingleInstance::request_activation(std::filesystem::path const& directory)
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_machine->mutex);
        // Counted first, so requests that fail are included.
        ++m_machine->requests;
        if (m_machine->request_failure)
            return std::unexpected(*m_machine->request_failure);
        auto served = m_machine->served.find(directory);
        // A directory that is held but not yet served ends here too, just like one that nobody
        // claimed.
        if (served == m_machine->served.end())
            return std::unexpected(Error::from_syscall("connect", ECONNREFUSED));
        // The copy lets the handler run without the mutex, so it may call the fake again, and
        // keeps it alive if the listener goes away meanwhile.
        handler = served->second;
    }
    handler();
    return {};
}

bool FakeSingleInstance::is_held(std::filesystem::path const& directory) const
{
    std::lock_guard lock(m_machine->mutex);
    return m_machine->held.contains(directory);
}

int FakeSingleInstance::requests() const
{
    std::lock_guard lock(m_machine->mutex);
    return m_machine->requests;
}

void FakeSingleInstance::fail_claims_for_testing(std::optional<Error> error)
{
    std::lock_guard lock(m_machine->mutex);
    m_machine->claim_failure = std::move(error);
}

void FakeSingleInstance::fail_serving_for_testing(std::optional<Error> error)
{
    std::lock_guard lock(m_machine->mutex);
    m_machine->serve_failure = std::move(error);
}

void FakeSingleInstance::fail_requests_for_testing(std::optional<Error> error)
{
    std::lock_guard lock(m_machine->mutex);
    m_machine->request_failure = std::move(error);
}

}
