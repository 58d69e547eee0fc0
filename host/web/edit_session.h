// Editing the live panel's layout from the page: one page at a time holds the session
// (its token); gauges are moved, scaled, added and removed in the running host (a moved
// gauge keeps its state), the host warns about where they sit, and the layout is saved to
// its file changing only what was edited, or read again from it.
//
// Threads: the server's threads call every entry point; each takes the panel lock, which
// also guards the session (every edit changes the live host at once).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/web/layout_file.h"
#include "host/web/module_probes.h"
#include "host/web/panel_runner.h"
#include "host/web/requests.h"

namespace web {

class EditSession {
 public:
  // `file` is the layout the panel was built from (read_layout_file).
  EditSession(LayoutFile file, PanelRunner& panel, std::vector<std::string> module_path,
              std::string scratch);

  // Takes the session from another page if `take`; 409 if another page holds it.
  json open(bool take);
  // Every other request carries the token that open() gave (403 otherwise; 409 while a
  // scenario runs).
  // The panel as it should be now: a gauge with the id of one placed keeps its state
  // (moved, rescaled); one without an id is added from the module path; one left out is
  // removed.
  json edit(const json& request);
  // Writes the layout file; refused (409) if it changed on disk since it was loaded or last
  // saved.
  json save(const json& request);
  // The file as it is on disk now, the panel built afresh from it.
  json reload(const json& request);
  json palette();
  std::optional<std::string> palette_png(const std::string& module);

  // Lock held: the session's part of the panel's description (each gauge's id, the file,
  // the generation of ids, the warnings).
  void describe(json& panel);
  // Lock held: probes one more module that describe() or palette() will want, if one is
  // left (see ModuleProbes::probe_one). Returns whether there was one.
  bool probe_one();

 private:
  struct Placed;  // an edit request checked against the session: ids, layout, modules
  void adopt(LayoutFile file);
  void authorise(const json& request);
  Placed check(const EditRequest& r);
  std::vector<host::Instance*> apply(Placed& p);
  void rebind(const std::vector<host::Instance*>& added);
  json warnings();

  PanelRunner& panel_;
  const std::vector<std::string> module_path_;
  const std::string path_;  // the layout file
  ModuleProbes probes_;
  std::optional<std::string> text_;         // the file as last loaded or saved
  host::Layout saved_;                      // what `text_` holds
  std::vector<int> ids_;                    // per gauge of the live panel: its id for the page
  std::map<int, host::LayoutGauge> known_;  // every id given out, with its gauge
  std::map<int, int> origin_;               // id -> the gauge's index in `saved_`
  int next_id_ = 0;
  int generation_ = 0;  // a new one at each reload: ids start again
  std::string token_;
};

}  // namespace web
