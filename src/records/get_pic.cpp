/*
 * Builds the entry picture of a field or expression from its value on the current record: texts by
 * length and name, numbers by their displayed form, other types none.
 */
#include <string>

#include "records/key_search.h"
#include "runtime/expr/expr.h"
#include "runtime/value/format.h"

namespace virivu::records {
using namespace records;

using namespace runtime;

bool ISDATA(int key) { return key >= 32 && key < 249 && key != ';'; }

std::string GET_PIC1(Session& s, std::string_view field) {
  // TYPE() first: a name that is no field or expression gets no picture and raises
  // no error.
  std::string type = typeOfText(s, field);
  if (type != "C" && type != "N") return "";
  Value v;
  evalText(s, field, v);
  if (type == "C" && v.isStr()) {
    const int len = static_cast<int>(v.asStr().size());
    std::string pic = "@KS" + std::to_string(len < 78 ? len : 78);
    if (std::string_view("GL_ENTRY,CREDIT,DEBIT").find(field) != std::string_view::npos)
      pic = "XXXXX-XXXXXX";
    // Later tests override earlier ones: a 30-character field starts as @KS30 and becomes @S20,
    // and a name containing PHONE replaces either.
    if (len >= 21) pic = "@S20";
    if (field.find("PHONE") != std::string_view::npos) pic = "999-999-9999 9999999";
    return pic;
  }
  if (type == "N" && v.isNum()) {
    std::string shown;
    formatNumberDefault(shown, v, s.set());
    auto point = shown.find('.');
    if (point == std::string::npos) return std::string(shown.size(), '9');
    // A displayed 1234.50 gives 9999.99; leading blanks count as digit places too.
    return std::string(point, '9') + "." + std::string(shown.size() - point - 1, '9');
  }
  return "";
}

}  // namespace virivu::records
