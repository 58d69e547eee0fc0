/*
 * Turns the JSON reports of child processes into the parent's results. add_sound_check appends one
 * check to a report made without the sound library, and clears its "passed" when that check fails.
 * failed_child_report builds a whole failing report for a child that gave none. Both use the keys
 * that Report::json writes: "module", "passed", and "checks" of name, passed, cases and failures.
 */
#include "host/validate/reports.h"

#include <set>

namespace validate {

void add_sound_check(nlohmann::ordered_json& report, const nlohmann::ordered_json& with_sound,
                     const std::string& how) {
  nlohmann::ordered_json check = {{"name", "the same with and without the sound library"},
                                  {"cases", 1}};
  if (with_sound.is_null()) {
    check["passed"] = false;
    check["failures"] = {"with the sound library the child " + how};
  } else {
    // Keys are "check name: failure", so the same words under another check still count as new.
    std::set<std::string> known;
    for (const auto& pc : report["checks"])
      for (const auto& f : pc["failures"])
        known.insert(pc["name"].get<std::string>() + ": " + f.get<std::string>());
    auto failures = nlohmann::ordered_json::array();
    for (const auto& wc : with_sound["checks"])
      for (const auto& f : wc["failures"]) {
        const std::string what = wc["name"].get<std::string>() + ": " + f.get<std::string>();
        if (!known.count(what)) failures.push_back("with the sound library: " + what);
      }
    // Equal digests mean the same recorded calls, since both runs use one seed and one set of
    // options.
    if (with_sound["trace_digest"] != report["trace_digest"])
      failures.push_back("the lifecycle trace differs when the sound library is there");
    check["passed"] = failures.empty();
    check["failures"] = failures;
  }
  report["checks"].push_back(check);
  // This only ever clears "passed", and never sets it back to true.
  if (!check["passed"].get<bool>()) report["passed"] = false;
}

nlohmann::ordered_json failed_child_report(const std::string& module, const std::string& how) {
  return {{"module", module},
          {"passed", false},
          {"checks",
           {{{"name", "the child process"},
             {"passed", false},
             {"cases", 1},
             {"failures", {"the module " + how}}}}}};
}

}  // namespace validate
