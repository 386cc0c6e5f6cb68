/*
 * Builds the worker's launch configuration from the environment, the checkout and the bundled
 * script. Interpreter and script each start from a last resort that a better candidate replaces,
 * the environment variable being asked first.
 */
#include "desktop/config/worker_launch.h"

#include <system_error>

namespace desktop {

namespace {

bool is_existing_file(std::filesystem::path const& path)
{
    // With the error_code overload a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::filesystem::path canonical_or_as_is(std::filesystem::path const& path)
{
    std::error_code error;
    // canonical fails on a path that does not exist; the path is then kept as given.
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

}

core::WorkerConfig worker_config(std::filesystem::path model_dir, std::optional<std::filesystem::path> const& resource_script, LaunchEnvironment const& launch)
{
    auto const checkout = canonical_or_as_is(launch.checkout_root);

    std::filesystem::path python = "python3";
    // Taken without an existence check; only the virtual environment's interpreter is tested.
    if (auto chosen = launch.variable("ZORVANE_PYTHON"))
        python = *chosen;
    else if (auto venv = checkout / ".venv-qwen-asr" / "bin" / "python"; is_existing_file(venv))
        python = venv;

    std::filesystem::path script = checkout / "services" / "asr-worker" / "zorvane_worker.py";
    if (auto chosen = launch.variable("ZORVANE_WORKER_SCRIPT"))
        script = *chosen;
    else if (resource_script && is_existing_file(*resource_script))
        script = *resource_script;

    return core::WorkerConfig::create(std::move(python), std::move(script), std::move(model_dir), kWorkerStartEngine);
}

}
