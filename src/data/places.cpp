/*
 * Finds the directories of the tables and decides whether the run may write.
 * checkInstallationWritable probes the table directory and leaves the outcome in the public
 * variable D_NOWRITE; mayWrite only reads that variable, so the disk is not probed again for each
 * choice.
 */
#include "data/places.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "desk/line24.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::data {
using namespace desk;

std::string prefixOf(runtime::Session& s, Place p) {
  switch (p) {
    case Place::DbLoc: return desk::strVar(s, "D_DBLOC");
    case Place::CusLoc: return desk::strVar(s, "D_CUSLOC");
    case Place::StartDir: return "";
    case Place::Help: {
      runtime::Files& fs = s.files();
      if (fs.isFile("\\mora\\moramenu.exe") || fs.isFile("\\mora\\menu.bat")) return "\\mora\\";
      return "";
    }
  }
  return "";
}

namespace {

constexpr const char* kNoWrite = "D_NOWRITE";  // the directory found read-only at start-up

constexpr const char* kNoWriteLine =
    " The installation directory cannot be written: calls cannot be taken";

}  // namespace

bool directoryWritable(runtime::Session& s, const std::string& dosDir, std::string* host) {
  // The "X" only gives resolve a file name to work on; no such file is made. What precedes the
  // last slash is the host directory.
  auto hp = s.files().resolve(dosDir + "X");
  if (!hp || !hp->parentExists) return true;  // not there: the open that needs it says so
  std::size_t slash = hp->host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : hp->host.substr(0, slash + 1);
  if (host) *host = dir;
  // The process number keeps two programs probing the same directory apart.
  std::string probe = dir + ".virivu-probe-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  // An existing probe file, left by an earlier process of the same number, counts as writable;
  // other failures do not.
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

void checkInstallationWritable(runtime::Session& s) {
  std::string dir;
  bool writable = directoryWritable(s, prefixOf(s, Place::DbLoc), &dir);
  if (!s.memvars().exists(kNoWrite)) s.memvars().declarePublic(kNoWrite);
  s.memvars().assign(kNoWrite, runtime::Value::str(writable ? "" : dir));
  if (writable) return;
  // Once, in a box wide enough for the directory's name.
  runtime::Screen& sc = s.screen();
  // The end of a long path is kept: of 80 characters the last 67 follow "...", 70 in all, which
  // from column 4 end at column 73, inside the frame.
  std::string shown = dir.size() > 70 ? "..." + dir.substr(dir.size() - 67) : dir;
  desk::Window w(s, 9, 2, 13, 77);
  w.color("RBLINK");
  sc.clear(9, 2, 13, 77);
  sc.box(9, 2, 13, 77, runtime::kFrameDouble, sc.attr());
  sc.say(10, 4, "The installation directory");
  sc.say(11, 4, shown);
  sc.say(12, 4, "cannot be written: calls cannot be taken");
  desk::TTONE(s, 2323, 2);
  desk::inkey(s, 5);
}

bool mayWrite(runtime::Session& s) {
  const runtime::Value* v = s.memvars().find(kNoWrite);
  // Until the start-up check has run the variable is missing, and writing is allowed.
  if (!v || !v->isStr() || v->asStr().empty()) return true;
  desk::LINE24(s, kNoWriteLine, "RBLINK", 3);
  return false;
}

}  // namespace virivu::data
