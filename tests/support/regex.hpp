#pragma once
// <regex> for the tests. Under the sanitizers GCC 12 inlines the std::function members of
// std::regex's automaton and warns falsely that they "may be used uninitialized"; the warning is
// turned off for the library's regex code only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
