/*
 * Turns a table's place into the prefix that callers put directly before a file name.
 */
#include "data/places.h"

#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "desk/vars.h"

namespace virivu::data {
using namespace desk;

std::string prefixOf(runtime::Session& s, Place p) {
  switch (p) {
    case Place::DbLoc: return desk::strVar(s, "D_DBLOC");
    case Place::CusLoc: return desk::strVar(s, "D_CUSLOC");
    case Place::StartDir: return "";
    case Place::Help: {
      runtime::Files& fs = s.files();
      // Either file marks the shared installation; without both, help stays in the start
      // directory.
      if (fs.isFile("\\mora\\moramenu.exe") || fs.isFile("\\mora\\menu.bat")) return "\\mora\\";
      return "";
    }
  }
  return "";
}

}  // namespace virivu::data
