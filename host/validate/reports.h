// What the parent makes of its children's reports (each a Report's JSON): the check that
// a module does the same with the sound library as without it, and the report of a child
// that gave none.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace validate {

// Adds to `report` (of the run without the sound library) the check comparing it with
// `with_sound`, the run with the library on the search path; a null `with_sound` is a run
// that failed, `how` saying how. Everything must hold with the library as well, and the
// module must do the same; failures `report` already holds are not repeated.
void add_sound_check(nlohmann::ordered_json& report, const nlohmann::ordered_json& with_sound,
                     const std::string& how);

// The report of a module whose child process ended without one: `how` it ended.
nlohmann::ordered_json failed_child_report(const std::string& module, const std::string& how);

}  // namespace validate
