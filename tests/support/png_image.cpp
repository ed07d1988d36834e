#include "support/png_image.hpp"

#include <algorithm>
#include <vector>

#ifdef TAVRIK_HAVE_PNG
#include <png.h>
#endif

namespace tavrik::testing {

bool png_reader_built() {
#ifdef TAVRIK_HAVE_PNG
  return true;
#else
  return false;
#endif
}

std::optional<PngStats> png_stats(const std::string& path) {
#ifdef TAVRIK_HAVE_PNG
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  PngStats stats;
  stats.width = static_cast<int>(image.width);
  stats.height = static_cast<int>(image.height);
  const std::size_t stride = std::size_t{image.width} * 3;
  for (std::size_t y = 0; y < image.height; ++y) {
    bool drawn = false;
    for (std::size_t x = 0; x < stride; x += 3) {
      const unsigned char* p = &pixels[y * stride + x];
      const int lo = std::min({p[0], p[1], p[2]});
      const int hi = std::max({p[0], p[1], p[2]});
      if (lo < 250) {
        ++stats.non_white;
        drawn = true;
        if (hi - lo > 60) {
          ++stats.coloured;
        }
      }
    }
    if (drawn) {
      stats.last_row = static_cast<int>(y);
    }
  }
  return stats;
#else
  (void)path;
  return std::nullopt;
#endif
}

}  // namespace tavrik::testing
