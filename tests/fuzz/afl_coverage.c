// The coverage feedback of the instrumented build: GCC's
// -fsanitize-coverage=trace-pc calls this at the start of every basic
// block, and it counts the edge from the previous block in AFL++'s map
// (the classic edge hash of the previous and the current location).
#include <stdint.h>

extern unsigned char* __afl_area_ptr;

// The map's size that afl-fuzz assumes for a binary without guards.
#define COVERAGE_MAP_MASK 0xFFFFu

static __thread unsigned previous_location;

__attribute__((no_sanitize_coverage, no_sanitize_address, no_sanitize_undefined))
void __sanitizer_cov_trace_pc(void)
{
    uintptr_t const pc = (uintptr_t)__builtin_return_address(0);
    unsigned const here = (unsigned)((pc >> 4) ^ (pc >> 20)) & COVERAGE_MAP_MASK;
    __afl_area_ptr[here ^ previous_location]++;
    previous_location = here >> 1;
}
