#include "shell/error_menu.h"

#include <cstdio>
#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/files/dos_error.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/menu.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"
#include "shell/desk_main.h"
#include "shell/error_log.h"

namespace virivu::shell {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

using namespace runtime;

namespace {

constexpr int kLeft = 17;
constexpr int kRight = 62;
constexpr int kTextCol = 19;
constexpr int kTextWidth = 42;  // columns 19 to 60
const char* const kCrLf = "\r\n";

bool isPrinterError(const ErrorDescription& e) { return e.genCode == gen::kPrint; }
bool hasArgs(const ErrorDescription& e) { return e.args && !e.args->empty(); }

std::string descriptionOf(const ErrorDescription& e) {
  return e.description.empty() ? genCodeText(e.genCode) : e.description;
}

std::string titleOf(const ErrorDescription& e) {
  if (isPrinterError(e)) return "Printer error";
  switch (e.severity) {
    case 3: return "Severe error";
    case 2: return "Error";
    case 1: return "Warning";
    default: return "Message";
  }
}

// Installs DUPLERROR for errors raised while the box is up; puts the previous
// handler back however ERRORMENU is left.
class HandlerSwap {
 public:
  explicit HandlerSwap(Session& s) : s_(s), saved_(s.errorHandler()) {
    s_.setErrorHandler([](Session& ss, const ErrorDescription& e) -> ErrorAction { DUPLERROR(ss, e); });
  }
  ~HandlerSwap() { s_.setErrorHandler(saved_); }
  HandlerSwap(const HandlerSwap&) = delete;
  HandlerSwap& operator=(const HandlerSwap&) = delete;

 private:
  Session& s_;
  ErrorHandler saved_;
};

// The call chain from the innermost procedure outward, as "NAME (line)".
std::vector<std::string> callers(Session& s) {
  std::vector<std::string> out;
  const auto& st = s.callStack();
  for (auto it = st.rbegin(); it != st.rend(); ++it)
    out.push_back(std::string(it->proc) + " (" + std::to_string(it->line) + ")");
  return out;
}

// Shows the box once, logging as it goes; returns the chosen letter.
// The box's bottom row: the frame's top at t, the rows of the description (a call
// chain cut at row 19), the choice row, then the bottom.
int boxBottom(const ErrorDescription& e, int t, std::size_t chainSize) {
  const bool printer = isPrinterError(e);
  int rows = printer ? 2 : 1 + (e.osCode != 0) + !e.operation.empty() + hasArgs(e) + !e.fileName.empty();
  int shown = 0;
  for (std::size_t i = 0; i < chainSize; ++i)
    if (t + 1 + rows + shown < 20) ++shown;
  if (!printer) rows += shown + 1;  // the callers and the closing line
  return t + 1 + rows + 2;          // frame top row, choice row, then the bottom
}

// The description of an error other than the printer's, from `row` on, each line
// also written to the error log.
void describe(Session& s, const ErrorDescription& e, const std::vector<std::string>& chain, int row) {
  Screen& sc = s.screen();
  auto line = [&](const std::string& text) {
    sc.say(row, kTextCol, PAD(text, kTextWidth));
    ++row;
    return text;
  };
  std::string code = "Code " + std::to_string(e.genCode) + ": " + descriptionOf(e);
  sc.say(row, kTextCol, PAD(code, kTextWidth));
  ERLOGWR(s, code);
  if (e.tries > 1) {
    std::string retry = "(retry " + std::to_string(e.tries) + ")";
    sc.say(row, 48, "  " + retry);
    ERLOGWR(s, retry);
  }
  ERLOGWR(s, kCrLf);
  ++row;
  if (e.osCode != 0)
    ERLOGWR(s, line("Dos error " + std::to_string(e.osCode) + ": " + dosErrorText(e.osCode)) + kCrLf);
  if (!e.operation.empty()) ERLOGWR(s, line("Operation attempted: " + e.operation) + kCrLf);
  if (hasArgs(e)) {
    const Array& a = *e.args;
    std::string first = "Arguments: " + ERRDISPARG(s, a[0]);
    std::string second = a.size() > 1 ? "& " + ERRDISPARG(s, a[1]) : "";
    // The first argument is cut at column 50, the second at column 60.
    sc.say(row, kTextCol, PAD(first, 50 - kTextCol) + PAD(second, 61 - 50));
    ++row;
    ERLOGWR(s, first + second + kCrLf);
  }
  if (!e.fileName.empty()) {
    // A long path keeps its end in the box, where the file's own name is; the log
    // has it whole.
    const std::string label = "Filename: ";
    const std::size_t room = kTextWidth - label.size();
    std::string shown = e.fileName;
    if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
    line(label + shown);
    ERLOGWR(s, label + e.fileName + kCrLf);
  }
  if (!chain.empty()) {
    ERLOGWR(s, std::string("Called from: "));
    sc.say(row, kTextCol, PAD("Called from: ", kTextWidth));
    bool first = true;
    for (const std::string& c : chain) {
      ERLOGWR(s, (first ? "" : "             ") + c + kCrLf);
      if (row < 20) {
        if (!first) sc.say(row, kTextCol, PAD("", kTextWidth));
        sc.say(row, 32, c);
        ++row;
      }
      first = false;
    }
  }
  line("Please notify the developer of this error.");
}

// The choice row inside its single frame, whose bottom ends sit on the box; the
// choices the error allows are offered, the others shown. Returns the chosen letter
// (Esc: S).
char askChoice(Session& s, const ErrorDescription& e, int bottom) {
  Screen& sc = s.screen();
  const int choiceRow = bottom - 1;
  sc.say(choiceRow - 1, 23, "\xDA" + std::string(32, '\xC4') + "\xBF");
  sc.say(choiceRow, 23, "\xB3" + std::string(32, ' ') + "\xB3");
  sc.say(bottom, 23, "\xCF");
  sc.say(bottom, 56, "\xCF");
  const bool intensity = s.set().intensity;
  s.set().intensity = true;
  struct Choice {
    const char* text;
    int col;
    bool selectable;
  };
  const Choice choices[] = {{"Retry", 25, e.canRetry},
                            {"Ignore", 31, e.canDefault},
                            {"Fail", 38, true},
                            {"Screen", 43, true},
                            {"Abort", 50, true}};
  std::vector<MenuPrompt> prompts;
  for (const Choice& c : choices) {
    if (c.selectable) prompts.push_back(MenuPrompt{choiceRow, c.col, c.text, ""});
    else sc.say(choiceRow, c.col, c.text);
  }
  int pick = 1;
  // The choices carry no messages: the message row stays as it is behind the box.
  const int messageRow = s.set().messageRow;
  s.set().messageRow = 0;
  int chosen = lightBarMenu(s, prompts, pick, HotKeyCall{"ERRORMENU", 0, ""});
  s.set().messageRow = messageRow;
  s.set().intensity = intensity;
  return chosen == 0 ? 'S' : prompts[static_cast<std::size_t>(chosen - 1)].text[0];
}

// Shows the box once, logging as it goes; returns the chosen letter.
char showBox(Session& s, const ErrorDescription& e) {
  Screen& sc = s.screen();
  ColorScope color(s, "N/G");
  const bool printer = isPrinterError(e);
  const int t = errorBoxTop(errorBoxHeight(s, e));
  const std::string title = titleOf(e);
  const std::vector<std::string> chain = printer ? std::vector<std::string>{} : callers(s);
  if (!printer) {
    ERLOGWR(s, std::string(kCrLf) + "*** " + upper(title) + " ON " +
                   dateToText(s.clock().today(), s.set().century) + " AT " + s.clock().time() + " ***" +
                   kCrLf);
  }
  const int bottom = boxBottom(e, t, chain.size());

  std::string area = sc.save(t, kLeft, bottom, kRight);
  sc.clear(t, kLeft, bottom, kRight);
  sc.box(t, kLeft, bottom, kRight, kFrameDouble, sc.attr());
  if (!e.subsystem.empty()) {
    std::string sub = e.subsystem + "/" + std::to_string(e.subCode);
    sc.say(t, 18, "\xB5" + title + ": " + sub + "\xC6");
    if (!printer) ERLOGWR(s, sub + kCrLf);
  }
  if (printer) {
    sc.say(t + 1, kTextCol, PAD("Please check the printer to be sure that", kTextWidth));
    sc.say(t + 2, kTextCol, PAD("it is turned on and ready to print.", kTextWidth));
  } else {
    describe(s, e, chain, t + 1);
  }

  char letter = askChoice(s, e, bottom);
  ERLOGWR(s, std::string("User choice = ") + letter + kCrLf);
  sc.restore(t, kLeft, bottom, kRight, area);
  return letter;
}

}  // namespace

int errorBoxHeight(Session& s, const ErrorDescription& e) {
  int h = 5;
  if (isPrinterError(e)) return h;
  h += static_cast<int>(s.callStack().size());
  h += !e.operation.empty();
  h += hasArgs(e);
  h += !e.fileName.empty();
  h += e.osCode != 0;
  return h;
}

int errorBoxTop(int height) { return height < 24 ? (24 - height) / 2 : 0; }

void ERRORSYS(Session& s) { s.setErrorHandler(ERRORMENU); }

ErrorAction ERRORMENU(Session& s, const ErrorDescription& e) {
  Screen& sc = s.screen();
  if (!sc.setMode(25)) sc.clearAll();
  sc.clearAll();
  if (e.genCode == gen::kZeroDiv) return ErrorAction::Default;
  // Another station holds the file or its append lock: NETERR() tells the caller.
  if ((e.genCode == gen::kOpen && e.osCode == dos::kSharingViolation && e.canDefault) ||
      (e.genCode == gen::kAppendLock && e.canDefault)) {
    data::setNetErr(s, true);
    return ErrorAction::Default;
  }

  HandlerSwap swap(s);
  closeErrorLog(s);
  if (!isPrinterError(e)) {
    int n = nextErrorLogNumber(s);
    if (n >= kMaxErrorLogs) {
      sc.setCursor(0, 0);
      sc.say(0, 0, "");
      eraseErrorLogs(s);
    } else {
      // A log that cannot be created leaves NLOGFILE at -1; the box still comes.
      (void)openErrorLog(s, n);
    }
  }
  for (;;) {
    char c = showBox(s, e);
    closeErrorLog(s);
    switch (c) {
      case 'R': return ErrorAction::Retry;
      case 'I': return ErrorAction::Default;
      case 'F': throw BreakException(descriptionOf(e));
      case 'A': sc.setCursorShape(CursorShape::Underline); throw QuitException{1};
      default:  // Screen: the screen behind the box until a key, then the box again
        s.keyboard().wait();
        break;
    }
  }
}

void DUPLERROR(Session& s, const ErrorDescription& e) {
  std::string where;
  if (!s.callStack().empty()) {
    const Frame& f = s.callStack().back();
    where = std::string(f.proc) + " (" + std::to_string(f.line) + ")";
  }
  std::string text = "Error (" + trimmed(descriptionOf(e)) + ") at " + where;
  Screen& sc = s.screen();
  int r = sc.row() < sc.maxRow() ? sc.row() + 1 : sc.maxRow();
  sc.say(r, 0, text);
  sc.flush();
  exitNote(s) = text;
  throw QuitException{1};
}

}  // namespace virivu::shell
