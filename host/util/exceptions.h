#pragma once

// The exceptions of the host utility library.

#include <exception>
#include <string>

#include "host/export.h"

namespace Util::Exceptions {

// The base of the application's own exceptions: a result code and a narrow
// message that the derived class sets. Not thrown as it stands (its
// destructor is protected); derived classes are.
class KORV_HOST_API ApplicationException : public std::exception {
 public:
  explicit ApplicationException(long resultCode);
  ApplicationException(ApplicationException const& other);
  ApplicationException& operator=(ApplicationException const& other);

  const char* what() const noexcept override;
  long ResultCode() const noexcept { return resultCode_; }

 protected:
  ~ApplicationException() override;

  long resultCode_;
  std::string message_;
};

// A failure reported by the runtime underneath the utility library (a file
// that cannot be read, a time that cannot be converted). Its message names
// the file and the cause.
class KORV_HOST_API ManagedException : public std::exception {
 public:
  explicit ManagedException(std::wstring message);
  ManagedException(ManagedException const& other);
  ManagedException& operator=(ManagedException const& other);
  ~ManagedException() override;

  const char* what() const noexcept override;
  std::wstring const& Message() const noexcept { return message_; }

 private:
  std::wstring message_;
  std::string narrow_;
};

}  // namespace Util::Exceptions
