#pragma once
// The library's exception classes. Each carries the text shown to the user.

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  ~Exception() override;
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override;

 private:
  std::string message_;
};

// An index outside a list: "List index out of bounds".
class EListError : public Exception {
 public:
  EListError();
  using Exception::Exception;
};

// A text that does not convert to the requested type.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
  using Exception::Exception;
};

// What a database failure means for the caller, decided from the engine's
// own error code (never from its message text).
enum class TDbErrorKind {
  Other,
  NullValue,        // a NOT NULL column was given no value
  UniqueViolation,  // a unique or primary key already holds the value
  Busy,             // a lock held elsewhere outlasted the wait for it
  ConnectionLost,   // the connection broke; it has been restored
  Unreachable,      // the connection broke, and the server cannot be reached
};

// Any failure of a database: the message is the database's own, or says
// what happened to the connection.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  EDatabaseError(std::string message, TDbErrorKind kind, std::string code);
  TDbErrorKind Kind() const { return kind_; }
  // The engine's code: SQLite's extended result code ("1299"), PostgreSQL's
  // SQLSTATE ("23502"); empty when the engine gave none.
  const std::string& ErrorCode() const { return code_; }

 private:
  TDbErrorKind kind_ = TDbErrorKind::Other;
  std::string code_;
};

// A failure reported by the database engine itself (a rejected statement).
class EDBEngineError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};
