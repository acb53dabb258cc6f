#pragma once

// A reload cannot be carried out. The reload request throws it with status 2
// for a record whose file type it can neither reload nor ignore.

#include "host/rx/error_status.h"
#include "host/util/exceptions.h"
#include "xrefservice/export.h"

namespace Request::Exceptions {

class KRX_API KrReloadException : public Util::Exceptions::ApplicationException {
 public:
  // The message is "KrReloadException".
  explicit KrReloadException(Korv::ErrorStatus error);

  // Moving copies.
  KrReloadException(KrReloadException const& other);
  KrReloadException(KrReloadException&& other);
  KrReloadException& operator=(KrReloadException const& other);
  KrReloadException& operator=(KrReloadException&& other);
  ~KrReloadException() override;

  Korv::ErrorStatus error() const noexcept { return error_; }

 private:
  Korv::ErrorStatus error_;
};

}  // namespace Request::Exceptions
