#pragma once

// The failure of the per-user key store (host/util/registry.h): the store
// cannot be read (not a database, say) or written (read-only), or a key
// opened read-only was written to. Caught as the utility library's
// ApplicationException; the message names the store's file and the cause.

#include <string>

#include "host/export.h"
#include "host/util/exceptions.h"

namespace Util::Exceptions {

class KORV_HOST_API RegistryException : public ApplicationException {
 public:
  enum Code : long {
    kStoreUnreadable = 1,
    kStoreUnwritable = 2,
    kKeyNotWritable = 3,
  };
  RegistryException(Code code, std::wstring const& message);
  RegistryException(RegistryException const& other);
  RegistryException& operator=(RegistryException const& other);
  ~RegistryException() override;

  std::wstring const& Message() const noexcept { return wide_; }

 private:
  std::wstring wide_;
};

}  // namespace Util::Exceptions
