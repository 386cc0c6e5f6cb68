#include "platform_shell/xvfb/shell_harness.h"

#include "core/thread.h"
#include "zorvane_assets/shell_fixture_assets.h"

#include <thread>

namespace shell_test {

using namespace std::chrono_literals;

platform::PageJson ordered_record()
{
    platform::PageJson settings = platform::PageJson::object();
    for (auto key : kOrderedNestedKeys)
        settings[std::string(key)] = false;
    platform::PageJson record = platform::PageJson::object();
    for (auto key : kOrderedKeys)
        record[std::string(key)] = key == "settings" ? settings : platform::PageJson(nullptr);
    return record;
}

Harness& Harness::get()
{
    static Harness harness;
    return harness;
}

platform::ShellConfig Harness::config()
{
    static constexpr std::string_view commands[] = { "echo", "fail", "drop", "later", "not_handled", "report", "ordered" };
    static constexpr std::string_view windows[] = { "main", "overlay" };
    return {
        .application_name = "zorvane-shell-test",
        .windows = {
            {
                .label = "main",
                .title = "Zorvane｜本地语音工作台",
                .size = { 1120, 900 },
                .min_size = platform::LogicalSize { 680, 680 },
            },
            {
                .label = "overlay",
                .title = "Zorvane 录音状态",
                .size = { 430, 122 },
                .resizable = false,
                .decorations = false,
                .transparent = true,
                .shadow = false,
                .always_on_top = true,
                .skip_taskbar = true,
                .visible = false,
                .focus = false,
            },
        },
        .assets = &zorvane_test::fixture_assets(),
        .content_security_policy = std::string(kPolicy),
        .access = platform::CommandAccess::for_application(commands, windows),
        .command_handler = [this](platform::Invocation& invocation) { return handle(invocation); },
        .on_event_delivered = [this](std::string_view label, std::string_view event) {
            std::lock_guard lock(m_mutex);
            m_deliveries.push_back(std::string(label) + " " + std::string(event));
        },
    };
}

platform::Handled Harness::handle(platform::Invocation& invocation)
{
    {
        std::lock_guard lock(m_mutex);
        m_handler_threads.push_back(core::current_thread_name());
    }
    auto const& command = invocation.command;
    if (command == "echo") {
        std::move(invocation.reply).resolve({ { "label", invocation.window_label }, { "args", invocation.args }, { "thread", core::current_thread_name() } });
    } else if (command == "ordered") {
        std::move(invocation.reply).resolve(ordered_record());
    } else if (command == "fail") {
        std::move(invocation.reply).reject("出错了：测试");
    } else if (command == "drop") {
        // Left pending on purpose: the shell must reject it for us.
    } else if (command == "later") {
        (void)m_shell->task_runtime().spawn([reply = std::move(invocation.reply)]() mutable {
            std::this_thread::sleep_for(20ms);
            std::move(reply).resolve("later");
        });
    } else if (command == "report") {
        std::lock_guard lock(m_mutex);
        m_reports.push_back({ invocation.window_label, invocation.args.value("kind", ""), invocation.args.value("data", nlohmann::json()) });
        m_arrived.notify_all();
        std::move(invocation.reply).resolve(nullptr);
    } else {
        return platform::Handled::No;
    }
    return platform::Handled::Yes;
}

std::vector<Report> Harness::reports(std::string const& label, std::string const& kind) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Report> found;
    for (auto const& report : m_reports) {
        if (report.label == label && report.kind == kind)
            found.push_back(report);
    }
    return found;
}

std::vector<Report> Harness::wait_for_reports(std::string const& label, std::string const& kind, std::size_t count)
{
    std::unique_lock lock(m_mutex);
    auto matching = [&] {
        std::vector<Report> found;
        for (auto const& report : m_reports) {
            if (report.label == label && report.kind == kind)
                found.push_back(report);
        }
        return found;
    };
    m_arrived.wait_for(lock, kPatience, [&] { return matching().size() >= count; });
    return matching();
}

std::vector<std::string> Harness::handler_threads() const
{
    std::lock_guard lock(m_mutex);
    return m_handler_threads;
}

std::vector<std::string> Harness::deliveries() const
{
    std::lock_guard lock(m_mutex);
    return m_deliveries;
}

}
