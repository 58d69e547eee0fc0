/*
 * Implements the vars subcommand, which prints every variable in the simulator catalogue and every
 * event rule of the systems model, either as an aligned text table or as indented JSON. add_vars
 * registers the subcommand and its --json flag, then returns the command with a callback that runs
 * after parsing. The flag's value lives in a shared bool, so that callback sees what the parser
 * wrote.
 */
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "host/cli/commands.h"
#include "host/sim/catalogue.h"
#include "host/sim/model.h"

namespace cli {

namespace {
// Gives the word shown for each effect in both outputs; a value outside the listed enumerators
// leaves the switch and prints as "?".
const char* effect_name(sim::Effect e) {
  switch (e) {
    case sim::Effect::Toggle:
      return "toggle";
    case sim::Effect::Set:
      return "set";
    case sim::Effect::FromValue:
      return "set from value";
    case sim::Effect::StepWrap:
      return "step, wrapping";
    case sim::Effect::StepClamp:
      return "step, within limits";
    case sim::Effect::Alternate:
      return "alternate";
  }
  return "?";
}

// Both branches walk the catalogue and then the event rules in the same order, so JSON and table
// carry the same rows. Any type other than Int32 is shown as float64. Always returns 0.
int list(bool as_json) {
  if (as_json) {
    nlohmann::ordered_json j;
    for (const auto& v : sim::catalogue())
      j["variables"].push_back({{"id", v.id},
                                {"name", v.name},
                                {"type", v.type == host::VarType::Int32 ? "int32" : "float64"},
                                {"unit", v.unit},
                                {"initial", v.initial},
                                {"role", v.role}});
    for (const auto& e : sim::event_rules())
      j["events"].push_back({{"event", e.event.id},
                             {"effect", effect_name(e.effect)},
                             {"var", e.var.id},
                             {"role", e.role()}});
    std::printf("%s\n", j.dump(2).c_str());
    return 0;
  }
  std::printf("%-7s %-26s %-7s %-24s %9s  %s\n", "number", "name", "type", "unit", "initial",
              "role");
  // Name, unit and role are printed with a precision taken from their size, so the string views
  // need no terminator. Numbers are hex, padded after the 0x prefix, and the initial value uses
  // %g.
  for (const auto& v : sim::catalogue())
    std::printf("0x%-5X %-26.*s %-7s %-24.*s %9g  %.*s\n", v.id, static_cast<int>(v.name.size()),
                v.name.data(), v.type == host::VarType::Int32 ? "int32" : "float64",
                static_cast<int>(v.unit.size()), v.unit.data(), v.initial,
                static_cast<int>(v.role.size()), v.role.data());
  std::printf("\n%-8s %-20s %-7s  %s\n", "event", "effect", "var", "role");
  for (const auto& e : sim::event_rules()) {
    const std::string_view role = e.role();
    std::printf("0x%-6X %-20s 0x%-5X  %.*s\n", e.event.id, effect_name(e.effect), e.var.id,
                static_cast<int>(role.size()), role.data());
  }
  return 0;
}
}  // namespace

Command add_vars(CLI::App& program) {
  // Shared rather than local, because the lambda returned below outlives this function and reads
  // the flag only after the parser has set it.
  auto as_json = std::make_shared<bool>(false);
  CLI::App* c = program.add_subcommand(
      "vars", "list the simulator variables and the events the model answers");
  c->footer(
      "Lists the simulator variables of the catalogue (number, name, type, unit, the value\n"
      "a fresh host starts with, role) and the key events the systems model answers.\n"
      "Scripts and --set accept a variable by its number or its name.");
  c->add_flag("--json", *as_json, "print the same as JSON");
  return {c, [as_json] { return list(*as_json); }};
}

}  // namespace cli
