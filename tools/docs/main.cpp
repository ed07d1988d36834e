// tavrik-docs DIR DATE: writes tavrik's manual page (tavrik.1, dated DATE, YYYY-MM-DD) and its
// bash, zsh and fish completions (tavrik.bash, _tavrik, tavrik.fish) into DIR. Run by the build;
// not installed.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "completions.hpp"
#include "manual.hpp"
#include "pages.hpp"

int main(int argc, char** argv) {
  using namespace tavrik::docs;
  if (argc != 3) {
    std::fputs("usage: tavrik-docs DIR DATE\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const ManualPage page = tavrik_page(argv[2]);
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"tavrik.1", render_manual(page)},
      {"tavrik.bash", bash_completion(page.program)},
      {"_tavrik", zsh_completion(page.program)},
      {"tavrik.fish", fish_completion(page.program)},
  };
  for (const auto& file : files) {
    if (!write_text(dir, file.name, file.text)) {
      std::fprintf(stderr, "tavrik-docs: cannot write %s/%s: %s\n", dir.c_str(), file.name,
                   std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
