#include "desk/config.h"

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

}  // namespace

std::vector<ConfigDefault> configDefaults(Session& s) {
  runtime::Files& fs = s.files();
  auto str = [](std::string t) { return Value::str(t); };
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
  for (const char* name : kPerRun) {
    const Value* v = m.find(name);
    fallback.emplace_back(name, v && v->isStr() ? *v : Value::str(""));
  }
  // Every variable holds a value of its type before the load, so a mismatch after it
  // can only come from the file.
  for (auto& [name, good] : fallback) {
    m.declarePublic(name);
    m.assign(name, good);
  }
  auto r = runtime::loadVariables(s, file);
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

bool saveConfig(Session& s, const std::string& file, std::string* problem) {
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

  // 3. Load and save back: a file from an older release gains what it lacks.
  if (fs.isFile(cfg)) {
    for (std::string& p : loadConfig(s, cfg)) problems.push_back(p);
    if (!saveConfig(s, cfg, &problem)) problems.push_back(problem);
  }

  // 4. The start directory's LOG directory is the drop directory whenever it exists.
  std::string log = logDirectory(s);
  if (fs.isDirectory(log.substr(0, log.size() - 1))) {
    m.assign("D_LOGLOC", Value::str(log));
    if (!saveConfig(s, cfg, &problem)) problems.push_back(problem);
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
