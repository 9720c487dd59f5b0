/*
 * Answers questions about the host machine by reading text files and device nodes under the proc,
 * sys and dev roots, and sets the clock, fills the screen and loads fonts through the session. The
 * roots sit in a per-session MachinePaths, so file lookups go through machinePaths first. A fact
 * that cannot be read comes back as 0, false or an empty label, not as an error. The font
 * functions ask adapterClass before they touch the display. addSystemFunctions binds the functions
 * to the names expressions call, converting arguments and filling in defaults.
 */
#include "syslib/sysinfo.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/expr/expr.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "runtime/value/value.h"
#include "syslib/fonts.h"

namespace virivu::syslib {

using namespace runtime;
namespace fs = std::filesystem;

// These strings serve twice: as the function names registered below and as the keys passed to
// decorativeFont. The length is fixed here and in the header; fewer names than that would leave
// null pointers at the end, and the registration loop would pass them on.
const char* const kDecorativeFonts[17] = {
    "FLOLDENG",   "FLAVANTGRD", "FLBAUHAUS",  "FLBODONI",  "FLBROADWAY", "FLSCRIPT1",
    "FLSCRIPT2",  "FLCALLIGRA", "FLGARAMOND", "FLLEGEND",  "FLPERCY",    "FLPARKAVE",
    "FLCOMPUTER", "FLITALIC1",  "FLITALIC2",  "FLDIGITAL", "FLROMANY"};

namespace {

// A field of /proc/meminfo in KB; -1 when it is not there.
double meminfo(Session& s, std::string_view field) {
  std::ifstream in(machinePaths(s).proc + "/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    // The colon must follow the name directly, otherwise a field such as Active would also match
    // the line for Active(anon).
    if (line.compare(0, field.size(), field) != 0 || line.size() <= field.size() ||
        line[field.size()] != ':')
      continue;
    // strtod skips the padding before the number and stops at the unit after it.
    return std::strtod(line.c_str() + field.size() + 1, nullptr);
  }
  return -1;
}

// stat follows symbolic links, so a link to a character device counts, while a missing path or an
// ordinary file does not.
bool isCharDevice(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The serial ports that exist: ttyS ports whose type is not 0 (no hardware), then
// USB serial adapters.
int serialPorts(Session& s) {
  const MachinePaths& p = machinePaths(s);
  int n = 0;
  for (int i = 0; i < 32; ++i) {
    std::string dir = p.sys + "/class/tty/ttyS" + std::to_string(i);
    std::string type = readFirstLine(dir + "/type");
    // A port that is absent has no type file, which readFirstLine reports as an empty string, so
    // it is skipped along with type 0.
    if (!type.empty() && type != "0") ++n;
  }
  // USB adapters have no such type to check here; the presence of the device node is the test.
  for (const char* kind : {"ttyUSB", "ttyACM"})
    for (int i = 0; i < 16; ++i)
      if (isCharDevice(p.dev + "/" + kind + std::to_string(i))) ++n;
  return n;
}

// Reads two decimal digits at a fixed position. v is written only on success, and a text that ends
// too early gives false.
bool twoDigits(std::string_view t, std::size_t at, int& v) {
  if (t.size() < at + 2) return false;
  char a = t[at], b = t[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  v = (a - '0') * 10 + (b - '0');
  return true;
}

// Mount-table and udev names escape bytes as \ooo (octal) and \xhh (hex).
std::string unescape(std::string_view t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Both escape forms take four characters, so three must follow the backslash; a shorter tail
    // is copied as it stands. Skipping i by 3 plus the loop's own step passes the whole escape:
    // \x20 and \040 each become one space.
    if (t[i] == '\\' && i + 3 < t.size() && t[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(std::string(t.substr(i + 2, 2)).c_str(), nullptr, 16));
      i += 3;
    } else if (t[i] == '\\' && i + 3 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) {
      out += static_cast<char>(std::strtol(std::string(t.substr(i + 1, 3)).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += t[i];
    }
  }
  return out;
}

}  // namespace

// Works in two steps: finds the mount that holds hostDir and its source device, then looks for the
// label link that resolves to the same device. hostDir is compared as text, so it should be
// absolute and already resolved.
std::string volumeLabel(Session& s, const std::string& hostDir) {
  const MachinePaths& p = machinePaths(s);
  std::ifstream in(p.proc + "/self/mountinfo");
  std::string line, source;
  std::size_t best = 0;
  bool found = false;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> w;
    for (std::string x; f >> x;) w.push_back(x);
    // The number of optional fields before the lone dash varies from line to line, so the source
    // is found relative to the dash: the type is one after it, the source two after. The mount
    // point has the fixed index 4.
    auto dash = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || dash == w.end() || dash + 2 >= w.end()) continue;
    std::string mount = unescape(w[4]);
    // The slash added to the mount point keeps /mnt/a from claiming /mnt/ab. The root is tested
    // apart, because adding a slash to it would give two.
    bool under =
        mount == "/" || hostDir == mount || hostDir.compare(0, mount.size() + 1, mount + "/") == 0;
    // The longest mount point wins. On a tie the later line replaces the earlier one, since a
    // later mount on the same directory covers the one below it.
    if (!under || (found && mount.size() < best)) continue;
    best = mount.size();
    found = true;
    source = unescape(*(dash + 2));
  }
  // File systems without a device node, such as tmpfs, end here with no label.
  if (source.compare(0, 5, "/dev/") != 0) return {};
  std::error_code ec;
  // substr(4) drops "/dev" but keeps the slash, so the device is looked up under the configured
  // dev root. Resolving links on both sides lets a mapped device name match its label link.
  fs::path device = fs::canonical(p.dev + source.substr(4), ec);
  if (ec) return {};
  for (const auto& e : fs::directory_iterator(p.dev + "/disk/by-label", ec)) {
    std::error_code ec2;
    if (fs::canonical(e.path(), ec2) == device && !ec2) return unescape(e.path().filename().string());
  }
  return {};
}

MachinePaths& machinePaths(Session& s) { return appStateOf<MachinePaths>(s, "syslib.machine"); }

double DOSVERS(Session& s) {
  std::string release = readFirstLine(machinePaths(s).proc + "/sys/kernel/osrelease");
  // uname is the fallback when the proc file is missing or empty.
  if (release.empty()) {
    struct utsname u;
    if (::uname(&u) == 0) release = u.release;
  }
  int major = 0, minor = 0;
  if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) < 1) return 0;
  // The minor number is cut to two digits so that it cannot spill into the major one: 5.104 gives
  // (500 + 4) * 0.01 = 5.04.
  return (major * 100 + minor % 100) * 0.01;
}

double DOSMEM(Session& s) {
  double kb = meminfo(s, "MemTotal");
  return kb < 0 ? 0 : kb;
}

double FRE(Session& s) {
  double kb = meminfo(s, "MemAvailable");
  // Kernels that do not report MemAvailable still report MemFree, which leaves out reclaimable
  // cache and so tends to be lower.
  if (kb < 0) kb = meminfo(s, "MemFree");
  return kb < 0 ? 0 : kb * 1024;
}

double EXTMEM(Session& s) {
  double kb = meminfo(s, "MemTotal");
  // A missing field arrives as -1 and fails the same test as a machine with a megabyte or less.
  return kb > 1024 ? kb - 1024 : 0;
}

double EXPMEM(Session& s) {
  double kb = meminfo(s, "SwapTotal");
  return kb < 0 ? 0 : kb;
}

// n counts the ports found, not the device number: with ttyS0 and ttyS4 alone, 1 and 2 are true
// and 3 is false.
bool ISCOM(Session& s, int n) { return n >= 1 && n <= serialPorts(s); }

bool ISLPT(Session& s, int n) {
  if (n < 1 || n > 3) return false;
  const MachinePaths& p = machinePaths(s);
  std::string i = std::to_string(n - 1);
  return isCharDevice(p.dev + "/lp" + i) || isCharDevice(p.dev + "/parport" + i) ||
         isCharDevice(p.dev + "/usb/lp" + i);
}

int CPUTYPE(Session&) {
  struct utsname u;
  if (::uname(&u) != 0) return 0;
  std::string m = u.machine;
  bool x86 = m == "x86_64" || m == "i386" || m == "i486" || m == "i586" || m == "i686";
  return x86 ? 80386 : 0;
}

// A terminal shows colour text cells: a colour adapter without fonts (class 1). A
// display that draws its own character shapes (a browser station) is a VGA (class 3).
int adapterClass(Session& s) { return s.screen().display().drawsFonts() ? 3 : 1; }

int MONTYPE(Session& s) {
  switch (adapterClass(s)) {
    case 0: return 1;
    case 1: return 2;
    case 5: return 6;
    case -1: return -1;
    case 3: return 8;    // the display combination of a VGA with a colour display
    default: return -1;  // another adapter that would answer the display query: none here
  }
}

bool SETDATE(Session& s, std::string_view t) {
  int month = 0, day = 0, yy = 0;
  if (!twoDigits(t, 0, month) || !twoDigits(t, 3, day) || !twoDigits(t, 6, yy)) return false;
  Clock& c = s.clock();
  // The two-digit year is widened before validation, because whether 02/29 exists depends on the
  // full year.
  int year = yearInWindow(yy, month, day, twoDigitYears(s));
  if (!validYmd(year, month, day)) return false;
  // Only the date changes; the current time of day is passed back in.
  return c.setNow(julianFromYmd(year, month, day), c.now().centis);
}

bool SETTIME(Session& s, std::string_view t) {
  int h = 0, m = 0, sec = 0;
  if (!twoDigits(t, 0, h) || !twoDigits(t, 3, m) || !twoDigits(t, 6, sec)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  Clock& c = s.clock();
  // The time is in hundredths since midnight: 01:02:03 is 3723 seconds, so 372399. The largest
  // input, 23:59:59, gives 8639999, the last hundredth of the day. The date stays as it is.
  return c.setNow(c.today(), ((h * 60 + m) * 60 + sec) * 100 + 99);
}

void CLS(Session& s, int attr, std::string_view fill) {
  Screen& scr = s.screen();
  // Any negative attribute means 7, and larger values keep their low byte: 263 becomes 7.
  std::uint8_t a = attr == -2 || attr < 0 ? 7 : static_cast<std::uint8_t>(attr & 0xFF);
  std::uint8_t ch = fill.size() == 1 ? static_cast<std::uint8_t>(fill[0]) : ' ';
  scr.fill(0, 0, scr.maxRow(), scr.maxCol(), ch, a);
}

// Fonts need an adapter of class 2 to 4 with a character generator: a display that
// draws its own character shapes. A terminal's cells take no shapes from the program,
// so there both are refused, as on a colour adapter without fonts, and nothing
// changes.
bool FLRESET(Session& s) {
  int c = adapterClass(s);
  if (c < 2 || c > 4) return false;
  return s.screen().display().resetFont();
}

bool loadDecorativeFont(Session& s, std::string_view name, int block) {
  int c = adapterClass(s);
  // An unknown name yields a null pointer here, and the check below refuses it before the display
  // is called.
  const std::uint8_t* shapes = decorativeFont(name);
  if (c < 2 || c > 4 || block < 1 || block > 4 || !shapes) return false;
  return s.screen().display().loadFont(block, shapes);
}

void addSystemFunctions(FunctionRegistry& r) {
  // Wraps a function that takes just the session, so that its result becomes the numeric value of
  // the call.
  auto num = [](double (*fn)(Session&)) {
    return [fn](Call& c, Value& out) {
      out.setNum(fn(c.session()));
      return true;
    };
  };
  // Fractions are cut toward zero, so 2.9 becomes 2 and -0.5 becomes 0. An argument that is not a
  // number gives the default.
  auto intArg = [](const Call& c, int i, int dflt) {
    return c.arg(i).isNum() ? static_cast<int>(std::trunc(c.arg(i).asNum())) : dflt;
  };
  r.add("DOSVERS", num(DOSVERS));
  r.add("DOSMEM", num(DOSMEM));
  r.add("FRE", num(FRE));
  r.add("EXTMEM", num(EXTMEM));
  r.add("EXPMEM", num(EXPMEM));
  r.add("ISCOM", [intArg](Call& c, Value& out) {
    out.setLogical(ISCOM(c.session(), intArg(c, 0, 1)));
    return true;
  });
  r.add("ISLPT", [intArg](Call& c, Value& out) {
    out.setLogical(ISLPT(c.session(), intArg(c, 0, 1)));
    return true;
  });
  r.add("CPUTYPE", [](Call& c, Value& out) {
    out.setNum(CPUTYPE(c.session()));
    return true;
  });
  r.add("MONTYPE", [](Call& c, Value& out) {
    out.setNum(MONTYPE(c.session()));
    return true;
  });
  r.add("SETDATE", [](Call& c, Value& out) {
    // The type test comes first, so a value that is not text answers false without being read as
    // text.
    out.setLogical(c.arg(0).isStr() && SETDATE(c.session(), c.arg(0).asStr()));
    return true;
  });
  r.add("SETTIME", [](Call& c, Value& out) {
    out.setLogical(c.arg(0).isStr() && SETTIME(c.session(), c.arg(0).asStr()));
    return true;
  });
  r.add("CLS", [intArg](Call& c, Value& out) {
    CLS(c.session(), intArg(c, 0, -2), c.arg(1).isStr() ? std::string_view(c.arg(1).asStr()) : "");
    out = Value();
    return true;
  });
  r.add("FLRESET", [](Call& c, Value& out) {
    out.setLogical(FLRESET(c.session()));
    return true;
  });
  // Each name gets its own function. The lambda keeps just the pointer, which stays valid because
  // the names are string literals.
  for (const char* name : kDecorativeFonts)
    r.add(name, [name, intArg](Call& c, Value& out) {
      out.setLogical(loadDecorativeFont(c.session(), name, intArg(c, 0, 1)));
      return true;
    });
}

}  // namespace virivu::syslib
