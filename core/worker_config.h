// WorkerConfig: how the recognition worker is launched.
//
// A plain value, fixed for the life of the WorkerManager built from it.
// `create` stands for the constructor the callers know as "new" (a keyword
// here); it starts nothing and cannot fail. `request_timeout` is public so
// that tests can shorten it; the application never changes it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace core {

inline constexpr std::chrono::nanoseconds kWorkerRequestTimeout = std::chrono::seconds(120);

struct WorkerConfig {
    std::filesystem::path python; // the interpreter; a bare name is looked up in PATH
    std::filesystem::path script; // the interpreter's first argument
    std::filesystem::path model;  // passed after "--model"
    std::string engine;           // passed after "--engine"
    std::chrono::nanoseconds request_timeout { kWorkerRequestTimeout };

    static WorkerConfig create(std::filesystem::path python, std::filesystem::path script, std::filesystem::path model, std::string engine)
    {
        return WorkerConfig { std::move(python), std::move(script), std::move(model), std::move(engine), kWorkerRequestTimeout };
    }
};

}
