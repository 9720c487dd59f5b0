// virivu-gallery: draws the screen elements of the desk in the real terminal, to see
// (and test) box characters, browse separators, colours and blinking.
//   --fail     ends with an error after the first key, to check the terminal is restored
//   --help     the options;  --version  the version
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/browse.h"

using namespace virivu::runtime;

namespace {

void gallery(Session& s, bool fail) {
  Screen& sc = s.screen();
  (void)sc.setColor("W+/N,N/W");
  sc.clearAll();
  sc.setCursorShape(CursorShape::None);
  sc.box(0, 0, 9, 79, kFrameDouble, 0x09);  // BLUE: "B+/n"
  sc.put(0, 26, "[ SELECT INCOMING PHONE CALL ]", 0x1F);
  sc.box(11, 0, 20, 39, kFrameSingle, 0x0F);
  sc.put(12, 2, "Colours:", 0x0F);
  for (int c = 0; c < 16; ++c)
    sc.put(13 + c / 8, 2 + (c % 8) * 4, " \xDB\xDB ", static_cast<std::uint8_t>(c));
  sc.put(16, 2, "\xB0\xB1\xB2\xDB \x18\x19\x1A\x1B \xC4\xD2\xC4 \xBA \xC9\xCD\xBB", 0x0E);
  sc.put(24, 0, "Could not open the Incoming Log Database!", 0x8C);  // RBLINK: blinking red
  VectorSource rows({{"11111111111", "ST1", "CAT ONE"},
                     {"22222222222", "ST2", "CAT TWO"},
                     {"33333333333", "ST3", "CAT THREE"}});
  Browse b;
  b.top = 1;
  b.left = 1;
  b.bottom = 8;
  b.right = 78;
  b.columns = {{"PIN", 11}, {"STATION", 8}, {"CATEGORY", 20}};
  b.userFunc = [&](int mode, int) {
    if (mode != kBrowseKey) return kBrowseGoOn;
    if (fail) throw std::runtime_error("the gallery was asked to fail");
    return s.keyboard().lastKey() == key::kEsc ? kBrowseEnd : kBrowseGoOn;
  };
  browse(s, rows, b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::puts(
        "Usage: virivu-gallery [--fail | --help | --version]\n"
        "Draws the desk's screen elements in this terminal; Esc ends it.\n"
        "  --fail     end with an error after the first key (the terminal is restored)\n"
        "  --help     this text\n"
        "  --version  the version");
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("virivu-gallery 4.00");
    return 0;
  }
  bool fail = argc > 1 && std::strcmp(argv[1], "--fail") == 0;
  auto t = Terminal::open();
  if (!t) {
    std::fprintf(stderr, "virivu-gallery: %s\n", t.failure().message.c_str());
    return 1;
  }
  try {
    Session s;
    installBackend(s, Backend{*t, *t});
    gallery(s, fail);
  } catch (const std::exception& e) {
    (*t)->close();
    std::fprintf(stderr, "virivu-gallery: %s\n", e.what());
    return 1;
  }
  (*t)->close();
  return 0;
}
