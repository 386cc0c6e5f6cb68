// What a shell command writes to its standard output, read to its end
// (empty when it cannot be started). Any thread.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

inline std::string output_of(std::string const& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, count);
        ::pclose(pipe);
    }
    return text;
}

}
