// Memory variables: the desk's public and private variables, by name.
//
// Names are case-insensitive with 10 significant characters (a longer name is the
// same variable as its first 10 characters). A public variable is visible
// everywhere; a private one belongs to the procedure level that declared it and
// hides any public or outer private of that name until that level is popped. An
// assignment to a name that does not exist creates a private at the current level.
//
// Lookups return pointers that stay valid until the variable is released (its level
// popped, or releaseAll()); generation() moves whenever a variable is created or
// released, so a caller that caches a pointer looks it up again when it moves.
// Saving and loading in the variable-file format is in varfile.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/value.h"

namespace virivu::runtime {

class Session;

// The significant upper-case form of a variable name (first 10 characters).
std::string memvarKey(std::string_view name);
// True when the name matches a save pattern ("d_*", "pd_*", "parmpass"): case is
// ignored, '*' matches any tail, '?' any one character.
bool memvarMatches(std::string_view name, std::string_view pattern);

class Memvars {
 public:
  Memvars();
  ~Memvars();
  Memvars(const Memvars&) = delete;
  Memvars& operator=(const Memvars&) = delete;

  // The visible variable of that name, or null.
  Value* find(std::string_view name);
  const Value* find(std::string_view name) const;
  bool exists(std::string_view name) const { return find(name) != nullptr; }
  bool isPublic(std::string_view name) const;

  // PUBLIC name: creates a public variable (value .F., as xBase does) unless one
  // exists; an existing one keeps its value. Returns the visible variable.
  Value& declarePublic(std::string_view name);
  // PRIVATE name: a new variable (NIL) at the current level, hiding outer ones;
  // declaring the same name again at the same level keeps the variable.
  Value& declarePrivate(std::string_view name);
  // Assigns to the visible variable, creating a private at the current level
  // when none exists.
  Value& assign(std::string_view name, const Value& v);

  // Procedure levels: push on entry, pop on return (releases that level's privates).
  void pushLevel();
  void popLevel();
  int level() const { return level_; }

  // Releases the named visible variable.
  void release(std::string_view name);
  // Releases every variable, public and private, and returns to level 0 (restart).
  void releaseAll();

  // Every visible variable, in creation order: name (upper case, as declared,
  // at most 10 characters) and value.
  struct Item {
    const std::string& name;
    const Value& value;
  };
  std::vector<Item> visible() const;

  std::uint64_t generation() const { return generation_; }

 private:
  struct Var;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int level_ = 0;
  std::uint64_t generation_;  // from nextGeneration(): unique across instances
};

// Pushes a private level for the lifetime of the guard.
class PrivateLevel {
 public:
  explicit PrivateLevel(Memvars& m) : m_(m) { m_.pushLevel(); }
  ~PrivateLevel() { m_.popLevel(); }
  PrivateLevel(const PrivateLevel&) = delete;
  PrivateLevel& operator=(const PrivateLevel&) = delete;

 private:
  Memvars& m_;
};

}  // namespace virivu::runtime
