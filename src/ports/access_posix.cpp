// Whether this process may open a node, from its status alone: the same permission-bit rule the
// kernel applies at open(), evaluated here so that nothing has to be opened to find out.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif
#if !defined(__APPLE__)
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "model/os_error.hpp"
#include "ports/details.hpp"

namespace tavrik::ports {

namespace {

constexpr std::uint32_t READ_WRITE = 06;

// With CAP_DAC_OVERRIDE in the effective set the kernel grants read and write whatever the mode;
// root without it (a confined container) is judged by the bits like anyone else.
bool has_dac_override() {
#if defined(__linux__)
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  if (syscall(SYS_capget, &header, data.data()) != 0) {
    return geteuid() == 0;
  }
  return (data[0].effective & (1U << CAP_DAC_OVERRIDE)) != 0;
#else
  return geteuid() == 0;
#endif
}

std::string user_name(uid_t uid) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  std::array<char, 16384> buffer{};
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

}  // namespace

Credentials process_credentials() {
  Credentials credentials;
  credentials.uid = geteuid();
  credentials.gid = getegid();
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    groups.resize(static_cast<std::size_t>(std::max(got, 0)));
    credentials.groups.assign(groups.begin(), groups.end());
  }
  credentials.dac_override = has_dac_override();
  return credentials;
}

AccessVerdict judge_access(std::uint32_t mode, std::uint32_t uid, std::uint32_t gid,
                           const Credentials& credentials) {
  const bool in_group = credentials.gid == gid ||
                        std::find(credentials.groups.begin(), credentials.groups.end(), gid) !=
                            credentials.groups.end();
  const std::uint32_t group_bits = (mode >> 3) & 07;
  // Only one class of bits applies: the owner's to the owner even when the group's would allow
  // more, the group's to its members, the others' to everyone else.
  std::uint32_t bits = mode & 07;
  if (credentials.uid == uid) {
    bits = (mode >> 6) & 07;
  } else if (in_group) {
    bits = group_bits;
  }
  AccessVerdict verdict;
  verdict.may_open = credentials.dac_override || (bits & READ_WRITE) == READ_WRITE;
  verdict.join_group = !verdict.may_open && credentials.uid != uid && !in_group &&
                       (group_bits & READ_WRITE) == READ_WRITE;
  return verdict;
}

Result<NodeAccess> node_access(const std::filesystem::path& node, const Credentials& credentials) {
  struct stat status {};
  if (::stat(node.c_str(), &status) != 0) {
    return Failure{model::os_error_text(errno)};
  }
  NodeAccess access;
  access.mode = static_cast<std::uint32_t>(status.st_mode);
  access.owner = user_name(status.st_uid);
  access.group = group_name(status.st_gid);
  access.verdict = judge_access(access.mode, status.st_uid, status.st_gid, credentials);
  return access;
}

std::string mode_text(std::uint32_t mode) {
  std::string text = "?rwxrwxrwx";
  switch (mode & S_IFMT) {
    case S_IFCHR:
      text[0] = 'c';
      break;
    case S_IFBLK:
      text[0] = 'b';
      break;
    case S_IFREG:
      text[0] = '-';
      break;
    case S_IFDIR:
      text[0] = 'd';
      break;
    case S_IFLNK:
      text[0] = 'l';
      break;
    case S_IFIFO:
      text[0] = 'p';
      break;
    case S_IFSOCK:
      text[0] = 's';
      break;
    default:
      break;
  }
  for (std::size_t i = 0; i < 9; ++i) {
    if ((mode & (0400U >> i)) == 0) {
      text[i + 1] = '-';
    }
  }
  // Set-id and sticky bits take the execute column, lower case when execute is also set.
  const struct {
    std::uint32_t bit;
    std::size_t column;
    char with_exec;
    char without;
  } specials[] = {{S_ISUID, 3, 's', 'S'}, {S_ISGID, 6, 's', 'S'}, {S_ISVTX, 9, 't', 'T'}};
  for (const auto& s : specials) {
    if ((mode & s.bit) != 0) {
      text[s.column] = text[s.column] == '-' ? s.without : s.with_exec;
    }
  }
  return text;
}

bool is_pseudo_terminal(const std::string& path) {
#if defined(__APPLE__)
  constexpr std::string_view PTY_PREFIX = "/dev/ttys";
  std::error_code ec;
  const std::string node = std::filesystem::weakly_canonical(path, ec).string();
  if (ec || node.size() <= PTY_PREFIX.size() || !node.starts_with(PTY_PREFIX)) {
    return false;
  }
  return std::all_of(node.begin() + static_cast<std::ptrdiff_t>(PTY_PREFIX.size()), node.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
#else
  // UNIX98_PTY_SLAVE_MAJOR and the seven majors after it: wherever devpts is mounted.
  constexpr unsigned FIRST_PTY_MAJOR = 136;
  constexpr unsigned LAST_PTY_MAJOR = 143;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
    return false;
  }
  const unsigned major_number = major(status.st_rdev);
  return major_number >= FIRST_PTY_MAJOR && major_number <= LAST_PTY_MAJOR;
#endif
}

}  // namespace tavrik::ports
