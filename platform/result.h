// The one shape of failure of the platform's calls that do not throw: a
// Result holds either the call's value or why it failed, and the caller words
// the error. The failure is a SystemError (the system's error number) unless a
// call has causes of its own to tell apart, which it names in a small type
// beside it (TakeFailure, InputFailure, ...).
//
//   Result<ReadOnlyFile> file = ReadOnlyFile::Open(path);
//   if (!file) return Report(SystemReason(file.error()));
//   Use(*file);
//
// A Result<void, E> is a success or a failure and holds no value. Reading the
// value of a failure, or the failure of a success, is a precondition broken
// (asserted), never undefined behaviour of the caller's choosing.
#pragma once

#include <cassert>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The system's error number (errno) of a failed call; 0 when the system
// reported none (a file that ended before its size said).
struct SystemError {
  int number = 0;
  friend bool operator==(SystemError, SystemError) = default;
};

// The system's words for `error` ("No such file or directory").
[[nodiscard]] inline std::string SystemReason(SystemError error) {
  return std::strerror(error.number);
}

// What a failing call returns: Fail(error) converts to any Result<T, E>.
template <class E>
struct Failed {
  E error;
};
template <class E>
[[nodiscard]] Failed<E> Fail(E error) {
  return Failed<E>{std::move(error)};
}

template <class T, class E = SystemError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a success
  template <class F>
    requires std::is_convertible_v<F, E>
  Result(Failed<F> failed)  // NOLINT: a failure
      : state_(std::in_place_index<1>, std::move(failed.error)) {}

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  [[nodiscard]] T& value() & {
    assert(ok() && "the value of a failed call");
    return std::get<0>(state_);
  }
  [[nodiscard]] const T& value() const& {
    assert(ok() && "the value of a failed call");
    return std::get<0>(state_);
  }
  [[nodiscard]] T&& value() && {
    assert(ok() && "the value of a failed call");
    return std::get<0>(std::move(state_));
  }
  [[nodiscard]] T& operator*() & { return value(); }
  [[nodiscard]] const T& operator*() const& { return value(); }
  [[nodiscard]] T&& operator*() && { return std::move(*this).value(); }
  [[nodiscard]] T* operator->() { return &value(); }
  [[nodiscard]] const T* operator->() const { return &value(); }

  // The value, or `fallback` for a failure.
  [[nodiscard]] T value_or(T fallback) const& { return ok() ? std::get<0>(state_) : fallback; }
  [[nodiscard]] T value_or(T fallback) && {
    return ok() ? std::get<0>(std::move(state_)) : std::move(fallback);
  }

  [[nodiscard]] const E& error() const {
    assert(!ok() && "the failure of a call that succeeded");
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;  // a success
  template <class F>
    requires std::is_convertible_v<F, E>
  Result(Failed<F> failed) : failed_(true), error_(std::move(failed.error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const E& error() const {
    assert(failed_ && "the failure of a call that succeeded");
    return error_;
  }

 private:
  bool failed_ = false;
  E error_{};
};

}  // namespace platform
