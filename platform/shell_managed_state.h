// ManagedState: the shell's registry of application state, looked up by
// type.
//
// The application hands its state over once (normally in the setup hook);
// commands, tasks and threads started later look it up. Any thread may
// call. A type is registered at most once and stays until the shell goes
// away, so a looked-up pointer stays valid for the life of the shell.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace platform {

class ManagedState {
public:
    // False, and nothing changes, when a value of this type is registered
    // already.
    template<typename T>
    bool manage(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_mutex);
        return m_values.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template<typename T>
    std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // The shell's text for a command that needs a state nobody handed over.
    static std::string missing_text(std::string_view parameter, std::string_view command);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}
