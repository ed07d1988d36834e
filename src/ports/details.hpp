#pragma once
// What `doctor --verbose` tells about each port, beyond the listing: the names that stay put when
// boards are plugged in another order, the USB identity and place, the driver, whether this
// process may open the node, and who holds it open.
//
// Collecting it reads registry attributes, directory entries, symbolic links and the node's
// status (stat); it never opens, locks or configures a device node. Every text here comes from
// outside (USB descriptors, link names, process names): callers escape it before printing.
//
//   field           Linux (sysfs, /dev, /proc)                 macOS (IOKit registry)
//   by_id, by_path  /dev/serial/by-id|by-path links to the node  not available
//   manufacturer,   the USB device's string descriptors        "USB Vendor Name", "USB Product
//   product,                                                   Name", "USB Serial Number"
//   serial_number
//   usb_location    bus-port path of the USB device: "1-1.4"   locationID as "0x14100000"
//   usb_interface   bInterfaceNumber of the USB interface      bInterfaceNumber
//   driver          the kernel driver bound to the port        the class of the port's driver
//   access          the node's mode, owner and group against the process's credentials
//   held_by         processes with the node open (/proc/*/fd)  not available

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/result.hpp"
#include "ports/enumerate.hpp"

namespace tavrik::ports {

// Where the fields came from, and so which of them the platform can tell at all.
enum class DetailSource : std::uint8_t { Sysfs, IoKit };

// The process's credentials as the kernel checks them when a node is opened.
struct Credentials {
  std::uint32_t uid = 0;              // effective
  std::uint32_t gid = 0;              // effective
  std::vector<std::uint32_t> groups;  // supplementary
  bool dac_override = false;          // may read and write any file whatever its mode (root)

  bool operator==(const Credentials&) const = default;
};

// The credentials of this process.
Credentials process_credentials();

// The verdict on a node's permission bits for read and write, which opening a port needs.
struct AccessVerdict {
  bool may_open = false;
  // Set when the node's group may read and write it and this process is not in that group: joining
  // the group is what is missing.
  bool join_group = false;

  bool operator==(const AccessVerdict&) const = default;
};

// `mode` is st_mode; `uid` and `gid` own the node.
AccessVerdict judge_access(std::uint32_t mode, std::uint32_t uid, std::uint32_t gid,
                           const Credentials& credentials);

struct NodeAccess {
  std::uint32_t mode = 0;  // st_mode: type and permission bits
  std::string owner;       // user name, or the number when it has none
  std::string group;       // group name, or the number when it has none
  AccessVerdict verdict;

  bool operator==(const NodeAccess&) const = default;
};

// The node's status (stat, which opens nothing) judged against `credentials`. Fails with the
// system's error text when the node cannot be looked at ("No such file or directory (os error 2)").
Result<NodeAccess> node_access(const std::filesystem::path& node, const Credentials& credentials);

// "crw-rw----": the file type and permission bits as ls shows them.
std::string mode_text(std::uint32_t mode);

struct Holder {
  std::uint32_t pid = 0;
  std::string program;  // the process's command name (comm)

  bool operator==(const Holder&) const = default;
};

struct PortDetails {
  DetailSource source = DetailSource::Sysfs;
  std::vector<std::string> by_id;    // "/dev/serial/by-id/..." in byte order
  std::vector<std::string> by_path;  // "/dev/serial/by-path/..." in byte order
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial_number;
  std::optional<std::string> usb_location;
  std::optional<std::uint8_t> usb_interface;
  std::optional<std::string> driver;
  Result<NodeAccess> access = Failure{"not looked at"};
  std::vector<Holder> held_by;  // by process id
};

struct DetailedPort {
  PlatformPort port;
  PortDetails details;
};

// Every serial port of this host with its details; fails as enumerate_ports() does.
Result<std::vector<DetailedPort>> enumerate_detailed_ports();
// The same without the holders (a pass over every process), for finding a port by who it is.
Result<std::vector<DetailedPort>> enumerate_port_identities();

// The stable names that lead to `node` now: its /dev/serial/by-id links, then its by-path links,
// each in byte order; none on macOS.
std::vector<std::string> stable_names_of(const std::string& node);

// The processes that hold `node` open, among those this process may inspect; none where the
// platform cannot tell (macOS).
std::vector<Holder> holders_of(const std::string& node);

// Whether `path` leads to a pseudo-terminal (Linux: a device of the UNIX 98 pty slave majors;
// macOS: /dev/ttys followed by digits). Such a node never comes back as the same board: its number
// goes to the next program that asks for a terminal.
bool is_pseudo_terminal(const std::string& path);

// What `doctor --verbose` tells of the one node at `path` (links followed), for a port that
// would not open: whether this process may open it, and who holds it open where the platform can
// tell (Linux; absent on macOS). Opens nothing.
struct NodeFacts {
  Result<NodeAccess> access = Failure{"not looked at"};
  std::optional<std::vector<Holder>> held_by;
};
NodeFacts node_facts(const std::string& path);

#if defined(__linux__)
// The trees the Linux collection reads: "/sys", "/dev" and "/proc" on the real host.
struct HostRoots {
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path dev = "/dev";
  std::filesystem::path proc = "/proc";
};

// enumerate_sysfs() over roots.sysfs, then per port: its node is roots.dev / DEVNAME; its stable
// names are the links of <dev>/serial/by-id and <dev>/serial/by-path that lead to that node, shown
// as "/dev/serial/by-id/" + the link's name; the USB strings, location and interface come from
// the usb_device and interface directories above the tty's device; the driver is the one bound
// to the nearest device above the tty that is not the serial core's own (bus serial-base); the
// holders come from one pass over <proc>/*/fd, skipping what this process may not read (none
// are looked for without `with_holders`).
Result<std::vector<DetailedPort>> enumerate_detailed_sysfs(const HostRoots& roots,
                                                           const Credentials& credentials,
                                                           bool with_holders = true);

// The stable names of <dev>/serial that lead to `node` (as stable_names_of).
std::vector<std::string> stable_names_under(const std::filesystem::path& dev_root,
                                            const std::string& node);

// For each of `nodes` (paths as a process's fd links show them: absolute, symbolic links
// resolved), the processes under `proc_root` that hold it open, by process id, this process
// excluded. One pass over every readable <proc>/<pid>/fd, whatever the number of nodes.
std::vector<std::vector<Holder>> find_holders(const std::filesystem::path& proc_root,
                                              const std::vector<std::string>& nodes);
#endif

}  // namespace tavrik::ports
