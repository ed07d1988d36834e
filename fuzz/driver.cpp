// Replays fuzz inputs without libFuzzer: every file named on the command line, or found in a
// folder named there, goes once through the harness. This is how the suite runs every harness
// over its committed corpus with the ordinary compiler. It names the slowest input, so a slow
// one shows in the test log.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Replayed {
  std::size_t count = 0;
  std::chrono::steady_clock::duration slowest{};
  std::filesystem::path slowest_input;
};

void run_file(const std::filesystem::path& path, Replayed& replayed) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // As libFuzzer does: an exactly sized heap copy (so AddressSanitizer sees a read one past the
  // end), never a null pointer, not even for an empty input.
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  const auto start = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  const auto took = std::chrono::steady_clock::now() - start;
  if (took >= replayed.slowest) {
    replayed.slowest = took;
    replayed.slowest_input = path;
  }
  ++replayed.count;
}

}  // namespace

int main(int argc, char** argv) {
  Replayed replayed;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) {
          run_file(entry.path(), replayed);
        }
      }
    } else if (std::filesystem::is_regular_file(arg)) {
      run_file(arg, replayed);
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 1;
    }
  }
  const auto slowest_us =
      std::chrono::duration_cast<std::chrono::microseconds>(replayed.slowest).count();
  std::printf("%zu inputs replayed; slowest %lld us: %s\n", replayed.count,
              static_cast<long long>(slowest_us), replayed.slowest_input.string().c_str());
  return replayed.count == 0 ? 1 : 0;
}
