// The manual viewer: reading and searching the manual, its contents list, and a
// manual that is missing or empty.
#include <gtest/gtest.h>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "setup/manual.h"
#include "shell/help.h"
#include "shell/manual_viewer.h"
#include "shell/startup.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

namespace {

File openDoc(Station& st, const char* name = "VIRIVU.DOC") {
  auto f = st.s.files().open(name, Access::Read, Share::None);
  EXPECT_TRUE(f.ok());
  return std::move(f.value());
}

}  // namespace

TEST(ManualViewer, FindsATextAcrossABlockBorderIgnoringCase) {
  Station st;
  std::string doc(505, 'x');
  doc += "Needle In The Hay";  // bytes 505 to 521: across the border at 512
  doc += std::string(2000, 'y') + "needle in the hay";
  st.dir.write("VIRIVU.DOC", doc);
  File f = openDoc(st);
  EXPECT_EQ(shell::findInManual(f, "NEEDLE IN THE HAY", 0), std::optional<std::uint64_t>(505));
  EXPECT_EQ(shell::findInManual(f, "needle in the hay", 506), std::optional<std::uint64_t>(2522));
  EXPECT_EQ(shell::findInManual(f, "needle in the hay", 0, 505), std::nullopt);  // wrap-around bound
  EXPECT_EQ(shell::findInManual(f, "hay stack", 0), std::nullopt);
  // Every start position around several borders.
  for (std::size_t at = 420; at < 1200; at += 23) {
    std::string d(at, '.');
    d += "BORDERTEXT" + std::string(300, '.');
    st.dir.write("B.DOC", d);
    File b = openDoc(st, "B.DOC");
    EXPECT_EQ(shell::findInManual(b, "bordertext", 0), std::optional<std::uint64_t>(at)) << at;
  }
}

TEST(ManualViewer, TheContentsListOfTheInstallationsManual) {
  Station st;
  st.dir.write("VIRIVU.DOC", setup::manualText());
  File f = openDoc(st);
  auto chapters = shell::manualChapters(f);
  ASSERT_FALSE(chapters.empty());
  std::string doc = setup::manualText();
  for (const std::string& c : chapters) {
    EXPECT_EQ(c, desk::trimmed(c));
    EXPECT_EQ(c.find("...."), std::string::npos) << c;
    EXPECT_NE(doc.find("\xFE " + c), std::string::npos) << c;  // each one is a chapter heading
  }
  // A manual without a contents list has no chapters.
  st.dir.write("PLAIN.DOC", "Just text.\r\nINTRODUCTION ........ .... 1\r\n");
  File p = openDoc(st, "PLAIN.DOC");
  EXPECT_TRUE(shell::manualChapters(p).empty());
}

namespace {

// Runs help on a new context with F1 into the manual; `inViewer` handles each wait
// from the viewer's first screen on and answers true while it stays in the viewer.
int helpIntoManual(Station& st, std::function<void(int)> inViewer) {
  desk::setVar(st.s, "D_MODULE", Value::str("VIRIVU"));
  shell::registerDeskFunctions();
  data::selectArea(st.s, 15);
  EXPECT_TRUE(data::createFromStructure(st.s, "MORAHELP.$$$", "MORAHELP.DBF",
                                        {{"MODULE", 'C', 10},
                                         {"CALLPRG", 'C', 10},
                                         {"HELPVAR", 'C', 10},
                                         {"LASTDATE", 'D', 8},
                                         {"LASTUSER", 'C', 30},
                                         {"HELP_NOTE", 'M', 10}}));
  data::closeArea(st.s);
  data::selectArea(st.s, 1);
  int wait = 0, viewerWaits = 0;
  st.driver.onWait([&] {
    if (wait++ == 0) {
      st.driver.type(key::kF1);  // on the "No Online Help" box: straight to the manual
      return;
    }
    inViewer(viewerWaits++);
  });
  shell::MORAHELP(st.s, "EDITPIN", 3, "X_PIN");
  return viewerWaits;
}

}  // namespace

TEST(ManualViewer, AChapterFromTheContentsListAndBackToAnEmptyNoteThatCloses) {
  Station st;
  st.dir.write("VIRIVU.DOC", setup::manualText());
  File f = openDoc(st);
  auto chapters = shell::manualChapters(f);
  ASSERT_GE(chapters.size(), 2u);
  std::vector<std::string> list;
  std::string top, found;
  int waits = helpIntoManual(st, [&](int n) {
    if (n == 0) {
      top = st.row(0);
      st.driver.type(key::f(5));
    } else if (n == 1) {  // the pick list of the find dialog
      for (int r = 4; r <= 7; ++r) list.push_back(desk::trimmed(st.at(r, 9, 62)));
      st.driver.type({key::kDown, key::kDown, key::kEnter});
    } else if (n == 2) {
      for (int r = 0; r < 25; ++r) found += st.row(r) + "\n";
      st.driver.type(key::kEsc);
    }
  });
  EXPECT_EQ(waits, 3);  // after the viewer the empty note editor closed by itself
  EXPECT_EQ(desk::rtrimmed(top), " Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "Find Any String:");
  EXPECT_EQ(list[1], chapters[0]);
  EXPECT_EQ(list[2], chapters[1]);
  EXPECT_NE(found.find("\xFE " + chapters[1]), std::string::npos) << found;
}

TEST(ManualViewer, AFreeSearchTextAndAMissingOrEmptyManual) {
  {
    Station st;
    std::string doc = "FIRST LINE\r\n" + std::string(3000, '-') + "\r\nThe REFER.CFG counter\r\n" +
                      std::string(3000, '=');
    st.dir.write("VIRIVU.DOC", doc);
    std::string list0, found;
    helpIntoManual(st, [&](int n) {
      if (n == 0) st.driver.type(key::f(5));
      if (n == 1) {
        // No contents list: "Find Any String: " is the only entry.
        list0 = desk::trimmed(st.at(4, 9, 60)) + "|" + desk::trimmed(st.at(5, 9, 60));
        st.driver.type({key::kDown, key::kEnter});
      }
      if (n == 2) st.driver.typeText("refer.cfg\r");  // "Find String: " (upper case)
      if (n == 3) {
        for (int r = 0; r < 25; ++r) found += st.row(r);
        st.driver.type(key::kEsc);
      }
    });
    EXPECT_EQ(list0, "Find Any String:|");
    EXPECT_NE(found.find("The REFER.CFG counter"), std::string::npos);
  }
  {
    Station st;  // no manual: the viewer only redraws
    int waits = helpIntoManual(st, [&](int) { st.driver.type(key::kEsc); });
    EXPECT_EQ(waits, 0);
  }
  {
    Station st;
    st.dir.write("VIRIVU.DOC", "");
    std::string shown;
    helpIntoManual(st, [&](int n) {
      if (n == 0) shown = st.row(1);
      st.driver.type(key::kEsc);
    });
    EXPECT_NE(shown.find(" End or Beginning of File! "), std::string::npos) << shown;
  }
}

TEST(ManualViewer, ANoteTypedBeforeReadingTheManualIsKept) {
  Station st;
  st.dir.write("VIRIVU.DOC", setup::manualText());
  desk::setVar(st.s, "D_MODULE", Value::str("VIRIVU"));
  shell::registerDeskFunctions();
  data::selectArea(st.s, 15);
  ASSERT_TRUE(data::createFromStructure(st.s, "MORAHELP.$$$", "MORAHELP.DBF",
                                        {{"MODULE", 'C', 10},
                                         {"CALLPRG", 'C', 10},
                                         {"HELPVAR", 'C', 10},
                                         {"LASTDATE", 'D', 8},
                                         {"LASTUSER", 'C', 30},
                                         {"HELP_NOTE", 'M', 10}}));
  data::closeArea(st.s);
  data::selectArea(st.s, 1);
  int wait = 0;
  std::string afterManual;
  st.driver.onWait([&] {
    switch (wait++) {
      case 0: st.driver.type(' '); break;                        // the "no help" box
      case 1: st.driver.typeText("Call back after 5pm"); break;  // the note
      case 2: st.driver.type(key::kF1); break;                   // the manual
      case 3: st.driver.type(key::kEsc); break;                  // and back
      case 4:
        afterManual = st.row(2);
        st.driver.type(key::kCtrlW);
        break;
    }
  });
  shell::MORAHELP(st.s, "CLOSEPIN", 0, "RESOLUTION");
  EXPECT_EQ(wait, 5);
  EXPECT_EQ(afterManual.substr(1, 19), "Call back after 5pm");
  data::selectArea(st.s, 1);
  ASSERT_TRUE(data::openTable(st.s, "MORAHELP.DBF", false));
  data::goTop(st.s);
  EXPECT_EQ(data::fieldValue(st.s, "HELP_NOTE")->asStr(), "Call back after 5pm");
}

// End shows the manual's last block and waits there (not a page past the end).
TEST(ManualViewer, EndShowsTheLastBlock) {
  Station st;
  std::string doc;
  for (int i = 0; i < 60; ++i) doc += "line " + std::to_string(i) + " of the manual\r\n";
  doc += "THE LAST LINE OF THE MANUAL\r\n";
  st.dir.write("VIRIVU.DOC", doc);
  std::string shown;
  int waits = helpIntoManual(st, [&](int n) {
    if (n == 0) st.driver.type(key::kEnd);
    if (n == 1) {
      for (int r = 0; r < 25; ++r) shown += st.row(r) + "\n";
      st.driver.type(key::kEsc);
    }
    if (n > 1) st.driver.type(key::kEsc);
  });
  EXPECT_EQ(waits, 2);
  EXPECT_NE(shown.find("THE LAST LINE OF THE MANUAL"), std::string::npos) << shown;
}

TEST(ManualViewer, TheKeySummaryLeavesThePagingWhereItWas) {
  // The screen after Space, with and without the key summary (F1) before it.
  auto pageAfter = [](bool summary) {
    Station st;
    st.dir.write("VIRIVU.DOC", setup::manualText());
    std::vector<std::string> rows;
    // The key that ends the summary goes back to paging, which shows the next block.
    const int shown = summary ? 2 : 1;
    helpIntoManual(st, [&](int n) {
      if (n < shown) {
        st.driver.type(summary && n == 0 ? key::kF1 : ' ');
      } else {
        if (rows.empty())
          for (int r = 0; r < 25; ++r) rows.push_back(st.row(r));
        st.driver.type(key::kEsc);
      }
    });
    return rows;
  };
  const std::vector<std::string> plain = pageAfter(false), afterSummary = pageAfter(true);
  ASSERT_EQ(plain.size(), 25u);
  EXPECT_EQ(afterSummary, plain);
}
