// Whether the application's microphone stream on the private sound server
// of tests/support/with-pulseaudio.sh is taking samples. The stream shows
// up among the source outputs as soon as it is opened, but the server only
// hands it speech once it is uncorked; speech written before that is
// dropped, and a dictation would then hold a fraction of what was said.
#pragma once

#include "support/command_output.h"

#include <string>

namespace test_support {

inline bool microphone_is_streaming()
{
    std::string const outputs = output_of("pactl list source-outputs 2>/dev/null");
    return outputs.find("Source Output #") != std::string::npos && outputs.find("Corked: yes") == std::string::npos;
}

}
