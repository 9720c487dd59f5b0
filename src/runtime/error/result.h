// Result<T>: the outcome of a runtime operation that can fail.
//
// Inside the runtime, failures are values, not exceptions: a function returns
// Result<T> and its caller returns early on failure. The kinds stay apart so that a
// caller can tell "not there" from "damaged" from "held by another station". The
// facade that the application calls turns an unhandled failure into an
// ErrorDescription for the session's handler (error.h).
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace virivu::runtime {

enum class FailKind {
  NotFound,  // no such file, record, key, variable
  Corrupt,   // the bytes on disk do not make sense
  Io,        // the operating system refused a read, write, seek
  Locked,    // another station holds the lock or the exclusive open
  Refused,   // the operation is not allowed here (read-only, bad state)
  BadArg,    // a caller passed something malformed (syntax, type, range)
  Exists,    // the thing to create is already there
};

const char* failKindName(FailKind k);

struct Failure {
  FailKind kind = FailKind::Io;
  int dosError = 0;     // DOS error number for the error handler, 0 when none
  std::string message;  // what went wrong, in the operator's words
  std::string file;     // file involved, may be empty

  static Failure make(FailKind k, std::string msg, std::string file = {}, int dos = 0) {
    return Failure{k, dos, std::move(msg), std::move(file)};
  }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Failure f) : v_(std::move(f)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Failure& failure() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  Failure&& takeFailure() {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, Failure> v_;
};

// Result of an operation that yields nothing but success or failure.
// Success holds no Failure at all, so that the many operations that succeed make
// and drop nothing but a pointer.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : f_(std::make_unique<Failure>(std::move(f))) {}
  Result(const Result& o) : f_(o.f_ ? std::make_unique<Failure>(*o.f_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(const Result& o) {
    if (this != &o) f_ = o.f_ ? std::make_unique<Failure>(*o.f_) : nullptr;
    return *this;
  }
  Result& operator=(Result&&) noexcept = default;

  bool ok() const { return !f_; }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const {
    assert(f_);
    static const Failure kNone{};
    return f_ ? *f_ : kNone;
  }
  Failure&& takeFailure() {
    assert(f_);
    if (!f_) f_ = std::make_unique<Failure>();
    return std::move(*f_);
  }

 private:
  std::unique_ptr<Failure> f_;
};

using Status = Result<void>;

}  // namespace virivu::runtime
