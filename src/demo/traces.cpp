#include "demo/traces.hpp"

namespace tavrik::demo {

const std::string_view DEMO_TRACES =
    "{\n"
    "  \"stale\": [\n"
    "    {\"at_ms\": 1420, \"kind\": \"associated\"},\n"
    "    {\"at_ms\": 1910, \"kind\": \"stale\"}\n"
    "  ],\n"
    "  \"fixed\": [\n"
    "    {\"at_ms\": 1420, \"kind\": \"associated\"},\n"
    "    {\"at_ms\": 1910, \"kind\": \"stale\"},\n"
    "    {\"at_ms\": 3200, \"kind\": \"fresh\"},\n"
    "    {\"at_ms\": 5200, \"kind\": \"fresh\"},\n"
    "    {\"at_ms\": 7200, \"kind\": \"fresh\"},\n"
    "    {\"at_ms\": 9200, \"kind\": \"fresh\"}\n"
    "  ],\n"
    "  \"reboot\": [\n"
    "    {\"at_ms\": 780, \"kind\": \"reboot\"},\n"
    "    {\"at_ms\": 2410, \"kind\": \"associated\"}\n"
    "  ]\n"
    "}\n";

}  // namespace tavrik::demo
