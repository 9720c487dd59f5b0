// The notes of the current call: the editor's rows at the notes screen size, Esc
// keeping the text, and the import of a text file with its limits.
#include <gtest/gtest.h>

#include "calls/notes.h"
#include "calls_support.h"
#include "desk/vars.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/table/table_test_util.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::CallDesk;
using vt::Row;

// Each case sets one screen size and expects the legend two rows and the position one row short of
// it. With rows counted from 0, a 43-row screen has them on rows 41 and 42, the last being the
// bottom row.
TEST(CallNotes, AtTwentyFiveRowsTheEditorEndsOnRow22AndEscKeepsTheText) {
  struct Case {
    int smode;
    int legend, position;
  } cases[] = {{25, 23, 24}, {43, 41, 42}, {50, 48, 49}};
  for (const Case& k : cases) {
    CallDesk c;
    c.openCall(c.pin());
    int rows = 0;
    std::string legend, position, header;
    int blackGaps = 0;  // calendar cells between days not in the calendar's colour
    c.d.run({
        [&] {
          desk::setVar(c.s(), "D_SMODE", Value::num(k.smode));
          c.type({key::kAltN});
        },
        [&] {
          rows = c.s().screen().rows();
          legend = c.d.st.driver.trimmedRow(k.legend);
          // The position is read before any text is typed, so it shows the new note's empty state,
          // 1/0.
          position = c.row(k.position).substr(65, 11);
          header = c.row(1).substr(3, 53);
          const auto calendar = c.s().screen().cell(1, 59).attr;  // the weekday heading
          // The calendar has up to six week rows, 3 to 8. The checked column is 61 + 3 * wd, so
          // the seven gaps lie at 61, 64 and so on to 79, and a single cell in another colour
          // makes the count nonzero.
          for (int r = 3; r <= 8; ++r)
            for (int wd = 0; wd < 7; ++wd)
              blackGaps += c.s().screen().cell(r, 61 + 3 * wd).attr != calendar;
          c.typeText("Printer jams on page two");
          // The step after this Esc expects 25 rows in every case, so leaving the editor must also
          // undo the larger notes screen.
          c.type({key::kEsc});
        },
        [&] { EXPECT_EQ(c.s().screen().rows(), 25); },
    });
    EXPECT_EQ(rows, k.smode);
    EXPECT_EQ(blackGaps, 0) << k.smode;
    EXPECT_EQ(legend, "Esc (Exit)   F1 (Help)   F2 (Import)") << k.smode;
    EXPECT_EQ(position, "1/0        ") << k.smode;
    EXPECT_EQ(header.substr(0, 4), "Name");
    EXPECT_EQ(header.substr(45, 8), "<OPEN>  ");
    EXPECT_EQ(vt::text(c.rows("INCIDENT").at(0), "NOTES"), "Printer jams on page two") << k.smode;
  }
  // A display shorter than the notes screen size: the layout of the rows it has.
  EXPECT_EQ(calls::noteLayout(25).bottom, 22);
  EXPECT_EQ(calls::noteLayout(25).position, 24);
}

TEST(CallNotes, ImportTakesA32000ByteTextAndRefusesTheRest) {
  std::string line = std::string(70, 'a') + "\r\n";
  std::string ok;
  while (ok.size() + line.size() <= 32000) ok += line;
  // A line is 72 bytes with its CR LF, so the loop stops at 444 lines or 31968 bytes, and 32 more
  // bytes make exactly 32000. BIG.TXT adds one byte to that, which puts it just over the limit.
  ok += std::string(32000 - ok.size(), 'b');
  struct Case {
    const char* file;
    std::string bytes;  // empty: the file is not there
    const char* message;
  } cases[] = {
      {"OK.TXT", ok, nullptr},
      {"BIG.TXT", ok + "c", "File exceeds limit of 32K..."},
      {"CTRL.TXT", "text with a \x07 bell", "Not a Text File, or contains control characters..."},
      {"GONE.TXT", "", "File not found..."},
  };
  for (const Case& k : cases) {
    CallDesk c;
    c.openCall(c.pin());
    if (!k.bytes.empty()) c.d.st.dir.write(k.file, k.bytes);
    std::string prompt, message;
    std::vector<Tone> tones;
    std::vector<std::function<void()>> steps{[&] { c.type({key::kAltN}); }, [&] { c.type({key::kF2}); },
                                             [&] {
                                               prompt = c.row(14).substr(5, 17);
                                               c.typeText(std::string(k.file) + "\r");
                                               // Tones sounded up to here are thrown away, so that
                                               // the two counted in the next step belong to the
                                               // refusal message alone.
                                               c.d.takeTones();
                                             }};
    // Only a refused file gets a step for its message. The accepted text goes straight on to the
    // Esc.
    if (k.message)
      steps.push_back([&] {
        message = c.d.st.driver.trimmedRow(14);
        tones = c.d.takeTones();
      });
    steps.push_back([&] { c.type({key::kEsc}); });
    steps.push_back([] {});
    c.d.run(steps);
    EXPECT_EQ(prompt, "Enter FILE NAME: ");
    std::string notes = vt::text(c.rows("INCIDENT").at(0), "NOTES");
    if (k.message) {
      EXPECT_NE(message.find(k.message), std::string::npos) << k.file << ": " << message;
      EXPECT_EQ(tones.size(), 2u) << k.file;
      EXPECT_EQ(notes, "") << k.file;
    } else {
      // The text expected back still has its CR LF pairs, although importKeys turns each pair into
      // one CR. The comparison therefore also covers the line ends being restored in the stored
      // note.
      EXPECT_EQ(notes, vt::rtrim(ok)) << "the note holds " << notes.size() << " bytes";
    }
  }
}

TEST(CallNotes, ImportedLineEndsBecomeEnterAndControlBytesGo) {
  // CR LF has to give one Enter and not two, while a lone LF or a lone CR gives one each. The tab
  // stays and the closing 0x1A is dropped.
  EXPECT_EQ(calls::importKeys("a\r\nb\nc\rd\te\x1a"), "a\rb\rc\rd\te");
}

// A note whose memo file was cut short inside it is not shown as though it were
// whole: row 24 says it is damaged, and the editor does not open over it.
TEST(CallNotes, ANoteCutShortInItsMemoFileIsSaidToBeDamaged) {
  CallDesk c;
  c.openCall(c.pin());
  // The text is 908 bytes long, so a cut 100 bytes before its end still falls well inside it.
  c.change("INCIDENT", "PIN", c.pin(), {{"NOTES", Value::str(std::string(900, 'n') + " the end")}});
  std::string dbt = (c.dir() / "INCIDENT.DBT").string();
  std::string bytes = virivu::runtime::testing::slurp(dbt);
  // A memo text ends with two 0x1A bytes, and the last such pair in the file is taken as this
  // note's end. With the pair right behind the text, the cut removes it along with " the end" and
  // 92 of the n's, leaving 808.
  std::size_t end = bytes.rfind("\x1A\x1A");
  ASSERT_NE(end, std::string::npos);
  virivu::runtime::testing::spit(dbt, bytes.substr(0, end - 100));
  std::string said;
  bool edited = false;
  c.d.run({
      [&] { c.type({key::kAltN}); },
      [&] {
        said += c.row(24);
        // Row 23 is where the editor's legend stands on a 25-row screen, as the first test shows,
        // so finding F2 (Import) there means that the editor opened.
        edited = edited || c.row(23).find("F2 (Import)") != std::string::npos;
      },
  });
  EXPECT_NE(said.find("This note is damaged"), std::string::npos) << said;
  EXPECT_FALSE(edited) << "the editor opened over the cut note";
}
