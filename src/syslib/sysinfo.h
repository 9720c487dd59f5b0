// The machine as the desk asks about it (the supervisor's system page), the date and
// time, the screen fill and the screen fonts.
//
// Answers come from Linux:
//  - DOSVERS: the kernel's version as major + minor / 100 (6.1 gives 6.01);
//  - DOSMEM: the memory the kernel manages, in KB; FRE: the memory available to
//    programs, in bytes; EXTMEM: the memory above the first megabyte, in KB;
//    EXPMEM: the swap space (memory paged in and out by a manager), in KB;
//  - ISCOM(n): the n-th serial port that exists (ttyS ports with hardware behind
//    them, then USB serial ports), n from 1; ISLPT(n), n 1 to 3: the parallel
//    printer port lp(n-1) or parport(n-1) exists;
//  - CPUTYPE: 80386 on an x86 processor (the oldest test tells no more), else 0;
//  - MONTYPE: the display code of the screen's adapter class. The terminal shows
//    colour text cells and has no character generator to load: it counts as a
//    colour adapter without fonts (class 1, code 2), so every font function answers
//    false and changes nothing. A browser station draws its own character shapes:
//    it counts as a VGA with a colour display (class 3, code 8), and the font
//    functions load the decorative fonts into it.
// SETDATE and SETTIME set the station's clock (the system clock only when the
// process may set the machine's time; false otherwise, never a crash). CLS fills the
// whole screen without moving the cursor.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
class FunctionRegistry;
}  // namespace virivu::runtime

namespace virivu::syslib {

using runtime::Session;

// Where the machine facts are read (tests point these at a fixture).
struct MachinePaths {
  std::string proc = "/proc";
  std::string sys = "/sys";
  std::string dev = "/dev";
};
MachinePaths& machinePaths(Session& s);

// The label of the file system a host directory lies on (mount table and the
// labels the system keeps under /dev/disk/by-label); "" when it has none.
std::string volumeLabel(Session& s, const std::string& hostDir);

double DOSVERS(Session& s);
double DOSMEM(Session& s);
double FRE(Session& s);
double EXTMEM(Session& s);
double EXPMEM(Session& s);
bool ISCOM(Session& s, int n = 1);
bool ISLPT(Session& s, int n = 1);
int CPUTYPE(Session& s);
int MONTYPE(Session& s);
// The adapter class of the screen (0 monochrome, 1 CGA, 2 EGA, 3 VGA, 4 MCGA, ...).
int adapterClass(Session& s);

// MM/DD/YY: the year is the one from 1980 to 2099 ending in YY.
bool SETDATE(Session& s, std::string_view mmddyy);
// HH:MM:SS, with 99 hundredths.
bool SETTIME(Session& s, std::string_view hhmmss);

// Every cell: `fill` (a one-character text; a space otherwise) in `attr` (-2 or
// missing: 7).
void CLS(Session& s, int attr = -2, std::string_view fill = {});

// The font functions: FLRESET restores the adapter's own font; the decorative ones
// load theirs into character-generator block 1 to 4. True when done.
bool FLRESET(Session& s);
bool loadDecorativeFont(Session& s, std::string_view name, int block = 1);
// The names of the seventeen decorative fonts (FLOLDENG ... FLROMANY).
extern const char* const kDecorativeFonts[17];

void addSystemFunctions(runtime::FunctionRegistry& r);

}  // namespace virivu::syslib
