// The peak memory of one dictionary import as the command runs it: the
// file chosen in the (fake) dialog is read, imported into an empty
// repository and its reply written as the page receives it. Without an
// argument it writes the inputs that once took gigabytes (10 and 50 MB of
// bad lines, a 1 GB file, one line of 50 M commas) and their kin just
// under the size cap, and measures each in a process of its own. Prints
// one line of figures per file with the machine's load; judged by whoever
// reads them, not by a threshold.
//
//     bench_import_memory [FILE]
#include "bench/support/load_average.h"
#include "desktop/commands/repository_commands.h"
#include "support/app_fixture.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long peak_rss_kib()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int measure(char const* file)
{
    app_test::AppFixture fixture;
    auto state = fixture.start();
    fixture.dialog->answer_for_testing(std::optional(std::filesystem::path(file)));
    auto report = desktop::select_and_import_dictionary(fixture.shell, *state);
    std::size_t reply_bytes = 0;
    std::string outcome;
    if (report) {
        reply_bytes = report->to_json().size();
        outcome = fmt::format("imported {}, skipped {}, {} errors listed, {} more", report->imported, report->skipped, report->errors.size(),
            report->more_errors);
    } else {
        reply_bytes = report.error().size();
        outcome = "refused: " + report.error();
    }
    fmt::print("{}: peak {:.1f} MB resident, reply {} bytes, {}\n", std::filesystem::path(file).filename().string(), peak_rss_kib() / 1024.0,
        reply_bytes, outcome);
    return 0;
}

void write_lines(std::filesystem::path const& path, std::string const& line, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string block;
    while (block.size() < (1 << 20))
        block += line;
    for (std::size_t written = 0; written + block.size() <= bytes; written += block.size())
        out << block;
}

}

int main(int argc, char** argv)
{
    if (argc == 2)
        return measure(argv[1]);

    test_support::ScratchDirectory scratch;
    auto const dir = scratch.path();
    constexpr std::size_t kMB = 1000 * 1000;
    constexpr std::size_t kCap = desktop::kMaxDictionaryFileBytes;
    write_lines(dir / "bad-lines-10MB.txt", "x\n", 10 * kMB);
    write_lines(dir / "bad-lines-50MB.txt", "x\n", 50 * kMB);
    write_lines(dir / "bad-lines-under-the-cap.txt", "x\n", kCap);
    std::ofstream(dir / "commas-50M.csv", std::ios::binary) << "a" << std::string(50 * kMB, ',') << "\n";
    std::ofstream(dir / "commas-under-the-cap.csv", std::ios::binary) << "a" << std::string(kCap - 2, ',') << "\n";
    {
        std::ofstream valid(dir / "valid-under-the-cap.txt", std::ios::binary);
        std::size_t size = 0;
        for (std::size_t n = 0;; ++n) {
            auto const line = fmt::format("w{}=>W\n", n);
            if (size + line.size() > kCap)
                break;
            valid << line;
            size += line.size();
        }
    }
    // Sparse: it takes no disk, and its size is all the import looks at.
    std::ofstream(dir / "file-1GB.txt", std::ios::binary).close();
    std::filesystem::resize_file(dir / "file-1GB.txt", std::size_t(1) << 30);

    auto const self = std::filesystem::read_symlink("/proc/self/exe");
    fmt::print("load before: {}\n", bench_figures::load_average());
    int status = 0;
    for (char const* name : { "bad-lines-10MB.txt", "bad-lines-50MB.txt", "file-1GB.txt", "commas-50M.csv", "bad-lines-under-the-cap.txt",
             "commas-under-the-cap.csv", "valid-under-the-cap.txt" }) {
        std::fflush(stdout);
        if (!test_support::run_program(self.string(), { (dir / name).string() }))
            status = 1;
    }
    fmt::print("load after: {}\n", bench_figures::load_average());
    return status;
}
