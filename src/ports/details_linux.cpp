// Port details on Linux: sysfs attributes above the tty, the udev links under /dev/serial, the
// node's status, and the fd links of /proc. Directories are listed and links read; no device
// node is opened (a /proc fd link is read with readlink, which does not touch its target).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "model/descriptor.hpp"
#include "ports/details.hpp"
#include "ports/sysfs_linux.hpp"

namespace tavrik::ports {

namespace fs = std::filesystem;
using model::Descriptor;

namespace {

// A text attribute (a USB string descriptor, a process's comm) as the kernel shows it: the text
// and one LF.
std::optional<std::string> string_attribute(const fs::path& path) {
  auto text = sysfs::read_attribute(path);
  if (text && !text->empty() && text->back() == '\n') {
    text->pop_back();
  }
  return text;
}

void read_usb_details(const sysfs::Entry& entry, const fs::path& root, PortDetails& details) {
  if (!entry.usb_device) {
    return;
  }
  const fs::path& usb = *entry.usb_device;
  details.manufacturer = string_attribute(usb / "manufacturer");
  details.product = string_attribute(usb / "product");
  details.serial_number = string_attribute(usb / "serial");
  // The kernel names a USB device by its bus and the hub ports leading to it: "1-1.4".
  details.usb_location = usb.filename().string();
  for (fs::path dir = entry.device; dir != usb && sysfs::below_root(dir, root);
       dir = dir.parent_path()) {
    if (const auto number = sysfs::read_hex_id(dir / "bInterfaceNumber")) {
      if (*number <= 0xFF) {
        details.usb_interface = static_cast<std::uint8_t>(*number);
      }
      return;
    }
  }
}

// The serial core puts its own port and controller devices (bus serial-base, drivers "port" and
// "ctrl") between a UART's tty and the device of the UART's driver; the user wants the latter.
std::optional<std::string> bound_driver(const fs::path& device, const fs::path& root) {
  for (fs::path dir = device; sysfs::below_root(dir, root); dir = dir.parent_path()) {
    if (sysfs::link_name(dir / "subsystem") != "serial-base") {
      return sysfs::link_name(dir / "driver");
    }
  }
  return std::nullopt;
}

// Where a node path leads, as a process's fd link would show it.
std::string resolved(const fs::path& path) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  return ec ? path.lexically_normal().string() : target.string();
}

struct StableNames {
  std::vector<std::string> by_id;
  std::vector<std::string> by_path;
};

// The udev links of <dev>/serial, keyed by the node each leads to.
std::map<std::string, StableNames> stable_names(const fs::path& dev_root) {
  std::map<std::string, StableNames> names;
  const struct {
    const char* folder;
    std::vector<std::string> StableNames::*list;
  } kinds[] = {{"by-id", &StableNames::by_id}, {"by-path", &StableNames::by_path}};
  for (const auto& kind : kinds) {
    std::error_code ec;
    fs::directory_iterator it(dev_root / "serial" / kind.folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::error_code gone;  // an entry removed as we list is skipped, not the end of the list
      if (!it->is_symlink(gone)) {
        continue;
      }
      const std::string name = it->path().filename().string();
      (names[resolved(it->path())].*kind.list)
          .push_back("/dev/serial/" + std::string(kind.folder) + "/" + name);
    }
  }
  for (auto& [node, found] : names) {
    std::sort(found.by_id.begin(), found.by_id.end());
    std::sort(found.by_path.begin(), found.by_path.end());
  }
  return names;
}

// Lists directories with getdents64 into one buffer, reused for every folder of a scan (readdir
// would allocate one per folder).
class DirectoryLister {
 public:
  // Calls `each(name)` for the entries of the open directory `fd`, "." and ".." left out, until
  // the listing ends, `each` has been called `limit` times or it returns false.
  template <class Each>
  void list(int fd, std::size_t limit, Each&& each) {
    std::size_t seen = 0;
    while (seen < limit) {
      const ssize_t got = ::getdents64(fd, m_buffer.data(), m_buffer.size());
      if (got <= 0) {
        return;
      }
      for (std::size_t at = 0; at < static_cast<std::size_t>(got) && seen < limit;) {
        const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.data() + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
          continue;
        }
        ++seen;
        if (!each(name)) {
          return;
        }
      }
    }
  }

 private:
  alignas(dirent64) std::array<char, 16384> m_buffer{};
};

std::optional<std::uint32_t> pid_of(const char* name) {
  std::uint32_t pid = 0;
  const char* end = name + std::strlen(name);
  const auto [at, ec] = std::from_chars(name, end, pid);
  if (ec != std::errc{} || at != end || pid == 0) {
    return std::nullopt;
  }
  return pid;
}

std::string command_name(const fs::path& proc_root, std::uint32_t pid) {
  return string_attribute(proc_root / std::to_string(pid) / "comm").value_or(std::string());
}

// Kernel threads hold no files, and most processes of a host are kernel threads. All of them are
// children of kthreadd, pid 2 where the kernel's threads are visible at all; its flags (which no
// user process can fake, unlike its name) say whether pid 2 is that kernel thread.
std::vector<std::uint32_t> kernel_threads(const fs::path& proc_root) {
  constexpr unsigned long PF_KTHREAD = 0x00200000;
  const auto stat = sysfs::read_attribute(proc_root / "2/stat");
  if (!stat) {
    return {};
  }
  const auto after_name = stat->rfind(')');
  unsigned long flags = 0;
  if (after_name == std::string::npos ||
      std::sscanf(stat->c_str() + after_name + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) != 1 ||
      (flags & PF_KTHREAD) == 0) {
    return {};
  }
  std::vector<std::uint32_t> pids = {2};
  const auto children = sysfs::read_attribute(proc_root / "2/task/2/children");
  const char* at = children ? children->c_str() : "";
  const char* end = at + (children ? children->size() : 0);
  while (at < end) {
    std::uint32_t pid = 0;
    const auto [next, ec] = std::from_chars(at, end, pid);
    if (ec == std::errc{}) {
      pids.push_back(pid);
    }
    at = next + 1;
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

std::vector<std::vector<Holder>> find_holders(const fs::path& proc_root,
                                              const std::vector<std::string>& nodes) {
  std::vector<std::vector<Holder>> holders(nodes.size());
  std::size_t longest = 0;
  for (const std::string& node : nodes) {
    longest = std::max(longest, node.size());
  }
  if (longest == 0) {
    return holders;
  }
  const Descriptor proc(::open(proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (proc.get() < 0) {
    return holders;
  }
  // Since Linux 6.2 the size of a /proc/<pid>/fd folder is the number of descriptors open in it.
  // Where the kernel says so (our own is never empty: it holds `proc`), a count lets the listing
  // stop at the last descriptor, and a process with none (every kernel thread) is not listed.
  struct stat status {};
  const bool counted = ::fstatat(proc.get(), "self/fd", &status, 0) == 0 && status.st_size > 0;
  const auto self = static_cast<std::uint32_t>(getpid());
  DirectoryLister lister;
  std::array<char, PATH_MAX> target{};
  std::vector<bool> held(nodes.size());
  std::vector<std::uint32_t> pids;
  const std::vector<std::uint32_t> kernel = kernel_threads(proc_root);
  lister.list(proc.get(), SIZE_MAX, [&](const char* name) {
    if (const auto pid = pid_of(name);
        pid && *pid != self && !std::binary_search(kernel.begin(), kernel.end(), *pid)) {
      pids.push_back(*pid);
    }
    return true;
  });
  // This loop is where the time goes with many processes: an open, a status and a listing per
  // process, one readlink per descriptor, and nothing else unless one leads to a listed node.
  char fd_folder[32];
  for (const std::uint32_t pid : pids) {
    std::snprintf(fd_folder, sizeof fd_folder, "%u/fd", static_cast<unsigned>(pid));
    const Descriptor fds(::openat(proc.get(), fd_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds.get() < 0) {
      continue;  // another user's process, or one that has just ended
    }
    std::size_t limit = SIZE_MAX;
    if (counted && ::fstat(fds.get(), &status) == 0) {
      limit = static_cast<std::size_t>(status.st_size);
    }
    std::fill(held.begin(), held.end(), false);
    bool any = false;
    lister.list(fds.get(), limit, [&](const char* fd) {
      const ssize_t length = ::readlinkat(fds.get(), fd, target.data(), target.size());
      if (length < 0 && errno == EACCES) {
        return false;  // the folder may be listed but not its links: none of them will read
      }
      if (length <= 0 || static_cast<std::size_t>(length) > longest) {
        return true;
      }
      const std::string_view link(target.data(), static_cast<std::size_t>(length));
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].empty() && link == nodes[i]) {
          held[i] = true;
          any = true;
        }
      }
      return true;
    });
    if (!any) {
      continue;
    }
    const std::string program = command_name(proc_root, pid);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (held[i]) {
        holders[i].push_back(Holder{pid, program});
      }
    }
  }
  for (auto& list : holders) {
    std::sort(list.begin(), list.end(),
              [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  }
  return holders;
}

Result<std::vector<DetailedPort>> enumerate_detailed_sysfs(const HostRoots& roots,
                                                           const Credentials& credentials,
                                                           bool with_holders) {
  fs::path root;
  TAVRIK_TRY(auto entries, sysfs::read_entries(roots.sysfs, root));
  std::vector<DetailedPort> ports;
  ports.reserve(entries.size());
  std::vector<std::string> held_nodes;  // empty where the node is not there to be held
  std::vector<std::string> nodes;
  for (sysfs::Entry& entry : entries) {
    const fs::path node = roots.dev / entry.devname;
    PortDetails details;
    details.source = DetailSource::Sysfs;
    read_usb_details(entry, root, details);
    details.driver = bound_driver(entry.device, root);
    details.access = node_access(node, credentials);
    nodes.push_back(resolved(node));
    held_nodes.push_back(details.access.ok() ? nodes.back() : std::string());
    ports.push_back(DetailedPort{std::move(entry.port), std::move(details)});
  }
  const auto names = stable_names(roots.dev);
  const auto holders = with_holders ? find_holders(roots.proc, held_nodes)
                                    : std::vector<std::vector<Holder>>(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (const auto found = names.find(nodes[i]); found != names.end()) {
      ports[i].details.by_id = found->second.by_id;
      ports[i].details.by_path = found->second.by_path;
    }
    ports[i].details.held_by = holders[i];
  }
  return ports;
}

Result<std::vector<DetailedPort>> enumerate_detailed_ports() {
  return enumerate_detailed_sysfs(HostRoots{}, process_credentials());
}

Result<std::vector<DetailedPort>> enumerate_port_identities() {
  return enumerate_detailed_sysfs(HostRoots{}, process_credentials(), false);
}

std::vector<std::string> stable_names_under(const fs::path& dev_root, const std::string& node) {
  const auto names = stable_names(dev_root);
  const auto found = names.find(resolved(node));
  if (found == names.end()) {
    return {};
  }
  std::vector<std::string> all = found->second.by_id;
  all.insert(all.end(), found->second.by_path.begin(), found->second.by_path.end());
  return all;
}

std::vector<std::string> stable_names_of(const std::string& node) {
  return stable_names_under("/dev", node);
}

std::vector<Holder> holders_of(const std::string& node) {
  return find_holders("/proc", {resolved(node)}).front();
}

NodeFacts node_facts(const std::string& path) {
  NodeFacts facts;
  facts.access = node_access(path, process_credentials());
  facts.held_by.emplace();
  if (facts.access) {
    facts.held_by = holders_of(path);
  }
  return facts;
}

}  // namespace tavrik::ports
