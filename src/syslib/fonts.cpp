#include "syslib/fonts.h"

#include <string>

#include "runtime/expr/functions.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::syslib {

void FFONTS(runtime::Session& s, int font) {
  static const char* kFonts[] = {"FLOLDENG",  "FLAVANTGRD", "FLBAUHAUS", "FLBODONI",
                                 "FLBROADWAY", "FLSCRIPT1", "FLSCRIPT2", "FLCALLIGRA",
                                 "FLGARAMOND", "FLLEGEND",  "FLPERCY",   "FLPARKAVE",
                                 "FLCOMPUTER", "FLITALIC1", "FLITALIC2", "FLDIGITAL",
                                 "FLROMANY"};
  runtime::Screen& scr = s.screen();
  const char* fn = font == 1 ? "FLRESET" : (font >= 2 && font <= 18) ? kFonts[font - 2] : nullptr;
  if (!fn) return;
  std::string saved = scr.saveAll();
  const runtime::FunctionRegistry::Entry* e = runtime::functions().find(fn);
  if (e) {
    runtime::Call call(s, {}, fn);
    runtime::Value ignored;
    e->fn(call, ignored);
  }
  if (font == 1) scr.clearAll();
  scr.restoreAll(saved);
}

}  // namespace virivu::syslib
