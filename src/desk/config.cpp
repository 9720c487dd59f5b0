#include "desk/config.h"

#include <set>

#include "desk/line24.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"
#include "runtime/session/session.h"

namespace virivu::desk {

using runtime::Value;

namespace {

std::string padded(std::string t, std::size_t n) {
  t.resize(n, ' ');
  return t;
}

std::string failureText(const runtime::Failure& f) {
  std::string t = f.message;
  if (f.dosError) t += " (DOS error " + std::to_string(f.dosError) + ")";
  return t;
}

// The per-run variables saved with the configuration; PUBLIC gives their values.
constexpr const char* kPerRun[] = {"D_PIN", "D_START"};

// The variables that name where tables live.
constexpr const char* kLocations[] = {"D_DBLOC", "D_CUSLOC"};
// Stands in a location variable during a load, to tell whether the file gave it.
constexpr const char* kUnread = "\x01unread\x01";

struct ConfigState {
  std::set<std::string> unreadLocations;
  // The per-run variables were taken from a file in this pass of the start-up: a
  // later load keeps the station's own (its current call).
  bool perRunTaken = false;
};

ConfigState& configState(Session& s) { return runtime::appStateOf<ConfigState>(s, "desk.config"); }

// The damaged file's name beside it: VIRIVU.cfg -> VIRIVU.BAD.
std::string badName(const std::string& file) {
  std::size_t dot = file.find_last_of('.');
  std::size_t sep = file.find_last_of("\\/:");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return file + ".BAD";
  return file.substr(0, dot) + ".BAD";
}

// Copies the damaged file byte for byte to its .BAD name (replacing an older one).
runtime::Status keepDamaged(Session& s, const std::string& file, const std::string& bad) {
  runtime::Files& fs = s.files();
  auto in = fs.open(file, runtime::Access::Read, runtime::Share::None);
  if (!in) return in.takeFailure();
  auto size = in->size();
  if (!size) return size.takeFailure();
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto got = in->readAt(0, bytes.data(), bytes.size());
  if (!got) return got.takeFailure();
  bytes.resize(*got);
  auto out = fs.create(bad, runtime::Share::None);
  if (!out) return out.takeFailure();
  if (runtime::Status st = out->writeAt(0, bytes); !st) return st;
  return out->sync();
}

}  // namespace

const std::set<std::string>& unreadLocations(Session& s) { return configState(s).unreadLocations; }

std::vector<ConfigDefault> configDefaults(Session& s) {
  runtime::Files& fs = s.files();
  auto str = [](const std::string& t) { return Value::str(t); };
  return {
      {"D_NAME", str(padded("YOUR COMPANY, INC", 30))},
      {"D_ADDR1", str(padded("Attn: Accounts Receivable", 30))},
      {"D_ADDR2", str(padded("P.O. BOX 5555", 30))},
      {"D_CITY", str(padded("Anycity, ST 555555-5555", 30))},
      {"D_TELE", str("800-555-5555  ")},
      {"D_CUSNUM", Value::num(0)},
      {"D_PORT", str("1")},
      {"D_INVLOC", str(fs.isFile("\\morainv\\inv.dbf") ? "\\MORAINV\\" : "")},
      {"D_CUSLOC", str(fs.isFile("\\moraAR\\CUSTOMER.DBF") ? "\\MORAAR\\" : "")},
      {"D_LOGLOC", str("")},
      {"D_COLOR", Value::logical(true)},
      {"D_INTEN", Value::logical(true)},
      {"D_VISUAL", Value::logical(true)},
      {"D_AINDEX", Value::logical(true)},
      {"D_ACUST", Value::logical(true)},
      {"D_MODULE", str("VIRIVU")},
      {"D_PASSWORD", Value::logical(false)},
      {"D_DBLOC", str("")},
      {"D_SMODE", Value::num(50)},
      {"D_FONT", Value::num(1)},
      {"D_MENU", str("")},
      {"D_ADDCUST", Value::logical(true)},
      {"D_EXCLUDE", str("")},
      // The password new users get, as its stored hash ("": none, the supervisor
      // gives each new user one in the password list).
      {"D_NEWPASS", str("")},
      {"D_SHOAPPS", Value::logical(true)},
  };
}

void assignConfigDefaults(Session& s) {
  runtime::Memvars& m = s.memvars();
  for (ConfigDefault& d : configDefaults(s)) {
    m.declarePublic(d.name);
    m.assign(d.name, d.value);
  }
}

std::vector<std::string> loadConfig(Session& s, const std::string& file) {
  std::vector<std::string> problems;
  runtime::Memvars& m = s.memvars();
  // Each variable's fallback is its default: a variable the file lacks, or holds with
  // a value of the wrong type, gets it (not the placeholder PUBLIC declared, which
  // would turn the colours off for a file that simply predates D_COLOR).
  std::vector<std::pair<std::string, Value>> fallback;
  for (ConfigDefault& d : configDefaults(s)) fallback.emplace_back(d.name, d.value);
  std::vector<std::pair<std::string, Value>> perRun;
  for (const char* name : kPerRun) {
    const Value* v = m.find(name);
    fallback.emplace_back(name, v && v->isStr() ? *v : Value::str(""));
    perRun.emplace_back(name, fallback.back().second);
  }
  // The current call is the station's own: only the first load of a start takes it
  // from the file (the call the station had when it last ended).
  struct KeepPerRun {
    Session& s;
    std::vector<std::pair<std::string, Value>>& values;
    bool keep;
    ~KeepPerRun() {
      if (keep)
        for (auto& [name, v] : values) s.memvars().assign(name, v);
      configState(s).perRunTaken = true;
    }
  } keepPerRun{s, perRun, configState(s).perRunTaken};
  // Every variable holds a value of its type before the load, so a mismatch after it
  // can only come from the file.
  for (auto& [name, good] : fallback) {
    m.declarePublic(name);
    m.assign(name, good);
  }
  for (const char* name : kLocations) m.assign(name, Value::str(kUnread));
  auto r = runtime::loadVariables(s, file);
  // A location the file did not give takes its default; while the file is damaged,
  // that default may not be where the tables are (see unreadLocations()).
  std::set<std::string> unread;
  for (const char* name : kLocations) {
    const Value* v = m.find(name);
    if (v && v->isStr() && v->asStr() != kUnread) continue;
    unread.insert(name);
    for (auto& [fname, good] : fallback)
      if (fname == name) m.assign(name, good);
  }
  const bool damaged = !r || !r->problems.empty();
  configState(s).unreadLocations = damaged ? unread : std::set<std::string>{};
  if (damaged) {
    // The damaged file is kept as it is before anything writes the file again.
    const std::string bad = badName(file);
    runtime::Status kept = keepDamaged(s, file, bad);
    problems.push_back(
        kept
            ? file + " is damaged: kept as " + bad + ", the values that could be read are used"
            : file + " is damaged and could not be kept as " + bad + ": " + failureText(kept.failure()));
  }
  if (!r) {
    problems.push_back(file + ": " + failureText(r.failure()));
    return problems;
  }
  for (std::string& p : r->problems) problems.push_back(file + ": " + p);
  for (auto& [name, good] : fallback) {
    const Value* v = m.find(name);
    if (v && v->type() == good.type()) continue;
    problems.push_back(file + ": " + name + " has a value of the wrong type");
    m.declarePublic(name);
    m.assign(name, good);
  }
  return problems;
}

void locationsSet(Session& s) { configState(s).unreadLocations.clear(); }

void perRunFromFile(Session& s) { configState(s).perRunTaken = false; }

bool reportProblems(Session& s, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) LINE24(s, p, "RBLINK", 4);
  return problems.empty();
}

bool saveConfig(Session& s, const std::string& file, std::string* problem) {
  if (!unreadLocations(s).empty()) {
    if (problem)
      *problem =
          "Not writing " + file + ": it is damaged and the table locations in it could not be read";
    return false;
  }
  runtime::Status st = runtime::saveVariables(s, file, "d_*");
  if (st) return true;
  if (problem) *problem = "Cannot write " + file + ": " + failureText(st.failure());
  return false;
}

std::string logDirectory(Session& s) {
  auto cur = s.files().curdirWithDrive();
  std::string dir = cur ? *cur : std::string("C:\\");
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + "LOG\\";
}

std::vector<std::string> configWork(Session& s) {
  std::vector<std::string> problems;
  std::string problem;
  runtime::Files& fs = s.files();
  runtime::Memvars& m = s.memvars();

  // 1. Defaults (they overwrite what start-up loaded; step 3 loads it again).
  assignConfigDefaults(s);

  // 2. A first start: the file with the defaults, and "4" waiting in the keyboard.
  std::string dbloc;
  if (const Value* v = m.find("D_DBLOC"); v && v->isStr()) dbloc = v->asStr();
  std::string cfg = dbloc + kConfigFile;
  if (!fs.isFile(dbloc + "VIRIVU.CFG")) {
    s.keyboard().push("4");
    if (!saveConfig(s, cfg, &problem)) problems.push_back(problem);
  }

  // 3. Load and save back: a file from an older release gains what it lacks. A
  // damaged file that lost where the tables are is not written over: it stays for the
  // supervisor to mend (its copy is the .BAD file), and is reported at every start.
  if (fs.isFile(cfg)) {
    for (std::string& p : loadConfig(s, cfg)) problems.push_back(p);
    if (unreadLocations(s).empty() && !saveConfig(s, cfg, &problem)) problems.push_back(problem);
  }

  // 4. The start directory's LOG directory is the drop directory whenever it exists.
  std::string log = logDirectory(s);
  if (fs.isDirectory(log.substr(0, log.size() - 1))) {
    m.assign("D_LOGLOC", Value::str(log));
    if (unreadLocations(s).empty() && !saveConfig(s, cfg, &problem)) problems.push_back(problem);
  }

  // 5. The printer-driver settings.
  if (!fs.isFile("PDRIVER.CFG")) {
    m.declarePublic("PD_NAME");
    m.assign("PD_NAME", Value::str("NO Printer Selected"));
    for (int i = 1; i <= 16; ++i) {
      std::string n = "PD_" + std::to_string(i);
      m.declarePublic(n);
      m.assign(n, Value::str(""));
    }
    runtime::Status st = runtime::saveVariables(s, kPrinterConfigFile, "pd_*");
    if (!st) problems.push_back("Cannot write pdriver.cfg: " + failureText(st.failure()));
  }
  return problems;
}

}  // namespace virivu::desk
