#pragma once
// Saved runs as JUnit XML, the form CI systems turn into a table of passed and failed cases.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <testsuites tests="{}" failures="{}" errors="{}" time="{}">           sums of the suites
//     <testsuite name="&quot;{target}&quot; · {experiment} · {name}" tests="{case trials}"
//                failures="{failed}" errors="{invalid}" skipped="{unrun}" time="{}">
//       <properties>                                                   one suite per report
//         <property name="report" value="{path as given}"/>
//         <property name="target" value="{}"/>
//         <property name="origin" value="{}"/>
//         <property name="cli" value="{}"/>
//         <property name="outage_ms" value="{}"/>
//         <property name="deadline_ms" value="{}"/>
//         <property name="trials" value="{}"/>
//         <property name="previous_target" value="{}"/>                only when present
//         <property name="recorded_trials" value="{}"/>                the run's figures
//         <property name="passed" value="{}"/>                         (report/figures.hpp):
//         <property name="failed" value="{}"/>                         ratios to six decimals,
//         <property name="inconclusive" value="{}"/>                   readings in ms
//         <property name="pass_rate" value="0.99"/>                    the three rates only
//         <property name="pass_rate_low" value="0.945543"/>            when a trial was judged,
//         <property name="pass_rate_high" value="0.998233"/>           the three readings only
//         <property name="recovery_median_ms" value="{}"/>             when one passed
//         <property name="recovery_p95_ms" value="{}"/>
//         <property name="recovery_max_ms" value="{}"/>
//       </properties>
//       <testcase name="Trial 01" classname="{name}" time="3.200"/>     a pass
//       <testcase name="Trial 02" classname="{name}" time="10.000">     a fail
//         <failure message="{reason}">{events}</failure>
//       </testcase>
//       <testcase name="Trial 03" classname="{name}" time="0.000">      an inconclusive trial
//         <error message="{reason}">{events}</error>
//       </testcase>
//       <testcase name="Trial 04" classname="{name}" time="0.000">      a trial never run
//         <skipped message="The run stopped at Trial 03: {its reason}"/>
//       </testcase>
//     </testsuite>
//   </testsuites>
//
// One identity per run: {name} is the report's name in the document (report/run_names.hpp: its
// file name, with its position where two are equal), so the suite name, unique in the document,
// and the classname tell two runs of one board apart in every viewer, and a test case is known
// by its classname and name. The target is quoted as the summary quotes it, so no target can
// make one suite's name read as another's. The attribute values are one line each (the suite's
// is wrapped here only). Trials are named as the summary numbers them ("Trial 01" ...
// "Trial 100"), in trial order, the unrun ones after the recorded ones. {events} is the trial's
// events as the summary lists them without its indent, one "+{at_ms:>6} ms  {label}" line
// each, every line ended by LF; a failure or error without events is an empty element
// (<failure message="..."/>). A run that recorded no trial gives its unrun ones
// "The run stopped before its first trial".
//
// Times are seconds with three decimals, as JUnit counts them:
// - a trial with a first fresh reading: that reading (for a pass, its recovery time);
// - a trial failed with "fresh_sample_timeout": the case's deadline, the whole window it watched;
// - any other trial (cut short by the bench, restarted, unrun): 0.000, no recovery time to show;
// - a suite: the sum of its trials' times; <testsuites>: the sum of the suites'.
//
// Every text from a report or the command line is escaped (report/markup.hpp). Same reports,
// same bytes; the document ends with one LF.

#include <string>
#include <vector>

#include "report/run_names.hpp"

namespace tavrik::report {

// The reports are rendered as given; load them with load_recorded_report first.
std::string render_junit(const std::vector<NamedReport>& runs);

}  // namespace tavrik::report
