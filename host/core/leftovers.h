// Files and folders made for a while (a layout's new text before its rename, the live
// panel's scratch folder, the copies of modules that label mouse areas) are named with
// the process's id, so that the next start removes what a killed process left, and never
// what a running one uses.
#pragma once

#include <string>

namespace host {

// "<prefix><process id>-<random><suffix>".
std::string own_name(const std::string& prefix, const std::string& suffix);
// Removes every "<prefix><id>-...<suffix>" in `folder` whose process is no longer running
// (a file, or a folder and all in it); errors are ignored: it is tidying, not work.
void remove_leftovers(const std::string& folder, const std::string& prefix,
                      const std::string& suffix);

}  // namespace host
