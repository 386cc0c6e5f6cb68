// Any bytes as the output of the Codex app-server: read line by line as
// the reader thread reads it, then the messages handed to one running
// turn ("thread-1", "turn-1") as its notifications.
//
// The reader sends one message per line that is one JSON value and ends
// with exactly one last event, at the end of the output or at the first
// line that is not JSON (with the documented text). The turn ends only
// with an answer that is not blank and within the length limit of the
// request, or with a Protocol, Engine, Quota or InvalidText error that
// says something.
#include "core/channel.h"
#include "core/fd.h"
#include "core/text.h"
#include "desktop/refinement/app_server/app_server_errors.h"
#include "desktop/refinement/app_server/app_server_process.h"
#include "desktop/refinement/app_server/turn_events.h"
#include "tests/fuzz/fuzz_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using desktop::AppServerEvent;
using desktop::RefinerError;

constexpr std::string_view kRequestText = "嗯 今天 我们 开会";

std::vector<AppServerEvent> read_output(uint8_t const* data, size_t size)
{
    int const raw = ::memfd_create("app-server-output", MFD_CLOEXEC);
    fuzz::check(raw >= 0);
    core::Fd output(raw);
    fuzz::check(::write(output.get(), data, size) == static_cast<ssize_t>(size));
    fuzz::check(::lseek(output.get(), 0, SEEK_SET) == 0);

    auto [sender, receiver] = core::make_channel<AppServerEvent>();
    desktop::read_events(core::ChildOutput { .fd = std::move(output), .stop = {} }, std::move(sender));
    std::vector<AppServerEvent> events;
    while (auto event = receiver.try_recv())
        events.push_back(std::move(*event));
    return events;
}

void check_events(std::vector<AppServerEvent> const& events, std::string_view output)
{
    fuzz::check(!events.empty());
    auto const lines = static_cast<size_t>(std::ranges::count(output, '\n')) + 1;
    fuzz::check(events.size() <= lines + 1);
    for (size_t i = 0; i + 1 < events.size(); ++i)
        fuzz::check(std::holds_alternative<AppServerEvent::Message>(events[i].value));
    auto const& last = events.back().value;
    if (auto const* error = std::get_if<AppServerEvent::Error>(&last))
        fuzz::check(error->text.starts_with("Codex app-server 返回了无效 JSON："));
    else
        fuzz::check(std::holds_alternative<AppServerEvent::Closed>(last));
}

void check_outcome(desktop::Result<std::string, desktop::RefinerError> const& outcome)
{
    if (outcome) {
        fuzz::check(!core::trim(*outcome).empty());
        auto const limit = std::max<size_t>(2 * core::scalar_count(kRequestText) + 64, 128);
        fuzz::check(core::scalar_count(*outcome) <= limit);
        return;
    }
    auto const kind = outcome.error().kind();
    fuzz::check(kind == RefinerError::Kind::Protocol || kind == RefinerError::Kind::Engine || kind == RefinerError::Kind::Quota
        || kind == RefinerError::Kind::InvalidText);
    fuzz::check(!outcome.error().display_text().empty());
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto const events = read_output(data, size);
    check_events(events, std::string_view(reinterpret_cast<char const*>(data), size));

    desktop::TurnEvents turn("thread-1", "turn-1", kRequestText);
    for (auto const& event : events) {
        auto const* message = std::get_if<AppServerEvent::Message>(&event.value);
        if (!message)
            break;
        // What any message would say as an error.
        auto const as_error = desktop::refiner_error_from_value(message->value);
        fuzz::check(as_error.kind() == RefinerError::Kind::Quota || as_error.kind() == RefinerError::Kind::Engine);
        if (auto outcome = turn.on_message(message->value)) {
            check_outcome(*outcome);
            break;
        }
    }
    return 0;
}
