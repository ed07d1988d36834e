#include "main/dispatch.hpp"

#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "commands/check.hpp"
#include "commands/compare.hpp"
#include "commands/demo.hpp"
#include "commands/doctor.hpp"
#include "commands/junit.hpp"
#include "commands/plan.hpp"
#include "commands/replay.hpp"
#include "commands/run.hpp"
#include "commands/soak.hpp"
#include "commands/stats.hpp"
#include "commands/view.hpp"

namespace tavrik::app {

namespace {

template <class Options>
struct Subcommand {
  std::string_view name;
  std::string_view about;
  commands::CommandResult (*handler)(const Options&, const commands::Context&);
};

// The subcommands, in help order. A row per alternative of cli::CliCommand, in its order: the
// checks below refuse to compile otherwise, and a command reaches the row of its own record.
constexpr std::tuple SUBCOMMANDS{
    Subcommand<cli::Doctor>{"doctor", "List local serial ports without opening them",
                            commands::doctor},
    Subcommand<cli::Check>{
        "check", "Cycle one tester's Wi-Fi AP and verify its broker using on-board MQTT loopback",
        commands::check},
    Subcommand<cli::Demo>{"demo", "Simulate a recovery trace. No ports are opened", commands::demo},
    Subcommand<cli::Plan>{"plan", "Print the example case, or validate a provided case offline",
                          commands::plan},
    Subcommand<cli::Run>{"run", "Run a YAML case on your explicitly paired boards", commands::run},
    Subcommand<cli::Replay>{"replay", "Repeat a saved report's experiment on the attached boards",
                            commands::replay},
    Subcommand<cli::Soak>{"soak",
                          "Run a case again and again on the same boards, judged over all trials",
                          commands::soak},
    Subcommand<cli::Compare>{
        "compare", "Compare two saved runs of the same case offline. Exit with the new verdict",
        commands::compare},
    Subcommand<cli::Junit>{"junit", "Write saved runs as JUnit XML for CI test pages",
                           commands::junit},
    Subcommand<cli::View>{"view", "Draw saved runs as one HTML page", commands::view},
    Subcommand<cli::Stats>{"stats", "Figures of saved runs offline: pass rate, recovery, change",
                           commands::stats},
};

template <class Rows, class Variant>
struct RowsMatch : std::false_type {};
template <class... Options>
struct RowsMatch<std::tuple<Subcommand<Options>...>, std::variant<Options...>> : std::true_type {};
static_assert(RowsMatch<std::remove_cv_t<decltype(SUBCOMMANDS)>, cli::CliCommand>::value,
              "one row per cli::CliCommand alternative, in its order");

constexpr auto SUBCOMMAND_INFOS = std::apply(
    [](const auto&... row) {
      return std::array{cli::SubcommandInfo{row.name, row.about}...};
    },
    SUBCOMMANDS);

}  // namespace

std::span<const cli::SubcommandInfo> subcommands() { return SUBCOMMAND_INFOS; }

commands::CommandResult dispatch(const cli::CliCommand& command, const commands::Context& context) {
  return std::visit(
      [&context](const auto& options) {
        using Options = std::decay_t<decltype(options)>;
        return std::get<Subcommand<Options>>(SUBCOMMANDS).handler(options, context);
      },
      command);
}

}  // namespace tavrik::app
