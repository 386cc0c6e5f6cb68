// Driver for the fuzz targets. Each target defines LLVMFuzzerTestOneInput;
// this main feeds it every file named on the command line (the corpus
// regression run under CTest). With no arguments it reads standard input
// once; in the instrumented build (ZORVANE_FUZZ_PERSISTENT) it runs under
// AFL++'s fork server instead and takes one test case after another from
// its shared memory without starting a new process.
//
// Every input is copied into a buffer of exactly its size, so that a
// sanitizer sees a read past its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

#ifdef ZORVANE_FUZZ_PERSISTENT
// The entry points of AFL++'s runtime (afl-compiler-rt), as its compiler
// wrappers would declare them.
extern "C" {
int __afl_sharedmem_fuzzing = 1;
extern unsigned int* __afl_fuzz_len;
extern unsigned char* __afl_fuzz_ptr;
int __afl_persistent_loop(unsigned int);
void __afl_manual_init(void);
}

// afl-fuzz looks for these markers in the binary to choose a deferred,
// persistent fork server.
__attribute__((used)) static char const* volatile const kPersistentMarker = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static char const* volatile const kDeferredMarker = "##SIG_AFL_DEFER_FORKSRV##";

// Test cases per process before the fork server starts a fresh one, which
// bounds what a slow leak or a state left behind can add up to.
constexpr unsigned kRunsPerProcess = 100000;
#endif

namespace {

void run_exact(uint8_t const* data, size_t size)
{
    auto copy = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::copy(data, data + size, copy.get());
    (void)LLVMFuzzerTestOneInput(copy.get(), size);
}

std::string read_stdin()
{
    return std::string((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
}

void run_string(std::string const& bytes)
{
    run_exact(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size());
}

int replay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        run_string(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc >= 2)
        return replay(argc, argv);
#ifdef ZORVANE_FUZZ_PERSISTENT
    (void)kPersistentMarker;
    (void)kDeferredMarker;
    __afl_manual_init();
    while (__afl_persistent_loop(kRunsPerProcess)) {
        if (__afl_fuzz_ptr != nullptr) {
            run_exact(__afl_fuzz_ptr, *__afl_fuzz_len);
        } else {
            std::cin.clear();
            run_string(read_stdin());
        }
    }
#else
    run_string(read_stdin());
#endif
    return 0;
}
