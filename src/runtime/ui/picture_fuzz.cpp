// Fuzz target: pictures. The input is a picture, a NUL, then keys typed into an
// entry field. Every kind of value is shown through the picture (TRANSFORM) and
// edited through it in an entry field: the buffer is what the value gives under the
// picture, typing, moving and deleting keep the cursor inside it, and the value the
// buffer stands for is written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/session/session.h"
#include "runtime/ui/entry_field.h"
#include "runtime/value/format.h"
#include "runtime/value/value.h"

using namespace virivu::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t nul = in.find('\0');
  std::string picture(in.substr(0, nul));
  std::string_view keys = nul == std::string_view::npos ? std::string_view{} : in.substr(nul + 1);
  if (picture.size() > 300 || keys.size() > 500) return 0;
  Settings set;
  const Value values[] = {Value::str("ab c1-9 xyz"),
                          Value::str(""),
                          Value::num(-1234.567, 10, 3),
                          Value::num(0, 6, 2),
                          Value::num(1e15),
                          Value::date(2461000),
                          Value::date(0),
                          Value::logical(true)};
  std::string out;
  for (const Value& v : values) {
    transform(out, v, picture, set);
    Value var = v;
    EntryField f = EntryField::over("x", 0, 0, var, picture);
    f.setFocus(set, YearWindow{});
    for (unsigned char k : keys) {
      switch (k % 12) {
        case 0: f.left(); break;
        case 1: f.right(); break;
        case 2: f.backspace(); break;
        case 3: f.del(); break;
        case 4: f.home(); break;
        case 5: f.end(); break;
        case 6: f.wordLeft(); break;
        case 7: f.delWordRight(); break;
        case 8: f.toDecPos(); break;
        default: f.input(static_cast<char>(k), (k & 1) != 0); break;
      }
      if (f.pos() < 0 || f.pos() > static_cast<int>(f.buffer().size())) __builtin_trap();
    }
    (void)f.badDate();
    f.assign();
    (void)f.width();
  }
  return 0;
}
