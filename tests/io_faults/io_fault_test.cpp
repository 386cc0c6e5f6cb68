// I/O faults inside the three operations that change what the user keeps:
// a commit of the data file, a model install and a browser-runtime
// install, each the real operation on real files (the installs from a
// loopback hub). For every N the operation reaches, its N-th open, write,
// fsync, directory flush or rename below the test's directory fails once
// (EIO, ENOSPC) or its N-th write is short; after each run the previous
// file or install is there byte for byte or the new one is whole, nothing
// acknowledged is lost, a failure is told to the user in words that name
// the error, and the next run without a fault succeeds.
#include "io_fault_control.h"
#include "repository_crash/crash_generations.h"

#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/browser_runtime/runtime_download.h"
#include "desktop/model_download/model_download_manager.h"
#include "desktop/model_download/model_validation.h"
#include "desktop/repository/json_repository.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/curl_http_client.h"
#include "support/browser_archives.h"
#include "support/file_contents.h"
#include "support/hub_server.h"
#include "support/model_directory.h"
#include "support/scratch_directory.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

namespace fs = std::filesystem;
using io_faults::Fault;
using io_faults::RunOutcome;
using testing::HasSubstr;

constexpr Fault kFaults[] = { Fault::Eio, Fault::Enospc, Fault::ShortWrite };

// A scratch directory by its canonical name, as the kernel names the
// descriptors the shim looks at.
struct CanonicalScratch {
    test_support::ScratchDirectory scratch;
    fs::path path { scratch.path().empty() ? fs::path() : fs::canonical(scratch.path()) };
};

// Larger files (the model's sparse weights) are compared by their size.
constexpr std::uintmax_t kComparedBytes = 1024 * 1024;

// Every entry below `directory`, links not followed: its kind, permission
// bits and bytes, or its link target. Empty when there is no directory.
std::map<std::string, std::string> tree_contents(fs::path const& directory)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(directory, error)))
        return entries;
    for (auto const& entry : fs::recursive_directory_iterator(directory)) {
        auto const name = entry.path().lexically_relative(directory).string();
        auto const status = entry.symlink_status();
        auto const bits = std::to_string(static_cast<unsigned>(status.permissions()));
        if (fs::is_symlink(status))
            entries[name] = "link " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status))
            entries[name] = "directory " + bits;
        else if (entry.file_size() > kComparedBytes)
            entries[name] = "file " + bits + " of " + std::to_string(entry.file_size()) + " bytes";
        else
            entries[name] = "file " + bits + " " + test_support::read_file(entry.path()).value_or("(unreadable)");
    }
    return entries;
}

// The user is told what failed: the error's own words, or for a full disk
// the sentence that stands for it.
void expect_told(std::string const& message, Fault fault, std::string const& disk_full_sentence = {})
{
    auto const code = io_faults::fault_errno(fault);
    ASSERT_TRUE(code.has_value()) << "a short write is no failure, yet the operation said: " << message;
    if (*code == ENOSPC && !disk_full_sentence.empty() && message == disk_full_sentence)
        return;
    EXPECT_THAT(message, HasSubstr(std::strerror(*code)));
}

std::optional<io_faults::IoFaultShim> shim()
{
    return io_faults::IoFaultShim::find();
}

constexpr char const* kNoShim = "the fault library is not preloaded (LD_PRELOAD, set by CTest for this test)";

TEST(IoFaults, EveryFaultPointOfADataFileCommitKeepsWhatWasAcknowledged)
{
    auto const faults = shim();
    ASSERT_TRUE(faults.has_value()) << kNoShim;
    CanonicalScratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    auto const directory = scratch.path / "data";
    auto const data_file = directory / "zorvane-data.json";
    {
        auto seeded = desktop::JsonRepository::open(directory);
        ASSERT_TRUE(seeded) << seeded.error().text();
        ASSERT_TRUE(seeded->commit(crash_test::seed_content()));
    }
    auto repository = desktop::JsonRepository::open(directory);
    ASSERT_TRUE(repository) << repository.error().text();
    std::uint64_t acknowledged = crash_test::newest_generation(repository->file());

    for (auto const fault : kFaults) {
        SCOPED_TRACE(io_faults::fault_name(fault));
        std::optional<core::ErrorOr<bool>> result;
        std::string before;
        auto const points = faults->for_every_fault_point(scratch.path, fault, {
            .prepare = [&] { before = test_support::read_file(data_file).value_or(""); },
            .operation = [&] { result = repository->record_history(crash_test::generation_entry(acknowledged + 1)); },
            .check = [&](unsigned long n, RunOutcome const& outcome) {
                SCOPED_TRACE("fault point " + std::to_string(n) + ": " + outcome.call);
                auto const on_disk = test_support::read_file(data_file).value_or("");
                auto reopened = desktop::JsonRepository::open(directory);
                ASSERT_TRUE(reopened) << reopened.error().text();
                if (*result) {
                    ++acknowledged;
                    EXPECT_EQ(reopened->file(), crash_test::content_after(acknowledged));
                } else {
                    expect_told(result->error().text(), fault);
                    EXPECT_EQ(repository->file(), crash_test::content_after(acknowledged)) << "the memory keeps what was acknowledged";
                    if (on_disk != before) {
                        EXPECT_EQ(reopened->file(), crash_test::content_after(acknowledged + 1)) << "neither the old file nor the new one";
                    }
                }
                std::vector<std::string> names;
                for (auto const& entry : fs::directory_iterator(directory))
                    names.push_back(entry.path().filename().string());
                EXPECT_THAT(names, testing::ElementsAre("zorvane-data.json")) << "a temporary file was left";

                // The next commit succeeds and holds all that was acknowledged.
                auto next = repository->record_history(crash_test::generation_entry(acknowledged + 1));
                ASSERT_TRUE(next) << next.error().text();
                ++acknowledged;
                auto after = desktop::JsonRepository::open(directory);
                ASSERT_TRUE(after) << after.error().text();
                EXPECT_EQ(after->file(), crash_test::content_after(acknowledged));
            },
        });
        ASSERT_TRUE(points.has_value());
        std::printf("data-file commit, %s: %lu fault points\n", io_faults::fault_name(fault), *points);
        RecordProperty(std::string("data_file_commit_") + (fault == Fault::ShortWrite ? "writes" : "calls"), std::to_string(*points));
    }
}

// The model's five small files come from a loopback hub; its weights lie
// complete (and sparse) in the staging directory already, as a resumed
// download leaves them, so a run costs no gigabytes.
TEST(IoFaults, EveryFaultPointOfAModelInstallLeavesNoModelOrAWholeOne)
{
    auto const faults = shim();
    ASSERT_TRUE(faults.has_value()) << kNoShim;
    CanonicalScratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    // The served files and the server's log lie outside the counted tree.
    test_support::ScratchDirectory hub_files;
    test_support::write_model_directory(hub_files.path() / "repository");
    auto server = test_support::HubServer::start(hub_files.path() / "repository", hub_files.path());
    ASSERT_NE(server, nullptr);
    platform::FakeShell shell;
    shell.managed_state().manage<platform::HttpClient>(std::shared_ptr<platform::HttpClient>(*platform::CurlHttpClient::create()));

    auto const model = scratch.path / "models" / "Qwen3-ASR-1.7B-8bit";
    auto const staging = scratch.path / "models" / "Qwen3-ASR-1.7B-8bit.download";
    auto const endpoint = server->endpoint();
    desktop::ModelDownloadManager manager(model, [&](std::string_view name) -> std::optional<std::string> {
        if (name == "HF_ENDPOINT")
            return endpoint;
        if (name == "ZORVANE_MODEL_REPOSITORY")
            return "zorvane/qwen3-asr";
        return std::nullopt;
    });
    auto const served = tree_contents(hub_files.path() / "repository");
    auto const prepare = [&] {
        fs::remove_all(model);
        fs::remove_all(staging);
        fs::create_directories(staging);
        test_support::write_sparse_file(staging / "weights.safetensors", test_support::kSparseWeightsBytes);
    };
    auto const install = [&] {
        EXPECT_TRUE(manager.start(shell).has_value());
        shell.task_runtime().wait_for_tasks_for_testing();
        return manager.status();
    };

    for (auto const fault : kFaults) {
        SCOPED_TRACE(io_faults::fault_name(fault));
        desktop::ModelDownloadStatus status;
        auto const points = faults->for_every_fault_point(scratch.path, fault, {
            .prepare = prepare,
            .operation = [&] { status = install(); },
            .check = [&](unsigned long n, RunOutcome const& outcome) {
                SCOPED_TRACE("fault point " + std::to_string(n) + ": " + outcome.call);
                if (status.phase == desktop::ModelDownloadPhase::Ready) {
                    EXPECT_EQ(tree_contents(model), served);
                } else {
                    EXPECT_EQ(status.phase, desktop::ModelDownloadPhase::Failed);
                    expect_told(status.message, fault, "磁盘空间不足；请至少留出 3 GB 可用空间。");
                    std::error_code error;
                    EXPECT_EQ(fs::symlink_status(model, error).type(), fs::file_type::not_found) << "a model directory that is not whole";
                }
                // The next download finishes the install from what is left.
                auto const again = install();
                EXPECT_EQ(again.phase, desktop::ModelDownloadPhase::Ready) << again.message;
                EXPECT_EQ(tree_contents(model), served);
            },
        });
        ASSERT_TRUE(points.has_value());
        std::printf("model install, %s: %lu fault points\n", io_faults::fault_name(fault), *points);
        RecordProperty(std::string("model_install_") + (fault == Fault::ShortWrite ? "writes" : "calls"), std::to_string(*points));
    }
}

TEST(IoFaults, EveryFaultPointOfARuntimeInstallLeavesTheOldBrowserOrTheNewOne)
{
    auto const faults = shim();
    ASSERT_TRUE(faults.has_value()) << kNoShim;
    CanonicalScratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    test_support::ScratchDirectory outside;
    auto const certificate = test_support::make_loopback_certificate(outside.path());
    ASSERT_TRUE(certificate.has_value());
    auto const files = outside.path() / "files";
    fs::create_directories(files);
    auto server = test_support::HubServer::start(files, outside.path(), test_support::HubServer::Tls { certificate->certificate, certificate->key });
    ASSERT_NE(server, nullptr);
    auto const prefix = server->endpoint() + "/o/n/resolve/r/";
    test_support::write_file(files / "manifest.json", test_support::manifest_json("140.0.7339.80", { { "linux64", prefix + "chrome-linux64.zip" } }));
    ASSERT_TRUE(test_support::make_archive(files / "chrome-linux64.zip", test_support::browser_entries()));

    platform::FakeShell shell;
    shell.managed_state().manage<platform::HttpClient>(std::shared_ptr<platform::HttpClient>(*platform::CurlHttpClient::create()));
    desktop::BrowserRuntimeConfig config;
    config.package = { .supported = true, .platform_key = "linux64", .executable = "chrome-linux64/chrome" };
    config.endpoints.manifest_url = prefix + "manifest.json";
    config.endpoints.trusted_prefix = prefix;
    config.endpoints.ca_file = certificate->certificate;
    config.endpoints.connect_timeout = std::chrono::seconds(10);
    config.endpoints.request_timeout = std::chrono::seconds(60);

    auto const root = scratch.path / "browser-runtime";
    auto const install_old_browser = [&] {
        fs::remove_all(root);
        fs::create_directories(root / "current" / "chrome-linux64");
        test_support::write_file(root / "current" / "chrome-linux64" / "chrome", "old browser");
        fs::permissions(root / "current" / "chrome-linux64" / "chrome", fs::perms::owner_all);
        test_support::write_file(root / "version.txt", "139.0.1\n");
    };
    // The download task's body as the manager's task runs it: a valid old
    // browser keeps the manager from starting one.
    auto const install = [&](desktop::BrowserRuntimeManager& manager) {
        return desktop::download_and_install_runtime(shell, { .inner = manager.inner(), .generation = 0, .root = root, .config = config });
    };

    // What the old and the new install hold, the new one from a run
    // without faults.
    install_old_browser();
    auto const old_browser = tree_contents(root / "current");
    {
        desktop::BrowserRuntimeManager reference(root, { .config = config });
        auto const installed = install(reference);
        ASSERT_TRUE(installed) << installed.error();
    }
    auto const new_browser = tree_contents(root / "current");
    ASSERT_NE(new_browser, old_browser);
    auto const old_version = std::string("139.0.1\n");
    auto const new_version = std::string("140.0.7339.80\n");

    for (auto const fault : kFaults) {
        SCOPED_TRACE(io_faults::fault_name(fault));
        std::optional<desktop::BrowserRuntimeManager> manager;
        std::optional<desktop::Result<std::string>> result;
        auto const points = faults->for_every_fault_point(scratch.path, fault, {
            .prepare = [&] {
                install_old_browser();
                manager.emplace(root, desktop::BrowserRuntimeOptions { .config = config });
            },
            .operation = [&] { result = install(*manager); },
            .check = [&](unsigned long n, RunOutcome const& outcome) {
                SCOPED_TRACE("fault point " + std::to_string(n) + ": " + outcome.call);
                auto const browser = tree_contents(root / "current");
                auto const version = test_support::read_file(root / "version.txt");
                if (*result) {
                    EXPECT_EQ(**result, "140.0.7339.80");
                    EXPECT_EQ(browser, new_browser);
                    EXPECT_EQ(version, new_version);
                } else {
                    expect_told(result->error(), fault);
                    EXPECT_TRUE(browser == old_browser || browser == new_browser) << "neither the old browser nor the new one";
                    EXPECT_TRUE(version == old_version || version == new_version) << "version.txt holds " << version.value_or("nothing");
                    if (browser == old_browser) {
                        EXPECT_EQ(version, old_version) << "the old browser with the new version";
                    }
                }
                // The next start puts a version after its browser; its
                // download then installs the new one.
                desktop::BrowserRuntimeManager next(root, { .config = config });
                auto const restored = tree_contents(root / "current");
                auto const restored_version = test_support::read_file(root / "version.txt");
                EXPECT_TRUE((restored == old_browser && restored_version == old_version) || (restored == new_browser && restored_version == new_version))
                    << "after the next start: version.txt holds " << restored_version.value_or("nothing");
                auto const again = install(next);
                EXPECT_TRUE(again) << again.error();
                EXPECT_EQ(tree_contents(root / "current"), new_browser);
                EXPECT_EQ(test_support::read_file(root / "version.txt"), new_version);
            },
        });
        ASSERT_TRUE(points.has_value());
        std::printf("runtime install, %s: %lu fault points\n", io_faults::fault_name(fault), *points);
        RecordProperty(std::string("runtime_install_") + (fault == Fault::ShortWrite ? "writes" : "calls"), std::to_string(*points));
    }
}

}
