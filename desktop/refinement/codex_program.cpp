/*
 * Takes the first source that answers, ending in a bare name that needs no check.
 */
#include "desktop/refinement/codex_program.h"

#include <filesystem>
#include <system_error>

namespace desktop {

std::string codex_program(platform::EnvironmentLookup const& environment)
{
    if (environment) {
        if (auto configured = environment("ZORVANE_CODEX_PATH"))
            return std::move(*configured);
    }
    std::error_code ignored;
    // With an error code, a failed look-up gives false instead of throwing.
    if (std::filesystem::is_regular_file(kBundledCodexProgram, ignored))
        return kBundledCodexProgram;
    return "codex";
}

}
