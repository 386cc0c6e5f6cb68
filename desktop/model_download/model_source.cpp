/*
 * Builds the download source from two environment variables, with the build's values as fallbacks.
 * model_source settles both texts first, then splits the repository id and checks the parts, so
 * built-in values pass through the same checks as the variables.
 */
#include "desktop/model_download/model_source.h"

#include "core/utf8.h"
#include "desktop/records/result.h"
#include "zorvane_build/model_source_defaults.h"

namespace desktop {

namespace {

std::string variable_or(platform::EnvironmentLookup const& environment, char const* name, std::string_view fallback)
{
    // An empty lookup is tested before it is called; both settings then come from the build.
    if (environment) {
        if (auto value = environment(name); value && core::is_valid_utf8(*value))
            return *value;
    }
    return std::string(fallback);
}

bool is_dot_segment(std::string_view part)
{
    return part == "." || part == "..";
}

}

std::string_view built_in_model_repository()
{
    return ZORVANE_DEFAULT_MODEL_REPOSITORY;
}

std::string_view built_in_model_revision()
{
    return ZORVANE_DEFAULT_MODEL_REVISION;
}

Result<ModelSource> model_source(platform::EnvironmentLookup const& environment)
{
    auto const repository = variable_or(environment, kModelRepositoryVariable, built_in_model_repository());
    auto revision = variable_or(environment, kModelRevisionVariable, built_in_model_revision());
    // Only the first slash splits: "a/b/c" gives owner "a" and name "b/c".
    auto const slash = repository.find('/');
    if (slash == std::string::npos)
        return std::unexpected(kInvalidModelSourceText);
    ModelSource source {
        .owner = repository.substr(0, slash),
        .name = repository.substr(slash + 1),
        .revision = std::move(revision),
    };
    // The revision may be empty here, unlike the owner and the name.
    if (source.owner.empty() || source.name.empty() || is_dot_segment(source.owner) || is_dot_segment(source.name) || is_dot_segment(source.revision))
        return std::unexpected(kInvalidModelSourceText);
    return source;
}

}
