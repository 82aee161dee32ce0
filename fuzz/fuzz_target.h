// What every fuzz target shares. A target is one source file NAME_fuzz.cpp that defines
// LLVMFuzzerTestOneInput; it is linked with clang's libFuzzer (scripts/fuzz) or with the
// standalone driver replay_main.cpp, which runs it over the files of fuzz/corpus/NAME/ (the
// regression run of the tests). A target reports a broken property through FUZZ_CHECK, which
// aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace mv::fuzz {

// Inputs made of several files hold them one after the other, separated by this line.
inline constexpr std::string_view kPartMark = "\n%%next-part%%\n";

// The input split at its part marks into at most max parts (the last one takes the rest).
std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size,
                                          std::size_t max);
// The parts joined with the marks (the seed maker writes inputs so).
std::string join_parts(const std::vector<std::string>& parts);

// Prints what failed and aborts.
[[noreturn]] void property_failed(const char* file, int line, const char* what,
                                  const std::string& detail);

// A fresh scratch directory of this process (made once, under TMPDIR), the current directory
// while the target runs and drive C: (MORVANDA_DRIVE_C); it is removed at exit. Input paths
// given to the fuzzer must be absolute, since the target changes the current directory.
const std::string& scratch_dir();

}  // namespace mv::fuzz

#define FUZZ_CHECK(cond, detail)                                                   \
  do {                                                                             \
    if (!(cond)) ::mv::fuzz::property_failed(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)
