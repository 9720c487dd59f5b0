#include "desk/actions.h"

#include <map>
#include <mutex>

namespace virivu::desk {

namespace {

struct Registry {
  std::mutex m;
  std::map<std::string, MenuProc, std::less<>> procs;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void registerMenuProc(std::string_view name, MenuProc proc) {
  Registry& r = registry();
  std::lock_guard l(r.m);
  r.procs[std::string(name)] = std::move(proc);
}

void unregisterMenuProc(std::string_view name) {
  Registry& r = registry();
  std::lock_guard l(r.m);
  auto it = r.procs.find(name);
  if (it != r.procs.end()) r.procs.erase(it);
}

const MenuProc* menuProc(std::string_view name) {
  Registry& r = registry();
  std::lock_guard l(r.m);
  auto it = r.procs.find(name);
  return it == r.procs.end() || !it->second ? nullptr : &it->second;
}

bool runMenuProc(Session& s, std::string_view name) {
  MenuProc copy;  // taken under the lock: the procedure may register others
  {
    Registry& r = registry();
    std::lock_guard l(r.m);
    auto it = r.procs.find(name);
    if (it == r.procs.end() || !it->second) return false;
    copy = it->second;
  }
  copy(s);
  return true;
}

const std::vector<std::string>& menuProcNames() {
  static const std::vector<std::string> names = {
      "EDITPIN", "INCOMING", "CLOSEPIN", "EDITNOTE", "SCMENU",  "REPORTS", "OPENPIN",
      "PINBROW", "HISTORY",  "CUSTOMER", "CONFIG",   "DISPPIN", "FSHOAPPS"};
  return names;
}

std::vector<std::string> missingMenuProcs() {
  std::vector<std::string> out;
  for (const std::string& n : menuProcNames())
    if (!menuProc(n)) out.push_back(n);
  return out;
}

}  // namespace virivu::desk
