// The browser tests find what a browser left behind through /proc, where a
// process may end while its files are read.
#include "support/browser_processes.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <unistd.h>

namespace {

TEST(TestFiles, AFileWhoseReadFailsReadsAsNothing)
{
    // Opens, but every read fails (nothing is mapped at its offset 0), as
    // the command line of a process that ended after it was opened.
    EXPECT_EQ(test_support::read_file("/proc/self/mem"), std::nullopt);
    EXPECT_TRUE(test_support::read_file("/proc/self/cmdline").has_value());
}

TEST(BrowserProcesses, ThisProcessIsFoundByItsCommandLine)
{
    auto const command_line = test_support::read_file("/proc/self/cmdline");
    ASSERT_TRUE(command_line);
    std::string const program(command_line->c_str());
    auto const found = test_support::processes_mentioning(program);
    EXPECT_NE(std::ranges::find(found, ::getpid()), found.end());
}

}
