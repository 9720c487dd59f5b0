/*
 * Stores memory variables in a hash map from the shortened upper-case name to a stack of
 * variables. A public sits at the bottom of its stack and privates lie above it by rising level,
 * so lookups need only the top entry. Declaring adds to a stack, while popLevel() and release()
 * take from its top and so uncover what was hidden. Changes to the set of variables renew the
 * generation number, but assigning to an existing variable does not.
 */
#include "runtime/memvar/memvar.h"

#include <algorithm>
#include <unordered_map>

#include "runtime/expr/expr.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

namespace {
constexpr std::size_t kSignificant = 10;

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

// "customer_name" becomes "CUSTOMER_N", so names that differ only after the tenth character share
// one stack.
std::string memvarKey(std::string_view name) {
  std::string k;
  std::size_t n = std::min(name.size(), kSignificant);
  k.reserve(n);
  for (std::size_t i = 0; i < n; ++i) k.push_back(up(name[i]));
  return k;
}

bool memvarMatches(std::string_view name, std::string_view pattern) {
  std::size_t i = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    char c = up(pattern[p]);
    // The first '*' decides the match, even with nothing left of the name: "d_*" accepts "D_" but
    // not "D".
    if (c == '*') return true;
    if (i >= name.size()) return false;
    if (c != '?' && c != up(name[i])) return false;
    ++i;
  }
  return i == name.size();
}

struct Memvars::Var {
  std::string name;  // upper case, at most 10 characters
  Value value;
  int level = 0;  // -1 for a public variable
  std::uint64_t order = 0;
};

// Each Var has its own heap allocation, so pointers from find() survive both growth of a stack and
// rehashing of the map.
struct Memvars::Impl {
  // Per name, the variables of that name: the visible one is the last.
  std::unordered_map<std::string, std::vector<std::unique_ptr<Var>>> byName;
  std::uint64_t nextOrder = 0;

  Var* top(const std::string& key) const {
    auto it = byName.find(key);
    if (it == byName.end() || it->second.empty()) return nullptr;
    return it->second.back().get();
  }
};

Memvars::Memvars() : impl_(std::make_unique<Impl>()), generation_(nextGeneration()) {}
Memvars::~Memvars() = default;

Value* Memvars::find(std::string_view name) {
  Var* v = impl_->top(memvarKey(name));
  return v ? &v->value : nullptr;
}

const Value* Memvars::find(std::string_view name) const {
  Var* v = impl_->top(memvarKey(name));
  return v ? &v->value : nullptr;
}

bool Memvars::isPublic(std::string_view name) const {
  Var* v = impl_->top(memvarKey(name));
  return v && v->level < 0;
}

// When a private hides the name, the new public goes underneath and the reference returned is
// still the private's value.
Value& Memvars::declarePublic(std::string_view name) {
  std::string key = memvarKey(name);
  auto& stack = impl_->byName[key];
  // An existing variable of that name (public, or a private hiding it) stays.
  for (auto& v : stack)
    if (v->level < 0) return stack.back()->value;
  auto var = std::make_unique<Var>();
  var->name = key;
  var->value = Value::logical(false);
  var->level = -1;
  var->order = impl_->nextOrder++;
  // A public lies beneath every private of the same name.
  stack.insert(stack.begin(), std::move(var));
  generation_ = nextGeneration();
  return stack.back()->value;
}

Value& Memvars::declarePrivate(std::string_view name) {
  std::string key = memvarKey(name);
  auto& stack = impl_->byName[key];
  // Checking the top is enough, because levels never decrease towards the top of a stack.
  if (!stack.empty() && stack.back()->level == level_ && level_ >= 0) return stack.back()->value;
  auto var = std::make_unique<Var>();
  var->name = key;
  var->level = level_;
  var->order = impl_->nextOrder++;
  stack.push_back(std::move(var));
  generation_ = nextGeneration();
  return stack.back()->value;
}

Value& Memvars::assign(std::string_view name, const Value& v) {
  Value* cur = find(name);
  if (!cur) cur = &declarePrivate(name);
  *cur = v;
  return *cur;
}

void Memvars::pushLevel() { ++level_; }

void Memvars::popLevel() {
  // Privates made at level 0 are therefore not removed here; they last until release() or
  // releaseAll().
  if (level_ == 0) return;
  bool removed = false;
  for (auto it = impl_->byName.begin(); it != impl_->byName.end();) {
    auto& stack = it->second;
    // Publics have level -1 and level_ is at least 1 here, so they stay.
    while (!stack.empty() && stack.back()->level >= level_) {
      stack.pop_back();
      removed = true;
    }
    it = stack.empty() ? impl_->byName.erase(it) : std::next(it);
  }
  --level_;
  // A level that declared nothing leaves cached pointers valid, so the generation stays the same.
  if (removed) generation_ = nextGeneration();
}

void Memvars::release(std::string_view name) {
  auto it = impl_->byName.find(memvarKey(name));
  if (it == impl_->byName.end() || it->second.empty()) return;
  it->second.pop_back();
  if (it->second.empty()) impl_->byName.erase(it);
  generation_ = nextGeneration();
}

// A PrivateLevel guard that outlives this call pops at level 0, which does nothing as long as no
// new level was pushed.
void Memvars::releaseAll() {
  impl_->byName.clear();
  level_ = 0;
  generation_ = nextGeneration();
}

std::vector<Memvars::Item> Memvars::visible() const {
  std::vector<const Var*> vars;
  for (auto& [k, stack] : impl_->byName)
    if (!stack.empty()) vars.push_back(stack.back().get());
  // The map has no useful order, so the creation numbers supply it. A private that hides a public
  // is listed by its own number.
  std::sort(vars.begin(), vars.end(), [](const Var* a, const Var* b) { return a->order < b->order; });
  std::vector<Item> out;
  out.reserve(vars.size());
  // Items refer to the stored name and value without copying, so they must not be used after the
  // variable is released.
  for (const Var* v : vars) out.push_back(Item{v->name, v->value});
  return out;
}

Memvars& Session::memvars() {
  return attach(memvarSlot, [] { return new Memvars(); });
}

}  // namespace virivu::runtime
