// Test fixtures of the browser runtime: ZIP archives built by
// tests/support/browser_archive.py (python's zipfile, then headers patched
// for the damaged ones), the archive a good browser download holds, the
// manifest that names it, and a self-signed certificate for 127.0.0.1
// made by openssl. Used by one test thread.
#pragma once

#include "core/child_process.h"
#include "core/sys.h"
#include "support/source_root.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace test_support {

// {"<archive path>": {"entries": [...]}, ...}; see the script for the
// entry fields. True when every archive was written.
inline bool make_archives(nlohmann::json const& specs)
{
    auto child = core::ChildProcess::spawn({
        .program = "/usr/bin/python3",
        .arguments = { (source_root() / "tests/support/browser_archive.py").string() },
        .stdin_mode = core::Stdio::Piped,
        .stdout_mode = core::Stdio::Discarded,
    });
    if (!child)
        return false;
    auto input = child->take_stdin();
    bool const written = core::sys::write_all(input.get(), specs.dump()).has_value();
    input.reset();
    auto status = child->wait();
    return written && status && status->success();
}

inline bool make_archive(std::filesystem::path const& path, nlohmann::json entries)
{
    return make_archives({ { path.string(), { { "entries", std::move(entries) } } } });
}

// What a good archive for this platform holds: the browser executable
// (0755), a directory and a relative link beside it.
inline nlohmann::json browser_entries(std::string const& executable_text = "#!/bin/sh\necho browser\n")
{
    return nlohmann::json::array({
        { { "name", "chrome-linux64" }, { "kind", "dir" } },
        { { "name", "chrome-linux64/chrome" }, { "data", executable_text }, { "mode", 0755 } },
        { { "name", "chrome-linux64/locales" }, { "kind", "dir" }, { "mode", 0750 } },
        { { "name", "chrome-linux64/locales/en-US.pak" }, { "size", 3000 } },
        { { "name", "chrome-linux64/chrome-wrapper" }, { "kind", "link" }, { "target", "chrome" } },
    });
}

// The stable manifest with one download per platform key given.
inline std::string manifest_json(std::string const& version, nlohmann::json const& downloads)
{
    nlohmann::json chrome = nlohmann::json::array();
    for (auto const& [platform, url] : downloads.items())
        chrome.push_back({ { "platform", platform }, { "url", url } });
    nlohmann::json manifest = {
        { "timestamp", "2026-01-01T00:00:00.000Z" },
        { "channels", { { "Stable", { { "channel", "Stable" }, { "version", version }, { "revision", "1" }, { "downloads", { { "chrome", chrome }, { "chromedriver", nlohmann::json::array() } } } } }, { "Beta", { { "version", "0" } } } } },
    };
    return manifest.dump();
}

struct TestCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// A self-signed certificate for the address 127.0.0.1, in `directory`.
inline std::optional<TestCertificate> make_loopback_certificate(std::filesystem::path const& directory)
{
    TestCertificate made { directory / "cert.pem", directory / "key.pem" };
    auto openssl = core::ChildProcess::spawn({
        .program = "/usr/bin/openssl",
        .arguments = { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1", "-keyout", made.key.string(), "-out", made.certificate.string() },
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Discarded,
        .stderr_mode = core::Stdio::Discarded,
    });
    if (!openssl)
        return std::nullopt;
    auto status = openssl->wait();
    if (!status || !status->success())
        return std::nullopt;
    return made;
}

}
