// `tavrik doctor` on this host, through the built binary. The host's ports are whatever it has,
// so these check the shape of the output and that the listing touches no port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace tavrik::ports {
namespace {

using testing::run_tavrik;

constexpr const char* HEAD = "tavrik 0.1.0-alpha.1 \u00b7 serial ports (no connections opened)";
constexpr const char* FOOT =
    "With tester firmware: tavrik check --help (one board) or tavrik run --help (two boards). "
    "Offline: tavrik demo";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> json_port_names() {
  const auto run = run_tavrik({"--json", "doctor"});
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> names;
  const auto doc = nlohmann::json::parse(run.out);
  for (const auto& entry : doc.at("ports")) {
    names.push_back(entry.at("port").get<std::string>());
  }
  return names;
}

TEST(Doctor, TextListingOnThisHost) {
  const auto run = run_tavrik({"doctor"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  const auto lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.front(), HEAD);
  EXPECT_EQ(lines.back(), FOOT);

  // The middle lines name the same ports, in the same order, as the JSON listing.
  const std::vector<std::string> names = json_port_names();
  ASSERT_EQ(lines.size(), names.size() + 2);
  const std::set<std::string> labels = {"serial",          "Espressif USB",
                                        "USB serial",      "WCH USB bridge",
                                        "FTDI USB bridge", "Silicon Labs USB bridge"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& line = lines[i + 1];
    const std::string lead = "  " + names[i];
    ASSERT_EQ(line.substr(0, lead.size()), lead);
    const std::size_t label_at = std::max<std::size_t>(lead.size(), 34) + 1;
    ASSERT_GT(line.size(), label_at);
    EXPECT_EQ(line.substr(lead.size(), label_at - lead.size()),
              std::string(label_at - lead.size(), ' '));
    EXPECT_EQ(labels.count(line.substr(label_at)), 1U) << line;
  }
}

TEST(Doctor, JsonListingOnThisHost) {
  const auto run = run_tavrik({"--json", "doctor"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);  // one line
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc.at("boards"), (nlohmann::json{{"check", 1}, {"run", 2}}));
  EXPECT_EQ(doc.at("cli"), "0.1.0-alpha.1");
  EXPECT_EQ(doc.at("required"), 2);
  ASSERT_TRUE(doc.at("ports").is_array());
  for (const auto& entry : doc.at("ports")) {
    const std::string name = entry.at("port").get<std::string>();
    EXPECT_NE(name.rfind("/dev/tty.", 0), 0U) << name;
    EXPECT_EQ(entry.contains("usb"), entry.contains("interface")) << entry.dump();
  }
  // Compact, sorted keys: re-dumping the document gives the same bytes.
  EXPECT_EQ(doc.dump() + "\n", run.out);
}

// --verbose keeps every line of the plain listing and puts indented details under each port; its
// JSON is the plain document with detail members added to each port.
TEST(Doctor, VerboseOnThisHostAddsToThePlainListing) {
  const auto plain = run_tavrik({"doctor"});
  const auto verbose = run_tavrik({"doctor", "--verbose"});
  ASSERT_EQ(verbose.exit_code, 0);
  EXPECT_EQ(verbose.err, "");
  std::vector<std::string> kept;
  std::size_t details = 0;
  for (const std::string& line : lines_of(verbose.out)) {
    if (line.rfind("    ", 0) == 0) {
      ++details;
      EXPECT_FALSE(kept.empty() || kept.back() == HEAD)
          << "a detail line before any port: " << line;
      for (const char c : line) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
      }
    } else {
      kept.push_back(line);
    }
  }
  EXPECT_EQ(kept, lines_of(plain.out));
  // Every port gets at least its access line.
  EXPECT_GE(details, kept.size() - 2);

  const auto plain_json = run_tavrik({"--json", "doctor"});
  const auto verbose_json = run_tavrik({"doctor", "--json", "--verbose"});
  ASSERT_EQ(verbose_json.exit_code, 0);
  EXPECT_EQ(verbose_json.err, "");
  auto doc = nlohmann::json::parse(verbose_json.out);
  EXPECT_EQ(doc.dump() + "\n", verbose_json.out);
  const std::set<std::string> members = {
      "access",  "by_id",    "by_path",       "driver",        "held_by",     "manufacturer",
      "product", "selector", "serial_number", "usb_interface", "usb_location"};
  for (auto& entry : doc.at("ports")) {
    for (const std::string& key : members) {
      EXPECT_TRUE(entry.contains(key)) << key << " in " << entry.dump();
      entry.erase(key);
    }
  }
  EXPECT_EQ(doc.dump() + "\n", plain_json.out);
}

// inotify reports every open of a watched device node, by any process. Watching each listed
// node while doctor runs shows that none is opened (nor read, written or changed).
TEST(Doctor, OpensNoListedPort) {
  const std::vector<std::string> names = json_port_names();
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  constexpr std::uint32_t EVENTS = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB;
  std::array<char, 4096> buffer{};

  // The watch does see device nodes: an open of /dev/null by this test is reported.
  const int control = inotify_add_watch(fd, "/dev/null", EVENTS);
  ASSERT_GE(control, 0) << std::strerror(errno);
  ::close(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_GT(::read(fd, buffer.data(), buffer.size()), 0);
  inotify_rm_watch(fd, control);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }

  std::vector<std::string> watched;
  for (const std::string& name : names) {
    if (inotify_add_watch(fd, name.c_str(), EVENTS) >= 0) {
      watched.push_back(name);
    }
  }
  if (watched.empty()) {
    ::close(fd);
    GTEST_SKIP() << "no listed port that this user may watch";
  }
  const auto text = run_tavrik({"doctor"});
  const auto json = run_tavrik({"--json", "doctor"});
  const auto verbose = run_tavrik({"doctor", "--verbose"});
  const auto verbose_json = run_tavrik({"--json", "doctor", "--verbose"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(verbose.exit_code, 0);
  EXPECT_EQ(verbose_json.exit_code, 0);
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  const int read_errno = errno;
  ::close(fd);
  EXPECT_EQ(got, -1) << "a listed port was touched";
  EXPECT_EQ(read_errno, EAGAIN);
  for (const std::string& name : watched) {
    EXPECT_NE(text.out.find("  " + name + " "), std::string::npos) << name;
    EXPECT_NE(verbose.out.find("  " + name + " "), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tavrik::ports
