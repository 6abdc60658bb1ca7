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

// Any failure of a database: the message is the database's own.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A failure reported by the database engine itself (a rejected statement).
class EDBEngineError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};
