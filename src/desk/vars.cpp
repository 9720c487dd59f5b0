/*
 * Looks variables up by name in the station's memvars and checks the type before reading the
 * value, so a missing or mistyped variable ends in the fallback. The colour helpers build on
 * strVar(): useColor() applies a setting and returns the previous one as text for restoreColor().
 */
#include "desk/vars.h"

#include <cmath>

#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::desk {

std::string strVar(Session& s, std::string_view name, std::string_view fallback) {
  const runtime::Value* v = s.memvars().find(name);
  if (!v || !v->isStr()) return std::string(fallback);
  return v->asStr();
}

double numVar(Session& s, std::string_view name, double fallback) {
  const runtime::Value* v = s.memvars().find(name);
  if (!v || !v->isNum()) return fallback;
  return v->asNum();
}

bool logVar(Session& s, std::string_view name, bool fallback) {
  const runtime::Value* v = s.memvars().find(name);
  if (!v || !v->isLogical()) return fallback;
  return v->asLogical();
}

void setVar(Session& s, std::string_view name, const runtime::Value& v) { s.memvars().assign(name, v); }

std::string colorOf(Session& s, std::string_view colorVar) { return strVar(s, colorVar); }

std::string useColor(Session& s, std::string_view colorVarOrSetting) {
  std::string setting = colorVarOrSetting.find('/') != std::string_view::npos
                            ? std::string(colorVarOrSetting)
                            : colorOf(s, colorVarOrSetting);
  runtime::Screen& scr = s.screen();
  std::string before = runtime::colorSettingText(scr.color());
  // A colour variable that is missing or not text leaves the colour alone, yet the caller still
  // gets text it can restore.
  if (!setting.empty()) {
    auto r = scr.setColor(setting);
    (void)r;  // a malformed setting leaves the colour as it was
  }
  return before;
}

void restoreColor(Session& s, const std::string& setting) {
  auto r = s.screen().setColor(setting);
  (void)r;
}

std::string numText(double n) {
  double r = std::round(n);
  // The bound is tested before the cast, so a huge or infinite value never reaches long long.
  if (r == n && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(r));
  // The text has six decimals: 2.5 arrives as "2.500000" and ends as "2.5".
  std::string t = std::to_string(n);
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

}  // namespace virivu::desk
