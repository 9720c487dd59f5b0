/*
 * Builds a fresh installation in a fixed order: check the password, make and map the directory,
 * check that the target names are free, and only then write. The checks come first because nothing
 * here undoes a write. The records from makeDemoData and the user, reference and code records
 * share one map keyed by table name, and the loop over kitTables writes from it. The LOG
 * directory, its call files, the manual and the report forms follow, and each name written goes
 * into the SetupReport.
 */
#include "setup/installation.h"

#include <filesystem>
#include <set>

#include "data/catalogue.h"
#include "data/password_hash.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "setup/demo_data.h"
#include "setup/manual.h"
#include "setup/report_forms.h"
#include "setup/table_writer.h"

namespace virivu::setup {

using runtime::FailKind;
using runtime::Failure;
using runtime::Value;

namespace {

// The tables the kit writes: every supplied table, and with the demo the customer
// tables too (the desk creates them empty otherwise).
std::vector<const data::TableSpec*> kitTables(bool demo) {
  std::vector<const data::TableSpec*> out;
  for (const data::TableSpec& t : data::catalogue()) {
    std::string_view n = t.name;
    if (n == "colorset") continue;
    // Tables the desk creates itself are left out, except CUSTOMER and CUSTMEMO with the demo. The
    // pointers refer into the catalogue, so they hold only as long as it does.
    if (!t.createdByDesk || (demo && (n == "CUSTOMER" || n == "CUSTMEMO"))) out.push_back(&t);
  }
  return out;
}

// Creates `name` through the session and writes all the bytes from offset 0; a failure of either
// step is handed to the caller.
runtime::Status writeFile(runtime::Session& s, const std::string& name, const std::string& bytes) {
  auto f = s.files().createNew(name, runtime::Share::Exclusive);
  if (!f) return f.takeFailure();
  return f->writeAt(0, bytes);
}

}  // namespace

runtime::Result<SetupReport> makeInstallation(const std::string& hostDir, const SetupOptions& opt) {
  // A password the log-in box cannot take would lock the supervisor out for good.
  if (!data::passwordFits(opt.supervisorPassword))
    return Failure::make(FailKind::BadArg,
                         "the supervisor's password is longer than the log-in box takes (at most " +
                             std::to_string(data::kPasswordMax) + " characters); nothing was written",
                         hostDir);
  std::error_code ec;
  std::filesystem::create_directories(hostDir, ec);
  if (ec || !std::filesystem::is_directory(hostDir))
    return Failure::make(FailKind::Io, "cannot make the directory: " + ec.message(), hostDir);

  // The installation is the root of drive C for this session.
  runtime::Session s;
  runtime::Files& fs = s.files();
  if (auto st = fs.mapDrive('C', std::filesystem::absolute(hostDir).string()); !st)
    return st.takeFailure();
  // From here on plain file names resolve inside the installation, which is why writeTable and
  // writeFile are given no host path.
  if (auto st = fs.chdir("C:\\"); !st) return st.takeFailure();
  std::int32_t today = opt.today ? opt.today : s.clock().today();

  std::vector<const data::TableSpec*> tables = kitTables(opt.demo);
  std::vector<std::string> names;
  for (const data::TableSpec* t : tables) {
    names.push_back(t->fileName());
    bool memo = false;
    // A table with a memo field (type M) also has a .DBT file beside it, so that name has to be
    // free too.
    for (const data::FieldSpec& f : t->fields) memo = memo || f.type == 'M';
    if (memo) names.push_back(std::string(t->name) + ".DBT");
  }
  names.push_back("VIRIVU.DOC");
  // Checking the directory LOG covers the call files as well: they are written only inside it, so
  // they need no entries here.
  names.push_back("LOG");
  for (const KitForm& f : kitReportForms()) names.push_back(f.file);
  for (const std::string& n : names)
    if (fs.exists(n))
      return Failure::make(FailKind::Exists,
                           "an installation is already there (" + n + " exists); nothing was written",
                           hostDir, 80);

  DemoData demo = makeDemoData(opt.demo, opt.pins, today, opt.seed);
  SetupReport rep;

  // The supervisor, and with the demo the technicians (who get their passwords from
  // the supervisor's password list).
  std::string hash = data::hashPassword(opt.supervisorPassword);
  std::vector<Record> users = {{{"NAME", Value::str("SUPERVISOR")},
                                {"PASSWORD", Value::str(hash)},
                                {"EXCLUDE", Value::str("")},
                                {"ACTIVE", Value::logical(true)},
                                {"STATUS", Value::logical(false)},
                                {"DATE", Value::date(today)}}};
  if (opt.demo)
    for (const char* tech : {"ALICE MORENO", "BEN OKAFOR", "CARLA JENSEN"})
      users.push_back({{"NAME", Value::str(tech)},
                       {"PASSWORD", Value::str(data::kNoPassword)},
                       {"EXCLUDE", Value::str("Z")},
                       {"ACTIVE", Value::logical(true)},
                       {"STATUS", Value::logical(false)},
                       {"DATE", Value::date(today)}});
  // Set after makeDemoData because each assignment replaces whatever the sample holds under that
  // name. The keys must match the catalogue names, as the loop below looks records up by t->name.
  demo.tables["CALLOG"] = users;
  demo.tables["REFER"] = {{{"REFERENCE", Value::num(demo.lastReference)}}};
  demo.tables["CODES"] = {{}};

  for (const data::TableSpec* t : tables) {
    // A table without records gets an empty list from operator[], so it is still passed to
    // writeTable.
    const std::vector<Record>& recs = demo.tables[t->name];
    if (auto st = writeTable(s, *t, recs); !st) return st.takeFailure();
    rep.written.push_back(t->fileName());
    if (std::string_view(t->name) == "PIN") rep.pins = static_cast<int>(recs.size());
    // One CUSTOMER record is not counted: 41 records give 40 customers. Without the demo this
    // table is not in the list and the count stays 0.
    if (std::string_view(t->name) == "CUSTOMER") rep.customers = static_cast<int>(recs.size()) - 1;
  }
  // Must come before the call files, whose paths run through it.
  if (auto st = fs.makeDir("LOG"); !st) return st.takeFailure();
  rep.written.push_back("LOG");
  for (const auto& [name, body] : demo.callFiles) {
    if (auto st = writeFile(s, "LOG\\" + name, body); !st) return st.takeFailure();
    rep.written.push_back("LOG/" + name);
    ++rep.callFiles;
  }
  if (auto st = writeFile(s, "VIRIVU.DOC", manualText()); !st) return st.takeFailure();
  rep.written.push_back("VIRIVU.DOC");
  for (const KitForm& f : kitReportForms()) {
    auto bytes = runtime::encodeFrm(f.form);
    if (!bytes) return bytes.takeFailure();
    if (auto st = writeFile(s, f.file, *bytes); !st) return st.takeFailure();
    rep.written.push_back(f.file);
  }
  return rep;
}

}  // namespace virivu::setup
