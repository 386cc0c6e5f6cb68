// CommandAccess: which commands a page may call, as data.
//
// One grant per command key: the windows (exact labels) whose pages may
// call it, and the execution context it needs. Only local pages, served by
// the shell's own asset scheme, count as the local context; anything else
// is remote and is granted nothing here. A command without a grant is
// refused before anyone runs it. Read-only once the shell starts: any
// thread may check.
#pragma once

#include "core/error.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using core::Error;
using core::ErrorOr;

inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

enum class ExecutionContext {
    Local,
    Remote,
};

struct CommandGrant {
    ExecutionContext context { ExecutionContext::Local };
    std::vector<std::string> windows;
};

class CommandAccess {
public:
    void grant(std::string command_key, CommandGrant grant);

    // The shell's own grants (listening to events and stopping) and the
    // application's commands, to local pages of the given windows.
    static CommandAccess for_application(std::span<std::string_view const> app_commands, std::span<std::string_view const> windows);

    ErrorOr<void> check(std::string_view command, std::string_view window_label, ExecutionContext origin) const;

    bool empty() const { return m_grants.empty(); }
    std::size_t size() const { return m_grants.size(); }

private:
    std::map<std::string, std::vector<CommandGrant>, std::less<>> m_grants;
};

}
