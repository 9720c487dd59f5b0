/*
 * Assembles the manual in memory from a fixed chapter list and returns it as one string, which
 * makeInstallation writes to disk. manualText walks the same list twice, first for the contents
 * and then for the chapters, so titles, order and page numbers agree between the two. Lines are
 * collected without endings and joined at the end, where each gets its CR LF.
 */
#include "setup/manual.h"

#include <utility>
#include <vector>

namespace virivu::setup {

namespace {

// One chapter of the manual. An empty string in `lines` gives a blank line. Lines are printed as
// they stand, with no wrapping, so the breaks are set by hand in the list.
struct Chapter {
  const char* title;
  std::vector<const char*> lines;
};

const std::vector<Chapter>& chapters() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A chapter added here appears in both the contents and the body.
  static const std::vector<Chapter> kChapters = {
      {"INTRODUCTION",
       {"VIRIVU is a help desk for telephone support. Callers are known by their",
        "PIN, an 11-digit personal identification number: one type digit, a",
        "two-digit month, a two-digit year and a six-digit running number.", "",
        "A call reaches the desk from the voice response unit, which leaves one",
        "small file per call in the LOG directory, or is opened by hand. The call",
        "you take becomes the current call: edit it, add notes, and close it with",
        "a resolution. Closed calls move to the call history."}},
      {"STARTING THE DESK",
       {"Start VIRIVU in the installation directory. On the first start the desk",
        "writes its configuration VIRIVU.cfg and the printer settings pdriver.cfg,",
        "creates the tables it owns and builds every missing index.", "",
        "  VIRIVU INDEX     rebuilds every index and ends.",
        "  VIRIVU a b c d   (four parameters) uses the monochrome colours.", "",
        "Indexes are rebuilt once a day when automatic re-indexing is on."}},
      {"THE MAIN SCREEN",
       {"The header shows the user, the time you started and the calendar. The",
        "menu at the bottom reaches every function; each also has its own key:", "",
        "  F2 Edit   F3 Incoming   F4 Close   Alt N Notes   Alt M Menu",
        "  Alt R Reports   Alt O Open calls   Alt B PIN   Alt H Past calls",
        "  Alt E Customer   Alt Z Supervisor   Alt F9 Reindex   Esc Exit"}},
      {"INCOMING CALLS",
       {"F3 imports every call file from the LOG directory into the incoming log",
        "and shows the waiting calls. Choose one to take it: the PIN is checked,",
        "a reference number is issued and the call becomes current."}},
      {"CLOSING A CALL",
       {"F4 closes the current call. Choose a resolution; the call is copied to",
        "the call history and the PIN holder remembers it as the latest call."}},
      {"PIN HOLDERS AND CUSTOMERS",
       {"Alt B browses the PIN holders, Alt E the customers. F5 to F9 search by",
        "the indexes; typing a name finds it. Fast find looks for any words of",
        "the PIN, the names, the first phone number and the ZIP code."}},
      {"SUPERVISOR OPTIONS",
       {"Alt Z opens the supervisor options: company data, locations of the",
        "tables, pick lists, serial-number codes, PIN blocks, users and",
        "passwords, the global pack, printers and colours."}},
      {"SHARING THE TABLES",
       {"Several workstations may run the desk on the same directory. Every",
        "table is opened shared; records are changed under record locks and new",
        "records are added under a short file lock. When a table is held by",
        "another workstation you see a count-down while the desk tries again."}},
  };
  return kChapters;
}

}  // namespace

std::string manualText() {
  std::vector<std::string> out;
  out.push_back("VIRIVU HELP DESK  Version 4.00");
  out.push_back("User Manual");
  out.push_back("");
  out.push_back("TABLE OF CONTENTS");
  out.push_back("");
  // Pages are counted by chapter, not by length: the first chapter is page 1 and the eighth is
  // page 8.
  int page = 1;
  for (const Chapter& c : chapters()) {
    std::string title = c.title;
    // INTRODUCTION plus its blank is 13 characters, so 47 dots fill it to 60 and ".... 1" ends the
    // entry at 66. A title of 60 characters or more gets no filling but still has four dots before
    // its number.
    std::string entry = title + " ";
    while (entry.size() < 60) entry += '.';
    entry += ".... " + std::to_string(page);
    out.push_back(entry);
    page += 1;
  }
  out.push_back("END OF CONTENTS .... VIRIVU HELP DESK");
  out.push_back("");
  // Starts again at 1 so that the footers repeat the numbers given in the contents.
  page = 1;
  for (const Chapter& c : chapters()) {
    out.push_back("");
    out.push_back(std::string("\xFE ") + c.title);
    out.push_back("");
    for (const char* l : c.lines) out.push_back(l);
    out.push_back("");
    out.push_back("                                                         PAGE: " +
                  std::to_string(page++));
  }
  std::string text;
  for (const std::string& l : out) text += l + "\r\n";
  return text;
}

}  // namespace virivu::setup
