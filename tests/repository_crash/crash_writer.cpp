// Commits one generation after another to the data repository in the
// directory given as the only argument, until it is killed. Prints "ready"
// once the repository is open and "done N" after the commit of generation N
// returned, each as one write to standard output.
#include "crash_generations.h"

#include "core/sys.h"
#include "desktop/repository/json_repository.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

bool say(std::string const& line)
{
    return core::sys::write(STDOUT_FILENO, line).has_value();
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: repository_crash_writer <data directory>\n", stderr);
        return 2;
    }
    auto repository = desktop::JsonRepository::open(argv[1]);
    if (!repository) {
        std::fprintf(stderr, "%s\n", repository.error().text().c_str());
        return 1;
    }
    std::uint64_t generation = crash_test::newest_generation(repository->file());
    if (!say("ready\n"))
        return 1;
    for (;;) {
        ++generation;
        auto recorded = repository->record_history(crash_test::generation_entry(generation));
        if (!recorded || !*recorded) {
            std::fprintf(stderr, "generation %llu: %s\n", static_cast<unsigned long long>(generation),
                recorded ? "history is off" : recorded.error().text().c_str());
            return 1;
        }
        if (!say(fmt::format("done {}\n", generation)))
            return 1;
    }
}
