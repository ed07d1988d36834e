#pragma once
// How a document tells the saved runs it holds apart: one name per report, unique in the
// document and the same wherever the run appears (a JUnit suite and its test cases' classname,
// the heading of its part of the page).
//
// A report's name is its file name: the last component of the path as given on the command
// line ("runs/stale5.json" is "stale5.json"). Where two reports' names are equal, each of them
// gets its position among the reports (from 1) added: "r.json (1)", "r.json (2)". Should that
// make a name equal to another file's, that one gets its position too, until every name is
// unique. The names are raw text from the command line: documents escape them like any other
// text from a report.

#include <string>
#include <vector>

#include "model/records.hpp"

namespace tavrik::report {

std::vector<std::string> report_names(const std::vector<std::string>& paths);

// A loaded report with the path it was read from and its name in the document.
struct NamedReport {
  std::string path;
  std::string name;
  model::Report report;
};

}  // namespace tavrik::report
