#include "desktop/startup/run.h"

#include "core/thread.h"
#include "desktop/startup/build_context.h"
#include "desktop/startup/diagnostic_log.h"
#include "desktop/commands/invoke_handler.h"
#include "desktop/repository/data_file_temporaries.h"
#include "platform/shell_managed_state.h"

#include <atomic>
#include <cstdio>
#include <fmt/format.h>
#include <memory>
#include <optional>

namespace desktop {

namespace {

void print_failure(std::string const& line)
{
    std::fputs(fmt::format("{}\n", line).c_str(), stderr);
}

// The dispatcher needs the shell it runs in, which exists only once the
// configuration holding the dispatcher has been handed over; the setup
// hook fills this in before the first page can call anything.
struct ShellSlot {
    std::atomic<platform::Shell*> shell { nullptr };
};

}

platform::ShellConfig shell_config(ApplicationContext context, RunOptions const& options, InstanceSetup instance)
{
    auto slot = std::make_shared<ShellSlot>();
    auto const log = diagnostic_log_from(options.launch);
    return {
        .application_name = context.config.product_name,
        .windows = std::move(context.config.windows),
        .icon = context.default_icon,
        .assets = context.assets,
        .content_security_policy = std::move(context.config.content_security_policy),
        .access = std::move(context.access),
        .setup = [slot, setup = SetupOptions { .launch = options.launch, .steps = options.steps, .repository_access = instance.repository_access },
                     listener = instance.listener](platform::Shell& shell) {
            slot->shell.store(&shell, std::memory_order_release);
            setup_app(shell, setup);
            serve_activation(shell, listener);
        },
        .command_handler = [slot, log](platform::Invocation& invocation) {
            auto const* entry = find_command(invocation.command);
            if (entry == nullptr)
                return platform::Handled::No;
            if (log.commands)
                log_reply_of(invocation);
            auto* shell = slot->shell.load(std::memory_order_acquire);
            if (shell == nullptr) {
                std::move(invocation.reply).reject(platform::ManagedState::missing_text("state", invocation.command));
                return platform::Handled::Yes;
            }
            return invoke_handler(*shell, invocation);
        },
        .on_event_delivered = log.events ? log_event_delivery : nullptr,
    };
}

int run(RunOptions options)
{
    auto decision = claim_instance(options.single_instance);
    if (auto const* other = std::get_if<AnotherInstanceRuns>(&decision))
        return leave_to_the_other_instance(*other);
    auto& instance = std::get<ThisInstanceRuns>(decision);
    // Only under the lock: no other instance commits to the directory, so
    // a temporary file whose writer is gone is a crash's leftover.
    if (instance.lock && options.single_instance.app_data_dir)
        (void)remove_stale_temporaries(*options.single_instance.app_data_dir);
    // Held until the process ends, when the kernel lets it go: work still
    // running after `run` returns may yet commit to the data directory.
    (void)instance.lock.release();

    std::optional<ApplicationContext> context;
    auto thread = core::start_named_thread(kContextThreadName, [&] { context.emplace(build_context(options.assets)); },
        { .stack_size = core::kLargeThreadStackSize });
    if (!thread) {
        print_failure(fmt::format("unable to create thread with 8MiB stack: {}", thread.error().text()));
        return kFailureExitStatus;
    }
    if (auto joined = thread->join(); !joined || !context) {
        print_failure(fmt::format("the generated application context failed during its creation: {}",
            joined ? "no context" : joined.error().text()));
        return kFailureExitStatus;
    }
    auto status = options.run_shell(shell_config(std::move(*context), options, std::move(instance.setup)));
    if (!status) {
        print_failure(fmt::format("error while running Zorvane desktop application: {}", status.error().text()));
        return kFailureExitStatus;
    }
    return *status;
}

}
