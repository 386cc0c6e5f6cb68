// The main window while a dictation's stop holds the Host lock through a
// recognition of 10 s, in the real application on the private sound server
// and display of the tests: how long the history and dictionary tabs take
// to fill, a dictionary edit to reach the data file and the settings to be
// read after a settings save was sent, and how long that save's answer
// (which needs the Host lock) waits.
//
// The live transcript comes back empty, so the stop recognises the whole
// recording, and the stand-in worker takes 10 s over that `transcribe`.
// Each round is one dictation from the page's buttons; the figures are
// taken once the worker has the request, each from the page action (a tab
// click, the add button, a command sent) to what answers it. Run by
// bench/dictation_app.sh under with-pulseaudio.sh and with-xvfb.sh; prints
// its figures with the machine's load.
#include "bench/support/load_average.h"
#include "desktop/repository/repository_file.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/microphone_stream.h"
#include "support/page_driver.h"
#include "support/run_program.h"
#include "support/scratch_home.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fmt/core.h>

namespace {

using Clock = std::chrono::steady_clock;
using test_support::wait_until;

constexpr int kRounds = 3;
constexpr double kRecognitionSeconds = 10.0;

struct Figures {
    std::vector<double> history_tab;
    std::vector<double> dictionary_tab;
    std::vector<double> edit_on_disk;
    std::vector<double> settings_read;
    std::vector<double> settings_saved;
};

double page_ms(std::expected<nlohmann::json, std::string> const& answer)
{
    return answer && answer->is_number() ? answer->get<double>() : -1;
}

// A page action whose answer does not matter (no test here to fail).
void act(test_support::PageDriver& page, std::string const& script)
{
    if (auto done = page.ask(script); !done)
        fmt::print(stderr, "held_recognition_latency: the page answered {}\n", done.error());
}

void click(test_support::PageDriver& page, std::string const& text)
{
    act(page, "(await until(enabledButton(" + nlohmann::json(text).dump() + "), " + nlohmann::json(text).dump() + ")).click();");
}

bool data_file_has(std::filesystem::path const& data_file, std::string const& spoken)
{
    auto file = desktop::read_repository_file(test_support::read_file(data_file).value_or(""));
    return file && std::ranges::any_of(file->dictionary, [&](auto const& entry) { return entry.spoken == spoken; });
}

bool worker_has_transcribe(std::filesystem::path const& log, int rounds_done)
{
    auto const text = test_support::read_file(log).value_or("");
    int seen = 0;
    for (auto at = text.find("\"method\":\"transcribe\""); at != std::string::npos; at = text.find("\"method\":\"transcribe\"", at + 1))
        ++seen;
    return seen > rounds_done;
}

void one_round(test_support::PageDriver& page, std::filesystem::path const& data_file, std::filesystem::path const& log, int round, Figures& figures)
{
    act(page, "await tab('home');");
    click(page, "开始录音");
    if (!wait_until(test_support::microphone_is_streaming))
        return;
    (void)test_support::run_program(std::string(ZORVANE_SOURCE_ROOT) + "/tests/support/speak-into-mic.sh", { "hold the recognition" }, core::Stdio::Discarded);
    click(page, "停止并整理");
    if (!wait_until([&] { return worker_has_transcribe(log, round); }))
        return;

    // The save goes first, as in the report this measures: "保存设置" was
    // pressed, then the history tab opened.
    act(page, R"JS(
window.__save = (async () => {
  const settings = await window.__ZORVANE__.invoke("get_settings", {});
  const start = performance.now();
  await window.__ZORVANE__.invoke("update_settings", { settings });
  return performance.now() - start;
})();
)JS");
    figures.history_tab.push_back(page_ms(page.ask(R"JS(
const start = performance.now();
document.querySelector('[data-tab="history"]').click();
await until(() => document.querySelector(".history-item__row"), "a history row");
return performance.now() - start;
)JS")));
    figures.dictionary_tab.push_back(page_ms(page.ask(R"JS(
const start = performance.now();
document.querySelector('[data-tab="dictionary"]').click();
await until(() => document.querySelector(".word"), "a dictionary word");
return performance.now() - start;
)JS")));

    auto const spoken = fmt::format("词{}", round);
    act(page, "type(await until(() => document.querySelector('input[placeholder=\"例如：佐凡\"]'), 'spoken'), " + nlohmann::json(spoken).dump() + ");"
             "type(document.querySelector('input[placeholder=\"例如：Zorvane\"]'), 'W'); await settle();");
    auto const clicked = Clock::now();
    act(page, "(await until(button('添加词条'), 'add')).click();");
    if (wait_until([&] { return data_file_has(data_file, spoken); }, std::chrono::seconds(30)))
        figures.edit_on_disk.push_back(std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());

    figures.settings_read.push_back(page_ms(page.ask(R"JS(
const start = performance.now();
await window.__ZORVANE__.invoke("get_settings", {});
return performance.now() - start;
)JS")));
    figures.settings_saved.push_back(page_ms(page.ask("return await window.__save;")));
    // The dictation's entry: the stop has ended.
    wait_until([&] {
        auto file = desktop::read_repository_file(test_support::read_file(data_file).value_or(""));
        return file && file->history.size() >= std::size_t(round + 2);
    });
}

void print(char const* what, std::vector<double> values)
{
    if (values.empty()) {
        fmt::print("  {:<34} no figure (the step did not finish)\n", what);
        return;
    }
    std::ranges::sort(values);
    fmt::print("  {:<34} median {:8.1f} ms, max {:8.1f} ms ({} rounds)\n", what, values[values.size() / 2], values.back(), values.size());
}

}

int main()
{
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, "嗯，今天天气很好 句号");
    auto const data_file = home.data_dir() / desktop::kDataFileName;
    auto seeded = desktop::read_repository_file(test_support::read_file(data_file).value_or(""));
    seeded->history.push_back({ .id = "history-1-1", .recognition = { .finalText = "早先的一句话。", .rawText = "早先的一句话", .language = "Chinese", .source = "microphone" }, .timestamp = 1'700'000'000'000 });
    seeded->dictionary.push_back({ .id = "dictionary-1-1", .spoken = "佐凡", .replacement = "Zorvane" });
    test_support::seed_data_file(home.data_dir(), *seeded);

    auto const log = home.path() / "requests.log";
    auto const scenario = home.path() / "scenario.json";
    test_support::write_file(scenario, nlohmann::json { { "rules", {
        { { "method", "stream_finish" }, { "set", { { "text", "" }, { "stable_text", "" } } } },
        { { "method", "transcribe" }, { "delay_seconds", kRecognitionSeconds } },
    } } }.dump());
    ::setenv("ZORVANE_STANDIN_SCENARIO", scenario.c_str(), 1);
    ::setenv("ZORVANE_STANDIN_LOG", log.c_str(), 1);

    Figures figures;
    auto const load_before = bench_figures::load_average();
    auto status = test_support::run_app_in_process({ .drive = [&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        if (!page.wait_for_page())
            return;
        for (int round = 0; round < kRounds; ++round)
            one_round(page, data_file, log, round, figures);
    } });
    fmt::print("held recognition ({:.0f} s transcribe under the Host lock), load before {} after {}:\n", kRecognitionSeconds, load_before, bench_figures::load_average());
    print("history tab filled", figures.history_tab);
    print("dictionary tab filled", figures.dictionary_tab);
    print("added word in the data file", figures.edit_on_disk);
    print("get_settings answered", figures.settings_read);
    print("update_settings answered (Host)", figures.settings_saved);
    return status;
}
