// zorvane-worker-roundtrip: one round trip through the recognition worker,
// what `make run` starts while the desktop application is not built.
//
// It starts the stand-in worker through WorkerManager on the light engine,
// asks for its health, writes a generated one-second WAV file (16 kHz,
// 16-bit mono), has it transcribed, prints both answers and shuts the
// worker down. The interpreter and the script are chosen like the
// application chooses them: ZORVANE_PYTHON and ZORVANE_WORKER_SCRIPT when
// set, else "python3" and the script of this checkout.
#include "core/sys.h"
#include "core/worker_manager.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

std::filesystem::path from_environment(char const* name, std::filesystem::path fallback)
{
    char const* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : fallback;
}

void append_le(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A 440 Hz tone at a quarter of full scale.
std::string one_second_wav(uint32_t sample_rate)
{
    std::string data;
    for (uint32_t i = 0; i < sample_rate; ++i) {
        double value = 0.25 * std::sin(2 * std::numbers::pi * 440 * i / sample_rate);
        append_le(data, static_cast<uint16_t>(static_cast<int16_t>(value * 32767)), 2);
    }
    std::string file = "RIFF";
    append_le(file, static_cast<uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    append_le(file, 16, 4);              // format chunk size
    append_le(file, 1, 2);               // PCM
    append_le(file, 1, 2);               // one channel
    append_le(file, sample_rate, 4);
    append_le(file, sample_rate * 2, 4); // bytes per second
    append_le(file, 2, 2);               // bytes per frame
    append_le(file, 16, 2);              // bits per sample
    file += "data";
    append_le(file, static_cast<uint32_t>(data.size()), 4);
    return file + data;
}

core::ErrorOr<void> write_new_file(std::string const& path, std::string const& content)
{
    auto fd = TRY(core::sys::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    std::string_view left = content;
    while (!left.empty())
        left.remove_prefix(TRY(core::sys::write(fd.get(), left)));
    return fd.close();
}

int fail(std::string const& what)
{
    fmt::print(stderr, "zorvane-worker-roundtrip: {}\n", what);
    return 1;
}

int run(std::filesystem::path const& scratch)
{
    auto config = core::WorkerConfig::create(from_environment("ZORVANE_PYTHON", "python3"),
        from_environment("ZORVANE_WORKER_SCRIPT", std::filesystem::path(ZORVANE_SOURCE_ROOT) / "services/asr-worker/zorvane_worker.py"),
        scratch / "model", "mock");
    fmt::print("worker: {} {}\n", config.python.string(), config.script.string());
    core::WorkerManager worker(config);

    auto health = worker.health();
    if (!health)
        return fail(health.error().text());
    fmt::print("health: worker_ready={} engine={} engine_available={} model_loaded={} protocol_version={}\n",
        health->worker_ready, health->engine, health->engine_available, health->model_loaded, health->protocol_version);

    std::string audio = (scratch / "one-second.wav").string();
    if (auto written = write_new_file(audio, one_second_wav(16000)); !written)
        return fail(written.error().text());
    auto transcription = worker.transcribe({ .audio_path = audio, .language = "zh" });
    if (!transcription)
        return fail(transcription.error().text());
    fmt::print("transcribe: text=\"{}\" language={} duration_seconds={} latency_seconds={:.4f} engine={}\n", transcription->text,
        transcription->language, transcription->duration_seconds ? fmt::format("{:.3f}", *transcription->duration_seconds) : "none",
        transcription->latency_seconds, transcription->engine);

    if (auto stopped = worker.shutdown(); !stopped)
        return fail(stopped.error().text());
    fmt::print("shutdown: acknowledged; worker running: {}\n", worker.is_running());
    return 0;
}

}

int main()
{
    char const* tmp = std::getenv("TMPDIR");
    auto scratch = core::sys::mkdtemp(std::string(tmp && *tmp ? tmp : "/tmp") + "/zorvane-roundtrip-XXXXXX");
    if (!scratch)
        return fail(scratch.error().text());
    int status = run(*scratch);
    std::error_code ignored;
    std::filesystem::remove_all(*scratch, ignored);
    return status;
}
