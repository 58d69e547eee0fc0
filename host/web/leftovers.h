// Files and folders the live panel makes for a while (a layout's new text before its
// rename, the scratch folder of module copies) are named with the process's id, so that
// the next start removes what a killed server left, and never what a running one uses.
#pragma once

#include <string>

namespace web {

// "<prefix><process id>-<random><suffix>".
std::string own_name(const std::string& prefix, const std::string& suffix);
// Removes every "<prefix><id>-...<suffix>" in `folder` whose process is no longer running
// (a file, or a folder and all in it); errors are ignored: it is tidying, not work.
void remove_leftovers(const std::string& folder, const std::string& prefix,
                      const std::string& suffix);

}  // namespace web
