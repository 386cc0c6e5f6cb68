// Driver for the fuzz targets. Each target defines LLVMFuzzerTestOneInput;
// this main feeds it every file named on the command line (the corpus
// regression run under CTest) or, with no arguments, standard input (the
// way afl-fuzz runs it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

static int run_one(std::string const& bytes)
{
    return LLVMFuzzerTestOneInput(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        return run_one(input);
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        run_one(input);
    }
    return 0;
}
