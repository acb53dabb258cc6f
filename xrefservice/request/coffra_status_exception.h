#pragma once

// A repository status forbids a reference operation. The add-in builds and
// throws it with the status as text; the module defines and exports it.

#include <string>

#include "host/util/exceptions.h"
#include "xrefservice/export.h"

namespace Request::Exceptions {

class KRX_API CoffraStatusException : public Util::Exceptions::ApplicationException {
 public:
  // The message is "CoffraStatusException: " followed by the status text.
  // Throws std::length_error when the two would not fit one string.
  explicit CoffraStatusException(std::wstring const& status);

  CoffraStatusException(CoffraStatusException const& other);
  CoffraStatusException(CoffraStatusException&& other) noexcept;
  CoffraStatusException& operator=(CoffraStatusException const& other);
  CoffraStatusException& operator=(CoffraStatusException&& other) noexcept;
  ~CoffraStatusException() override;

  std::wstring const& status() const noexcept { return status_; }

 private:
  std::wstring status_;
};

}  // namespace Request::Exceptions
