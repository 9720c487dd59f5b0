// virivu-db: the supervisor's command-line tool for the desk's tables.
//
// Works on .DBF tables with their .DBT memo files and .NTX indexes, in the formats
// the desk uses, and takes the same locks as the desk's stations: reading tools open
// shared, pack and zap exclusively (refused while a station has the table open).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "api/token_store.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "desk/config.h"
#include "runtime/error/error.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"

using namespace virivu::runtime;

namespace {

// Goes to stdout for --help, and to stderr when the command is absent, unknown or short of
// arguments.
const char* kUsage =
    "usage: virivu-db COMMAND ARGS...\n"
    "\n"
    "  info TABLE [NTX...]            structure, record count and indexes\n"
    "  dump TABLE [--csv] [--index NTX]\n"
    "                                 every record as text (or CSV), in index order\n"
    "  eval TABLE EXPR [--for COND]   the value of EXPR for each record\n"
    "  index TABLE NTX KEY [--unique] build an index on the key expression KEY\n"
    "  seek NTX KEY [--table TABLE]   the entries whose key starts with KEY\n"
    "  check TABLE [NTX...]           table and indexes agree (exit 1 when not)\n"
    "  check                          the installation in the current directory: every\n"
    "                                 table and index it should have, each checked\n"
    "  copy SRC DEST [--for COND] [--sdf|--delimited|--structure]\n"
    "                                 copy records out to a new table or text file\n"
    "  append DEST SRC [--sdf|--delimited]\n"
    "                                 append records from a table or text file\n"
    "  pack TABLE [NTX...] [--memo]   remove deleted records (and unused memo blocks)\n"
    "  zap TABLE [NTX...]             remove all records\n"
    "  token add NAME --scope SCOPES  make an HTTP API token (SCOPES: calls:write,read);\n"
    "                                 prints it once, the installation keeps only its hash\n"
    "  token list                     the tokens' names, scopes and dates\n"
    "  token remove NAME              the token stops working at once\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Tables and indexes are named with or without their extension (.DBF, .NTX).\n"
    "Exit status: 0 done, 1 check found damage (of any kind: a table or index missing,\n"
    "damaged or disagreeing, a memo cut short), 2 a command that could not be done.\n";

// Carries no text: the thrower has either left its message in Tool::lastError or printed it
// already. main() turns it into exit status 2.
struct Failed {};

// The session a command works in, and the message of its last failure. The error handler captures
// this, so a Tool must stay where it was made; commands take it by reference.
struct Tool {
  Session s;
  std::string lastError;
  Tool() {
    // The message is stored and not printed, so that checkOne() can report it as a problem and
    // main() can print it once at the end. Without a detail, a file name and description are
    // joined as "FILE: description"; an empty description falls back on the text of the general
    // code.
    s.setErrorHandler([this](Session&, const ErrorDescription& e) {
      // The layer's own words say more than the generic text; they name the file.
      if (!e.detail.empty()) lastError = e.detail;
      else
        lastError = (e.fileName.empty() ? "" : e.fileName + ": ") +
                    (e.description.empty() ? genCodeText(e.genCode) : e.description);
      return ErrorAction::Break;
    });
  }
  WorkArea& area() { return s.areas().current(); }
  // Commands that only read open read-only, so a table on a read-only file system
  // or an immutable file can still be looked at; its indexes follow the table.
  void open(const std::string& table, bool shared, const std::vector<std::string>& ntx = {},
            bool readOnly = false) {
    // Failure ends in Failed with the reason in lastError. When NETERR is set the message is
    // replaced by one that tells the user another station has the table.
    if (!DBUSEAREA(s, false, "", table, "", shared, readOnly)) {
      if (NETERR(s)) lastError = table + ": in use by another station";
      throw Failed{};
    }
    for (const std::string& x : ntx)
      if (!DBSETINDEX(s, x)) throw Failed{};
  }
};

// Cuts spaces only: "AB  " has its last other character at 1 and gives "AB". Text of spaces alone
// gives an empty string.
std::string trimRight(const std::string& t) {
  std::size_t e = t.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : t.substr(0, e + 1);
}

// Formats a value for printing. With f the field's own width and decimals apply and a C field
// loses its padding; without f, as for the result of an expression, text is kept exactly as it is.
std::string text(const Value& v, const FieldDef* f = nullptr) {
  switch (v.type()) {
    case Type::Character: return f && f->type == 'C' ? trimRight(v.asStr()) : v.asStr();
    case Type::Numeric: {
      std::string out;
      // Without a field the value's own width is used, or 10 when it has none. Decimals that are
      // not set become 0 for a whole number and 2 otherwise, so 7 is shown without decimals and
      // 2.5 with two.
      int w = f ? f->len : (v.width() > 0 ? v.width() : 10);
      int d = f ? f->dec
                : (v.decimals() >= 0 ? v.decimals()
                                     : (v.asNum() == static_cast<long long>(v.asNum()) ? 0 : 2));
      formatNumber(v.asNum(), w > 0 ? w : 10, d, out);
      // Drops the blanks that pad the number on the left.
      std::size_t b = out.find_first_not_of(' ');
      return b == std::string::npos ? out : out.substr(b);
    }
    case Type::Date: {
      std::string out;
      dateToDtos(out, v.asDate());
      // An empty date prints as nothing.
      return v.asDate() ? out : "";
    }
    case Type::Logical: return v.asLogical() ? "T" : "F";
    case Type::Nil: return "NIL";
    default: return std::string(1, v.typeLetter());
  }
}

// Quotes only text that holds a comma, a quote or a line break, and doubles the quotes inside: 5"
// disk becomes "5"" disk". Other text passes unchanged.
std::string csvQuote(const std::string& t) {
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string q = "\"";
  for (char c : t) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// Splits the arguments into positional ones and --options (with a value for the
// options that take one).
struct Args {
  std::vector<std::string> pos;
  // In the order typed; an option that takes no value is stored with an empty one.
  std::vector<std::pair<std::string, std::string>> opt;
  bool has(const std::string& o) const {
    for (auto& p : opt)
      if (p.first == o) return true;
    return false;
  }
  // Gives an empty string for an absent option, which callers use as "not given"; when an option
  // is repeated, the first one counts.
  std::string get(const std::string& o) const {
    for (auto& p : opt)
      if (p.first == o) return p.second;
    return {};
  }
};

// from skips the program's name and the command. "CALLS --index BYPIN --csv" gives pos {"CALLS"}
// and opt {"--index": "BYPIN", "--csv": ""}. A bare "--" or a single dash counts as positional.
Args parse(int argc, char** argv, int from) {
  Args a;
  for (int i = from; i < argc; ++i) {
    std::string t = argv[i];
    if (t.rfind("--", 0) == 0 && t.size() > 2) {
      bool takes = t == "--for" || t == "--index" || t == "--table" || t == "--scope";
      // The message is printed here and lastError stays empty, so main() adds no second one.
      if (takes && i + 1 >= argc) {
        std::cerr << "virivu-db: " << t << " needs a value\n";
        throw Failed{};
      }
      // ++i consumes the value, which is therefore taken as it stands even when it begins with
      // "--".
      a.opt.emplace_back(t, takes ? argv[++i] : "");
    } else {
      a.pos.push_back(t);
    }
  }
  return a;
}

// Checks a minimum only, because several commands take a variable number of index files after the
// table.
void need(const Args& a, std::size_t n, const char* what) {
  if (a.pos.size() < n) {
    std::cerr << "virivu-db: " << what << "\n\n" << kUsage;
    throw Failed{};
  }
}

// The message quotes the expression, so that with eval the user can tell the value's expression
// from the --for condition.
Expr compileOrFail(Tool& t, const std::string& textIn) {
  Result<Expr> e = Expr::compile(textIn);
  if (!e) {
    t.lastError = "expression \"" + textIn + "\": " + e.failure().message;
    throw Failed{};
  }
  return std::move(*e);
}

int cmdInfo(Tool& t, const Args& a) {
  need(a, 1, "info needs a table");
  std::vector<std::string> ntx(a.pos.begin() + 1, a.pos.end());
  t.open(a.pos[0], true, ntx, /*readOnly=*/true);
  DbfFile& d = *t.area().table();
  const DbfHeader& h = d.header();
  std::printf("Table:       %s\n", d.path().c_str());
  std::printf("Version:     %02Xh%s\n", h.version, h.hasMemo() ? " (with memo file)" : "");
  std::printf("Updated:     %04d-%02d-%02d\n", h.year, h.month, h.day);
  std::printf("Records:     %u\n", t.area().recCount());
  std::printf("Header:      %u bytes, record %u bytes\n", h.headerLen, h.recLen);
  std::printf("Fields:\n");
  for (const FieldDef& f : d.fields())
    std::printf("  %-10s %c %5d %2d\n", f.name.c_str(), f.type, f.len, f.dec);
  // Orders are numbered from 1, in the order the index files were named.
  for (int o = 1; o <= t.area().orderCount(); ++o) {
    NtxIndex& x = *t.area().orderAt(o)->ntx;
    const NtxHeader& nh = x.header();
    std::size_t n = 0;
    // Counts the entries by going through the whole index. When the walk fails, n holds the
    // entries seen so far and the line says "damaged", but info still ends with status 0; check is
    // the command that reports damage by its status.
    Status w = x.walk([&](std::string_view, std::uint32_t) { ++n; });
    std::printf("Index %d:     %s\n  key \"%s\", key size %u, decimals %u%s, %zu entries%s\n", o,
                x.path().c_str(), nh.keyExpr.c_str(), nh.keySize, nh.keyDec, nh.unique ? ", unique" : "",
                n, w ? "" : (" (damaged: " + w.failure().message + ")").c_str());
  }
  return 0;
}

int cmdDump(Tool& t, const Args& a) {
  need(a, 1, "dump needs a table");
  std::vector<std::string> ntx;
  if (a.has("--index")) ntx.push_back(a.get("--index"));
  t.open(a.pos[0], true, ntx, /*readOnly=*/true);
  bool csv = a.has("--csv");
  WorkArea& w = t.area();
  const auto& fields = w.table()->fields();
  if (csv) {
    std::string head = "RECNO,DELETED";
    for (const FieldDef& f : fields) head += "," + f.name;
    std::printf("%s\n", head.c_str());
  }
  // Goes in the order of the --index file when one is open. Deleted records that the loop meets
  // are printed with a mark.
  for (DBGOTOP(t.s); !w.eof(); DBSKIP(t.s)) {
    // The start of the line fits the heading RECNO,DELETED: deleted record 12 begins "12,*" in CSV
    // and "12 *" as text, and one that is not deleted "12," and "12  ".
    std::string line =
        std::to_string(w.recno()) + (csv ? (w.deleted() ? ",*" : ",") : (w.deleted() ? " *" : "  "));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // FIELDGET counts fields from 1, the vector from 0.
      Value v = FIELDGET(t.s, static_cast<int>(i) + 1);
      std::string s = text(v, &fields[i]);
      line += csv ? "," + csvQuote(s) : " " + fields[i].name + "=" + s;
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int cmdEval(Tool& t, const Args& a) {
  need(a, 2, "eval needs a table and an expression");
  t.open(a.pos[0], true, {}, /*readOnly=*/true);
  Expr e = compileOrFail(t, a.pos[1]);
  // Stays empty without --for, and the loop then takes every record it visits. Both expressions
  // are compiled before the loop, so a mistake in either shows before any output.
  Expr cond;
  if (a.has("--for")) cond = compileOrFail(t, a.get("--for"));
  WorkArea& w = t.area();
  for (DBGOTOP(t.s); !w.eof(); DBSKIP(t.s)) {
    if (!cond.empty() && !cond.test(t.s)) continue;
    std::printf("%u %s\n", w.recno(), text(e.eval(t.s)).c_str());
  }
  return 0;
}

int cmdIndex(Tool& t, const Args& a) {
  need(a, 3, "index needs a table, an index file and a key expression");
  t.open(a.pos[0], true);
  if (!DBCREATEIN(t.s, a.pos[1], a.pos[2], a.has("--unique"))) throw Failed{};
  // No index was opened with the table, so the new one is order 1.
  std::printf("%s: %u records indexed on %s\n", t.area().orderAt(1)->ntx->path().c_str(),
              t.area().recCount(), a.pos[2].c_str());
  return 0;
}

// Reads the index file directly, so it works without the table; --table only adds the fields of
// each record found. Returns 1 when no key matched, which a script can tell from the 2 of a
// failure.
int cmdSeek(Tool& t, const Args& a) {
  need(a, 2, "seek needs an index file and a key");
  Result<std::string> where = tableHostPath(t.s, a.pos[0], ".NTX");
  if (!where) {
    t.lastError = a.pos[0] + ": " + where.failure().message;
    throw Failed{};
  }
  const std::string& path = *where;
  Result<std::unique_ptr<NtxIndex>> x = NtxIndex::open(path, true, true);
  if (!x) {
    t.lastError = path + ": " + x.failure().message;
    throw Failed{};
  }
  std::string want = a.pos[1];
  bool found = false;
  Result<bool> r = (*x)->seek(want, found);
  int n = 0;
  if (a.has("--table")) {
    // Opened after the seek and used only for DBGOTO and the fields. The walk itself goes on
    // through x, so moving in the table does not disturb it.
    t.open(a.get("--table"), true, {a.pos[0]}, /*readOnly=*/true);
  }
  while (r && *r && found) {
    std::uint32_t rec = (*x)->recno();
    std::string line = std::to_string(rec) + " [" + (*x)->key() + "]";
    if (a.has("--table")) {
      DBGOTO(t.s, rec);
      for (int i = 1; i <= t.area().fieldCount(); ++i)
        line +=
            " " + text(FIELDGET(t.s, i), &t.area().table()->fields()[static_cast<std::size_t>(i - 1)]);
    }
    std::printf("%s\n", line.c_str());
    ++n;
    r = (*x)->next();
    // Keys come in order, so those with the same beginning stand together and the first that
    // differs ends the run: "SMI" takes in SMILEY and SMITH and stops at SMOLL.
    if (r && *r) found = (*x)->key().compare(0, want.size(), want) == 0;
  }
  // Covers the seek and each next(). Lines already printed stay, but the status is 2.
  if (!r) {
    t.lastError = path + ": " + r.failure().message;
    throw Failed{};
  }
  if (n == 0) std::printf("not found\n");
  return n == 0 ? 1 : 0;
}

// One table and its indexes checked; the problems found, printed. A table or index
// that cannot be opened at all (cut short, not a table) is damage like any other.
int checkOne(Tool& t, const std::string& table, const std::vector<std::string>& ntx) {
  int problems = 0;
  // Printing and counting go together here, so the number returned agrees with the lines the user
  // sees.
  auto problem = [&](const std::string& p) {
    std::printf("problem: %s\n", p.c_str());
    ++problems;
  };
  // The file named, when the layer's words do not name it.
  auto cannotOpen = [&](const std::string& file) {
    std::string why = t.lastError.empty() ? "cannot be opened" : t.lastError;
    // For the file CALLS.DBF the reason "not a table" becomes "CALLS.DBF: not a table"; a reason
    // that already holds the name is left alone.
    problem(why.find(file) == std::string::npos ? file + ": " + why : why);
  };
  // Cleared before each open, here and in the loop below, so that a message about an earlier file
  // is not reported for this one.
  t.lastError.clear();
  try {
    // Tool::open() is not used, because its Failed would end the check of a whole installation at
    // the first bad table. A refusal can come as false or as a BreakException, and both are
    // counted.
    if (!DBUSEAREA(t.s, false, "", table, "", true, /*readOnly=*/true)) {
      if (NETERR(t.s)) problem(table + ": in use by another station");
      else cannotOpen(table);
      return problems;
    }
  } catch (const BreakException&) {
    cannotOpen(table);
    return problems;
  }
  // An index that does not open is counted and the others are still tried; checkArea() then works
  // with those that did open.
  for (const std::string& x : ntx) {
    t.lastError.clear();
    try {
      if (!DBSETINDEX(t.s, x)) cannotOpen(x);
    } catch (const BreakException&) {
      cannotOpen(x);
    }
  }
  CheckReport rep = checkArea(t.area());
  for (const std::string& p : rep.problems) problem(p);
  std::printf("%s: %u records, %d indexes: %s\n", t.area().table()->path().c_str(), rep.records,
              t.area().orderCount(), problems == 0 ? "ok" : "NOT consistent");
  // Leaves the work area free for the next table of checkInstallation().
  DBCLOSEAREA(t.s);
  return problems;
}

// The installation in the current directory, by the catalogue: every table it
// supplies, and once the desk has started there (VIRIVU.cfg written) the tables the
// desk creates and the indexes it builds at its start, each found where the
// configuration puts it and checked; what is missing is damage.
int checkInstallation(Tool& t) {
  namespace data = virivu::data;
  // Decides below whether an absent table or index is damage or simply not made yet.
  bool started = t.s.files().isFile("VIRIVU.cfg");
  // The defaults come first so that the places are set even where there is no VIRIVU.cfg; the file
  // is then loaded over them.
  virivu::desk::assignConfigDefaults(t.s);
  if (started) (void)virivu::desk::loadConfig(t.s, "VIRIVU.cfg");
  int problems = 0;
  for (const data::TableSpec& spec : data::catalogue()) {
    if (std::string_view(spec.name) == "colorset") continue;  // optional: the desk has built-in colours
    std::string prefix = data::prefixOf(t.s, spec.place);
    std::string table = prefix + spec.fileName();
    if (!t.s.files().isFile(table)) {
      // Only a table the desk itself makes may be absent before the first start. One that is
      // supplied counts as a problem at once.
      if (spec.createdByDesk && !started) {
        std::printf("%s: not made yet (the desk makes it on its first start)\n", table.c_str());
      } else {
        std::printf("problem: %s is missing\n", table.c_str());
        ++problems;
      }
      continue;
    }
    // The indexes the desk builds at its start must be there once it has started;
    // those made when first used (the program menu's, the help's) are checked
    // when they are there.
    bool built = false;
    for (const data::IndexGroup& g : data::indexGroups())
      built = built || std::string_view(g.table) == spec.name;
    std::vector<std::string> ntx;
    // A file that exists goes on to checkOne(). An absent one is passed over when its table is in
    // no index group, is a problem when the desk has started, and otherwise only gets a remark.
    // Since absent files are not handed on, they are not counted twice.
    for (const data::IndexSpec& x : spec.indexes) {
      std::string file = prefix + x.file + ".NTX";
      if (t.s.files().isFile(file)) ntx.push_back(file);
      else if (!built) continue;
      else if (started) {
        std::printf("problem: %s (an index of %s) is missing\n", file.c_str(), table.c_str());
        ++problems;
      } else {
        std::printf("%s: not built yet (the desk builds it on its first start)\n", file.c_str());
      }
    }
    // Adds up over all tables: one missing table and two damaged indexes elsewhere end in
    // "installation: 3 problems" and status 1.
    problems += checkOne(t, table, ntx);
  }
  std::printf("installation: %s\n",
              problems == 0 ? "ok" : (std::to_string(problems) + " problems").c_str());
  return problems == 0 ? 0 : 1;
}

int cmdCheck(Tool& t, const Args& a) {
  // Only positional arguments decide this: without a table the current directory is checked.
  if (a.pos.empty()) return checkInstallation(t);
  std::vector<std::string> ntx(a.pos.begin() + 1, a.pos.end());
  return checkOne(t, a.pos[0], ntx) == 0 ? 0 : 1;
}

// --sdf wins when both options are given; with neither, the other file is a table.
TextFormat formatOf(const Args& a) {
  if (a.has("--sdf")) return TextFormat::Sdf;
  if (a.has("--delimited")) return TextFormat::Delimited;
  return TextFormat::Table;
}

int cmdCopy(Tool& t, const Args& a) {
  need(a, 2, "copy needs a source table and a destination");
  t.open(a.pos[0], true);
  // Returns before any record is copied, so --for and the text formats have no effect with
  // --structure.
  if (a.has("--structure")) {
    if (!__DBCOPYSTRUCT(t.s, a.pos[1])) throw Failed{};
    std::printf("structure copied to %s\n", a.pos[1].c_str());
    return 0;
  }
  // get() gives an empty condition when there is no --for. A negative count means failure, while 0
  // is a normal result.
  long n = __DBCOPY(t.s, a.pos[1], formatOf(a), a.get("--for"));
  if (n < 0) throw Failed{};
  std::printf("%ld records copied\n", n);
  return 0;
}

int cmdAppend(Tool& t, const Args& a) {
  need(a, 2, "append needs a destination table and a source");
  t.open(a.pos[0], true);
  long n = __DBAPP(t.s, a.pos[1], formatOf(a));
  if (n < 0) throw Failed{};
  std::printf("%ld records appended\n", n);
  return 0;
}

// Does both pack and zap, which differ only in the call that removes the records. --memo is looked
// at for pack alone.
int cmdPack(Tool& t, const Args& a, bool zap) {
  need(a, 1, zap ? "zap needs a table" : "pack needs a table");
  std::vector<std::string> ntx(a.pos.begin() + 1, a.pos.end());
  // shared is false: the table must be had exclusively, and the command fails while a station has
  // it open. The indexes named are opened with it, before any record is removed.
  t.open(a.pos[0], false, ntx);
  // Read first, because the count falls with the operation: 120 before and 113 after print "7
  // records removed, 113 left".
  std::uint32_t before = t.area().recCount();
  if (!(zap ? __DBZAP(t.s) : __DBPACK(t.s, a.has("--memo")))) throw Failed{};
  std::printf("%u records removed, %u left\n", before - t.area().recCount(), t.area().recCount());
  return 0;
}

// The HTTP API's tokens of the installation in the current directory.
int cmdToken(Tool& t, const Args& a) {
  need(a, 1, "token needs add, list or remove");
  virivu::api::TokenStore store(".");
  const std::string& sub = a.pos[0];
  if (sub == "add") {
    need(a, 2, "token add needs a name");
    // Without --scope the list is empty, which parseScopes() refuses as well, so there is no
    // default scope.
    auto scopes = virivu::api::parseScopes(a.get("--scope"));
    if (!scopes) {
      t.lastError = "token add needs --scope with one or more of calls:write, read (comma-separated)";
      throw Failed{};
    }
    std::string token;
    // lastError serves as the store's error text, so main() prints the reason.
    if (!store.add(a.pos[1], *scopes, token, t.lastError)) throw Failed{};
    // The token goes alone to stdout and the remark to stderr, so a script can capture the token
    // by itself.
    std::printf("%s\n", token.c_str());
    std::fprintf(stderr,
                 "virivu-db: token %s made; it is shown only now (the installation keeps its hash)\n",
                 a.pos[1].c_str());
    return 0;
  }
  if (sub == "list") {
    // The list is empty both when there are no tokens and when the file cannot be read; only this
    // text tells the two apart.
    std::string error;
    auto tokens = store.list(&error);
    if (!error.empty()) {
      t.lastError = error;
      throw Failed{};
    }
    for (const auto& tok : tokens) {
      std::string scopes;
      for (const std::string& sc : tok.scopes) scopes += (scopes.empty() ? "" : ",") + sc;
      // A name has at most 30 characters and "calls:write,read" has 16, so the columns stay
      // aligned.
      std::printf("%-30s %-20s %s\n", tok.name.c_str(), scopes.c_str(), tok.created.c_str());
    }
    return 0;
  }
  if (sub == "remove") {
    need(a, 2, "token remove needs a name");
    if (!store.remove(a.pos[1], t.lastError)) throw Failed{};
    std::printf("token %s removed\n", a.pos[1].c_str());
    return 0;
  }
  t.lastError = "token takes add, list or remove, not \"" + sub + "\"";
  throw Failed{};
}

}  // namespace

int main(int argc, char** argv) {
  // Help that was asked for is a success on stdout; a call without arguments gets the same text on
  // stderr and status 2.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::puts("virivu-db 4.00");
    return 0;
  }
  std::string cmd = argv[1];
  // Made outside the try block, so that lastError can still be read after an exception.
  Tool t;
  try {
    // Inside the try block because parse() throws Failed itself.
    Args a = parse(argc, argv, 2);
    if (cmd == "info") return cmdInfo(t, a);
    if (cmd == "dump") return cmdDump(t, a);
    if (cmd == "eval") return cmdEval(t, a);
    if (cmd == "index") return cmdIndex(t, a);
    if (cmd == "seek") return cmdSeek(t, a);
    if (cmd == "check") return cmdCheck(t, a);
    if (cmd == "copy") return cmdCopy(t, a);
    if (cmd == "append") return cmdAppend(t, a);
    if (cmd == "pack") return cmdPack(t, a, false);
    if (cmd == "zap") return cmdPack(t, a, true);
    if (cmd == "token") return cmdToken(t, a);
    std::cerr << "virivu-db: unknown command \"" << cmd << "\"\n\n" << kUsage;
    return 2;
  } catch (const Failed&) {
  } catch (const BreakException&) {
  }
  // Both handlers are empty and control comes here. lastError is empty when the message was
  // printed where the failure arose, as in need().
  if (!t.lastError.empty()) std::cerr << "virivu-db: " << t.lastError << "\n";
  return 2;
}
