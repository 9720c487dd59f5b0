/*
 * Keeps at most one error log open per session, with its file and write position in the session's
 * state. Opening and closing both go through setHandleVar(), which keeps NLOGFILE in step with
 * that state. ERLOGWR passes its text through whether or not it could be logged.
 */
#include "shell/error_log.h"

#include <optional>

#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/value/format.h"

namespace virivu::shell {

using namespace runtime;

namespace {

// size is the offset of the next write, and starts at 0 with each new log.
struct LogState {
  std::optional<File> file;
  std::uint64_t size = 0;
};

LogState& logState(Session& s) { return appStateOf<LogState>(s, "shell.errorlog"); }

void setHandleVar(Session& s, double h) {
  Memvars& m = s.memvars();
  if (!m.exists("NLOGFILE")) m.declarePublic("NLOGFILE");
  m.assign("NLOGFILE", Value::num(h));
}

}  // namespace

std::string errorLogName(int n) { return "ERR_" + std::to_string(n) + ".ERR"; }

int nextErrorLogNumber(Session& s) {
  int n = 0;
  while (n < kMaxErrorLogs && s.files().exists(errorLogName(n))) ++n;
  return n;
}

bool openErrorLog(Session& s, int n) {
  // Closing first means that a failed create leaves no log open and NLOGFILE at -1.
  closeErrorLog(s);
  auto f = s.files().create(errorLogName(n), Share::None);
  if (!f) return false;
  LogState& st = logState(s);
  st.file.emplace(std::move(f.value()));
  st.size = 0;
  setHandleVar(s, st.file->fd());
  return true;
}

void closeErrorLog(Session& s) {
  LogState& st = logState(s);
  if (st.file) {
    st.file->close();
    st.file.reset();
  }
  // Set even when nothing was open, so the variable exists after the first call.
  setHandleVar(s, -1);
}

void eraseErrorLogs(Session& s) {
  auto found = s.files().list("*.ERR");
  if (!found) return;
  for (const FileInfo& fi : found.value()) (void)s.files().remove(fi.name);
}

std::string ERLOGWR(Session& s, std::string_view text) {
  LogState& st = logState(s);
  if (st.file) {
    // A write that fails (disk full) drops the log, the box goes on regardless.
    if (st.file->writeAt(st.size, text)) {
      // The position moves only after a successful write, so the next text follows directly.
      st.size += text.size();
    } else {
      closeErrorLog(s);
    }
  }
  return std::string(text);
}

std::string ERRDISPARG(Session& s, const Value& v) { return errorArgText(v, s.set()); }

}  // namespace virivu::shell
