// A dictation through the home page's own buttons, in the application of
// support/dictation_setup.h under tests/support/with-pulseaudio.sh: start,
// wait until the microphone takes samples, speak into it, stop. It returns
// once the stop is clicked; what follows is the test's to wait for. The
// speech alone too, for a dictation started otherwise. The driver thread.
#pragma once

#include "support/microphone_stream.h"
#include "support/page_driver.h"
#include "support/run_program.h"
#include "support/source_root.h"
#include "support/wait_until.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace test_support {

// Speech into the microphone while it records.
inline void speak_into_microphone(std::string const& words = "meeting tomorrow")
{
    EXPECT_TRUE(run_program((source_root() / "tests/support/speak-into-mic.sh").string(), { words }, core::Stdio::Discarded));
}

inline void dictate_with_the_buttons(PageDriver& page, std::string const& words = "meeting tomorrow")
{
    page.run(R"JS(await tab("home");)JS");
    page.click("开始录音");
    ASSERT_TRUE(wait_until(microphone_is_streaming)) << "the start button opened no microphone";
    speak_into_microphone(words);
    page.click("停止并整理");
}

}
