// CapturedAudio: a finished recording's WAV file on its way to the
// recognition, and whether the program made it (and so removes it when the
// recognition is over). `remove_if_present` removes a file and ignores
// every error (a missing file, a permission). Plain values; any thread.
#pragma once

#include <filesystem>

namespace desktop {

void remove_if_present(std::filesystem::path const& path);

struct CapturedAudio {
    std::filesystem::path path;
    bool temporary { false };

    // Removes the file when it is temporary; does nothing otherwise.
    void cleanup() const;
};

}
