/*
 * Checks what the application state holds right after it is composed, and how it behaves when its
 * storage is missing, corrupt or poisoned. Most tests prepare a data directory, start the state
 * from it, then read the host status, which gathers settings, counts and the first texts. Without
 * usable storage the shortcut falls back to the default binding in hold mode, and the status has
 * to agree with that. The remaining tests cover the pure choices made from environment and paths:
 * working directories, model path and worker launch.
 */
#include "desktop/config/model_path.h"
#include "desktop/config/worker_launch.h"
#include "desktop/config/working_directories.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "support/app_state_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {
namespace {

using shell_test::launch_with;

// Locks the host just long enough to copy a snapshot, so callers hold no lock while they check it.
// The lock result is dereferenced directly, so this must not be used once the host is poisoned.
HostStatus host_status(AppState& state)
{
    auto host = state.host.lock();
    return (*host)->status();
}

TEST(AppStateStart, WithAFreshDataDirectory)
{
    shell_test::Fixture f;
    auto state = f.start();
    auto const status = host_status(*state);
    EXPECT_EQ(status.sessionState, core::SessionState::Idle);
    EXPECT_EQ(status.engine, "mock");
    EXPECT_TRUE(status.engineAvailable);
    EXPECT_FALSE(status.workerRunning) << "no worker is started at start-up";
    EXPECT_FALSE(status.modelAvailable);
    EXPECT_EQ(status.shortcutLabel, "⌘⇧Space");
    EXPECT_EQ(status.shortcutMessage, "正在检查快捷键（切换模式）…");
    EXPECT_EQ(status.message, "准备就绪。按下 ⌘⇧Space，或点击下方按钮开始一次整句识别。");
    EXPECT_EQ(status.microphoneMessage, "尚未访问麦克风；只有开始录音后才会请求权限。");
    // Asked again from the pipeline and not written out, since the answer can differ between
    // machines. What counts is that the status repeats it.
    auto const availability = state->refinement_pipeline.availability(TextRefinerProvider::CodexAppServer);
    EXPECT_EQ(status.textRefinerMessage, availability.message) << "the selected refiner's own sentence";
    EXPECT_EQ(status.textRefinerAvailable, availability.available);
    EXPECT_FALSE(status.overlayAction);
    EXPECT_FALSE(status.persistenceMessage);
    EXPECT_EQ(status.settings, Settings::defaults());
    EXPECT_TRUE(std::filesystem::is_directory(f.data_dir() / "refiner-sandbox"));
    EXPECT_FALSE(std::filesystem::exists(f.data_dir() / kDataFileName)) << "nothing is written until a change";
    EXPECT_EQ(state->browser_runtime_manager.root(), f.data_dir() / "browser-runtime");
    EXPECT_EQ(state->refinement_pipeline.config().chatgpt.profile_dir, f.data_dir() / "chatgpt-browser-profile");
    EXPECT_EQ(state->model_download_manager.status().message, "首次使用前需要下载一次本地识别模型。");
    EXPECT_EQ(state->session_state_mirror->load(), core::SessionState::Idle);
    // Generation 0 with no phase is the state before any dictation; the first one takes generation
    // 1.
    EXPECT_EQ(state->dictation_phase.load(), (DictationPhaseValue { .generation = 0, .phase = DictationPhase::None }));
}

TEST(AppStateStart, StoredHoldModeAndCountsShowInTheFirstTexts)
{
    shell_test::Fixture f;
    // The file has to be in place before f.start(), which reads it once while composing the state,
    // and its directory must exist for the write to succeed.
    std::filesystem::create_directories(f.data_dir());
    RepositoryFile file;
    // Hold mode and Alt+KeyA both differ from the defaults, so the texts below can match only if
    // the stored values were used.
    file.settings.shortcutMode = core::ShortcutMode::Hold;
    file.settings.shortcutBinding = "Alt+KeyA";
    file.dictionary.push_back({ .id = "dict-1-1", .spoken = "甲", .replacement = "乙", .createdAt = 1, .updatedAt = 1 });
    shell_test::write_file(f.data_dir() / kDataFileName, *write_repository_file(file));

    auto state = f.start();
    auto const status = host_status(*state);
    EXPECT_EQ(status.shortcutLabel, "⌥A");
    EXPECT_EQ(status.shortcutMessage, "正在检查快捷键（按住模式）…");
    EXPECT_EQ(status.message, "准备就绪。按住 ⌥A，或点击下方按钮开始一次整句识别。");
    EXPECT_EQ(status.dictionaryCount, 1U);
    EXPECT_EQ(state->current_shortcut_mode(), core::ShortcutMode::Hold);
    EXPECT_EQ(state->current_shortcut_binding(), "Alt+KeyA");
    // The coordinator keeps its own copy of the mode, which must start out equal to the stored
    // one, with no key taken as held down.
    auto coordinator = state->shortcut_coordinator.lock();
    EXPECT_EQ((*coordinator)->mode(), core::ShortcutMode::Hold);
    EXPECT_FALSE((*coordinator)->pressed());
}

TEST(AppStateStart, ACorruptDataFileIsLeftUntouchedAndReported)
{
    shell_test::Fixture f;
    std::filesystem::create_directories(f.data_dir());
    // JSON cut off after a key, as a write that stopped halfway would leave it.
    auto const corrupt = std::string(R"({"version":1,"settings":)");
    shell_test::write_file(f.data_dir() / kDataFileName, corrupt);

    auto state = f.start();
    auto const status = host_status(*state);
    ASSERT_TRUE(status.persistenceMessage);
    {
        // The lock is held only inside these braces, so it is released before the state is asked
        // for the shortcut mode further down.
        auto repository = state->repository_state.lock();
        EXPECT_FALSE((*repository)->repository);
        EXPECT_EQ(status.persistenceMessage, (*repository)->open_error);
    }
    EXPECT_EQ(status.dictionaryCount, 0U);
    EXPECT_EQ(status.historyCount, 0U);
    // Byte for byte the same: start-up neither repairs nor replaces a file it cannot read, so the
    // user's data can still be recovered by hand.
    EXPECT_EQ(shell_test::read_file(f.data_dir() / kDataFileName), corrupt);

    // Without a readable file the shortcut works in hold mode, and every
    // text says so: the settings the windows show, the two sentences.
    auto in_force = Settings::defaults();
    in_force.shortcutMode = core::ShortcutMode::Hold;
    EXPECT_EQ(status.settings, in_force);
    EXPECT_EQ(status.shortcutMessage, "正在检查快捷键（按住模式）…");
    EXPECT_EQ(status.message, "准备就绪。按住 ⌘⇧Space，或点击下方按钮开始一次整句识别。");
    EXPECT_EQ(state->current_shortcut_mode(), core::ShortcutMode::Hold);
}

TEST(AppStateStart, WithoutDataDirectoryTheRepositoryIsUnavailableAndTheSandboxIsPrivateInTmp)
{
    test_support::ScratchDirectory scratch;
    auto const tmp = scratch.path() / "tmp";
    std::filesystem::create_directories(tmp);
    // Only the data directory is an error here; the cache, resource and temporary directories are
    // usable. The shell is built by hand because the fixture supplies a data directory.
    platform::FakeShell shell({ .paths = platform::AppPaths(std::unexpected(core::Error::message("HOME is not set")), scratch.path() / "cache", scratch.path() / "res", tmp) });

    auto state = compose_app_state(shell, launch_with());
    auto const status = host_status(*state);
    // The fixed sentence is followed by the text of the path error, so the cause stays visible to
    // the user.
    EXPECT_EQ(status.persistenceMessage, "无法定位 Zorvane 本地数据目录：HOME is not set");
    auto in_force = Settings::defaults();
    in_force.shortcutMode = core::ShortcutMode::Hold;
    EXPECT_EQ(status.settings, in_force) << "the shortcut is handled in hold mode without a repository";

    // The process id in the name keeps two running instances from sharing a fallback directory.
    auto const sandbox = tmp / fmt::format("zorvane-refiner-{}", ::getpid());
    EXPECT_EQ(state->refinement_pipeline.config().app_server.cwd, sandbox);
    EXPECT_EQ(state->browser_runtime_manager.root(), tmp / fmt::format("zorvane-browser-runtime-{}", ::getpid()));
    EXPECT_EQ(state->refinement_pipeline.config().chatgpt.profile_dir, tmp / fmt::format("zorvane-chatgpt-profile-{}", ::getpid()));
    // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check,
    // where stat would let it pass.
    struct stat info {};
    ASSERT_EQ(::lstat(sandbox.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask keeps the permission bits and drops the file type; 0700 gives access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST(AppStateStart, AFallbackSandboxNameHeldByASymbolicLinkIsRefused)
{
    test_support::ScratchDirectory scratch;
    auto const tmp = scratch.path() / "tmp";
    std::filesystem::create_directories(tmp / "elsewhere");
    auto const directories = working_directories_in_temporary(tmp, ::getpid());
    // The link sits at exactly the name the fallback would use and points to a real directory, so
    // following it would appear to work.
    std::filesystem::create_directory_symlink(tmp / "elsewhere", directories.refiner_sandbox);
    EXPECT_FALSE(create_refiner_sandbox(directories));
    // In the data directory the sandbox is created normally, even though "data" itself does not
    // exist yet.
    EXPECT_TRUE(create_refiner_sandbox(working_directories_in(scratch.path() / "data")));
}

TEST(AppStateShortcut, PoisonedOrMissingRepositoryAnswersTheDefaultBindingInHoldMode)
{
    shell_test::Fixture f;
    std::filesystem::create_directories(f.data_dir());
    auto hold = Settings::defaults();
    hold.shortcutMode = core::ShortcutMode::Hold;
    // Differs from the default binding, so the change after poisoning can be seen.
    hold.shortcutBinding = "Control+KeyJ";
    shell_test::write_settings_file(f.data_dir(), hold);
    auto state = f.start();
    EXPECT_EQ(state->current_shortcut_mode(), core::ShortcutMode::Hold);
    state->repository_state.poison_for_testing();
    EXPECT_EQ(state->current_shortcut_mode(), core::ShortcutMode::Hold) << "the mode the edges fall back to";
    // The stored mode equals the fallback mode, so it is the binding that shows the switch:
    // Control+KeyJ from the file gives way to the default.
    EXPECT_EQ(state->current_shortcut_binding(), "CommandOrControl+Shift+Space");
}

TEST(AppStateShortcut, SetShortcutStatusStoresLabelFlagAndMessageOrDropsThemWhenPoisoned)
{
    shell_test::Fixture f;
    auto state = f.start();
    state->set_shortcut_status("globe", ShortcutRegistered::Yes, "已接管");
    auto status = host_status(*state);
    EXPECT_EQ(status.shortcutLabel, "🌐");
    EXPECT_TRUE(status.shortcutRegistered);
    EXPECT_EQ(status.shortcutMessage, "已接管");
    EXPECT_TRUE(f.shell.events_named("zorvane://status").empty()) << "emits nothing";

    // From here the host cannot be locked. The call below still has to return normally, dropping
    // its values.
    state->host.poison_for_testing();
    state->set_shortcut_status("Control+KeyJ", ShortcutRegistered::No, "不会保存");
    EXPECT_FALSE(state->host.lock());
}

TEST(ModelPath, EnvironmentThenCacheThenTemporaryDirectory)
{
    // The arguments are the data, cache, resource and temporary directories, in that order. The
    // second set has no cache directory, so its temporary directory takes over with the same path
    // below it.
    auto const paths = platform::AppPaths(std::filesystem::path("/data"), std::filesystem::path("/home/u/.cache"), std::filesystem::path("/res"), "/tmp");
    auto const no_cache = platform::AppPaths(std::filesystem::path("/data"), std::unexpected(core::Error::message("none")), std::filesystem::path("/res"), "/var/tmp");
    EXPECT_EQ(model_path(launch_with(), paths), "/home/u/.cache/Zorvane/models/Qwen3-ASR-1.7B-8bit");
    EXPECT_EQ(model_path(launch_with(), no_cache), "/var/tmp/Zorvane/models/Qwen3-ASR-1.7B-8bit");
    EXPECT_EQ(model_path(launch_with({ { "ZORVANE_MODEL_PATH", "relative/not checked" } }), paths), "relative/not checked");
    // A variable that is set wins even when it is empty; it does not fall through to the cache
    // directory.
    EXPECT_EQ(model_path(launch_with({ { "ZORVANE_MODEL_PATH", "" } }), paths), "");
}

TEST(WorkerConfigChoice, InterpreterAndScriptByPrecedence)
{
    test_support::ScratchDirectory checkout;
    auto const venv = checkout.path() / ".venv-qwen-asr" / "bin" / "python";
    auto const resource = checkout.path() / "res" / "zorvane_worker.py";
    // The scratch directory may be reached through a symbolic link, as temporary directories are
    // on macOS, so expectations about the checkout are built on its resolved path.
    auto const canonical = std::filesystem::canonical(checkout.path());
    auto const checkout_script = canonical / "services" / "asr-worker" / "zorvane_worker.py";

    // Neither the virtual environment nor the resource script exists yet, so both last choices
    // apply: python3 by name, and the script inside the checkout, which is chosen although it does
    // not exist either.
    auto config = worker_config("/models/m", resource, launch_with({}, checkout.path()));
    EXPECT_EQ(config.python, "python3");
    EXPECT_EQ(config.script, checkout_script) << "a resource script that does not exist is passed over";
    EXPECT_EQ(config.model, "/models/m");
    EXPECT_EQ(config.engine, "mock");
    EXPECT_EQ(config.request_timeout, std::chrono::seconds(120));

    // Empty files are enough, since the choice depends on the files being there and nothing is
    // run.
    std::filesystem::create_directories(venv.parent_path());
    shell_test::write_file(venv, "");
    std::filesystem::create_directories(resource.parent_path());
    shell_test::write_file(resource, "");
    config = worker_config("/m", resource, launch_with({}, checkout.path()));
    EXPECT_EQ(config.python, canonical / ".venv-qwen-asr" / "bin" / "python");
    // The resource script is used as it was passed, while the interpreter found in the checkout
    // carries the resolved path.
    EXPECT_EQ(config.script, resource);

    // Both files from the previous step still exist, so this shows the variables ranking above
    // them.
    config = worker_config("/m", resource, launch_with({ { "ZORVANE_PYTHON", "/no/such/python" }, { "ZORVANE_WORKER_SCRIPT", "/no/such/script.py" } }, checkout.path()));
    EXPECT_EQ(config.python, "/no/such/python") << "the variable is used without a test";
    EXPECT_EQ(config.script, "/no/such/script.py");

    config = worker_config("/m", std::nullopt, launch_with({}, "/no/such/checkout"));
    EXPECT_EQ(config.script, "/no/such/checkout/services/asr-worker/zorvane_worker.py") << "an unresolvable checkout is used as given";
}

}
}
