// tavrik-sim-manual FILE DATE: writes tavrik-sim's manual page, dated DATE (YYYY-MM-DD), to FILE.
// Run by the build; not installed.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "manual_page.hpp"
#include "pages.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tavrik-sim-manual FILE DATE\n", stderr);
    return 2;
  }
  const std::filesystem::path file = argv[1];
  const std::string text = tavrik::docs::render_manual(tavrik::sim::sim_page(argv[2]));
  if (!tavrik::docs::write_text(file.parent_path(), file.filename().string(), text)) {
    std::fprintf(stderr, "tavrik-sim-manual: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
