// ManagedState: the shell's registry of application state, looked up by
// type.
//
// The application hands its state over once (normally in the setup hook);
// commands, tasks and threads started later look it up. Any thread may
// call. A type is registered at most once and stays until the shell goes
// away, so a looked-up pointer stays valid for the life of the shell.
//
// When the shell goes, the values go one at a time, the last registered
// first, each taken out under the lock and released outside it. A value
// that ends threads as it goes (the command lanes, registered at the
// first command, after the application's state) lets them finish while
// everything registered before it can still be looked up; a lookup never
// meets a value half released.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class ManagedState {
public:
    ManagedState() = default;
    ~ManagedState();
    ManagedState(ManagedState const&) = delete;
    ManagedState& operator=(ManagedState const&) = delete;

    // False, and nothing changes, when a value of this type is registered
    // already.
    template<typename T>
    bool manage(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_mutex);
        auto const type = std::type_index(typeid(T));
        if (find(type) != m_values.end())
            return false;
        m_values.push_back({ type, std::move(value) });
        return true;
    }

    template<typename T>
    std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        auto it = find(std::type_index(typeid(T)));
        if (it == m_values.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->value);
    }

    // The shell's text for a command that needs a state nobody handed over.
    static std::string missing_text(std::string_view parameter, std::string_view command);

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> value;
    };

    // With the lock held. A dozen entries: a scan is as quick as a map.
    std::vector<Entry>::const_iterator find(std::type_index type) const
    {
        return std::ranges::find(m_values, type, &Entry::type);
    }

    mutable std::mutex m_mutex;
    // Oldest first.
    std::vector<Entry> m_values;
};

}
