// One libFuzzer program per harness: the build compiles this file once for each, naming the
// harness in ZEVRA_FUZZ_HARNESS.

#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>

#ifndef ZEVRA_FUZZ_HARNESS
 #error "ZEVRA_FUZZ_HARNESS names the harness this program runs"
#endif

namespace
{
    const FuzzTargets::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The store harnesses write into the hub's folders under HOME: never the user's own.
    // ZEVRA_FUZZ_HOME (set by scripts/run-fuzzers.sh) names an existing private folder.
    char pattern[] = "/tmp/zevra-fuzz-home-XXXXXX";
    const char* home = std::getenv ("ZEVRA_FUZZ_HOME");

    if (home == nullptr || *home == 0)
        home = ::mkdtemp (pattern);

    if (home == nullptr || ::setenv ("HOME", home, 1) != 0)
    {
        std::fprintf (stderr, "Could not make a private HOME for the fuzzing run\n");
        std::abort();
    }

    harness = FuzzTargets::find (ZEVRA_FUZZ_HARNESS);

    if (harness == nullptr)
    {
        std::fprintf (stderr, "Unknown harness %s\n", ZEVRA_FUZZ_HARNESS);
        std::abort();
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    harness->body (data, size);
    return 0;
}
