#pragma once
// Reading sysfs, shared by the Linux enumeration and the Linux port details. Internal to ports/.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.hpp"
#include "ports/enumerate.hpp"

namespace tavrik::ports::sysfs {

// One listed port as sysfs shows it.
struct Entry {
  PlatformPort port;
  std::string devname;                              // the node below /dev: "ttyACM0", "usb/ttyGS0"
  std::filesystem::path device;                     // the tty's device directory, resolved
  std::optional<std::filesystem::path> usb_device;  // the usb_device whose ids made it USB
};

// The ports of <sysfs_root>/class/tty, by the rules of enumerate_sysfs(). `canonical_root` is set
// to the resolved root, above which nothing is looked at.
Result<std::vector<Entry>> read_entries(const std::filesystem::path& sysfs_root,
                                        std::filesystem::path& canonical_root);

// A sysfs attribute: at most one page, nullopt when it cannot be read.
std::optional<std::string> read_attribute(const std::filesystem::path& path);

// A hexadecimal 16-bit attribute ("303a\n"); nullopt unless the whole text is one.
std::optional<std::uint16_t> read_hex_id(const std::filesystem::path& path);

std::string_view trim(std::string_view text);

// `dir` is still inside the tree rooted at `root` (both resolved) and is not the root itself.
bool below_root(const std::filesystem::path& dir, const std::filesystem::path& root);

// A symbolic link's target as written in the link.
std::optional<std::filesystem::path> link_target(const std::filesystem::path& link);

// The last component of a symbolic link's target ("cdc_acm" for driver -> ../bus/.../cdc_acm).
std::optional<std::string> link_name(const std::filesystem::path& link);

}  // namespace tavrik::ports::sysfs
