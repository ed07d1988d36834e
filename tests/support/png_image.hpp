#pragma once
// Facts about a PNG screenshot that tests check: its size, how much of it is drawn, and where the
// drawing ends.

#include <optional>
#include <string>

namespace tavrik::testing {

struct PngStats {
  int width = 0;
  int height = 0;
  long non_white = 0;  // pixels with any channel below 250
  long coloured = 0;   // pixels whose channels differ by more than 60 (not grey)
  int last_row = -1;   // the lowest row holding anything but white; -1 for a blank image
};

// nullopt when the file cannot be read as a PNG, or when the build has no PNG reader (libpng).
std::optional<PngStats> png_stats(const std::string& path);

bool png_reader_built();

}  // namespace tavrik::testing
