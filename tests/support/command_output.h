// What a shell command prints, for tests that look at the desktop through
// the tools a user has (xclip, pactl). Empty when it cannot be started.
// Any thread.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

inline std::string output_of(std::string const& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, count);
        ::pclose(pipe);
    }
    return text;
}

// The clipboard as another program reads it (an application that owns it
// answers from its main loop).
inline std::string clipboard_text()
{
    return output_of("xclip -o -selection clipboard 2>/dev/null");
}

}
