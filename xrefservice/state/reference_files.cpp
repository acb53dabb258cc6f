/*
 * Chooses between two host calls to open a reference's file, and gives a file lock back in two
 * steps: lockFile takes the host's lock over, then releaseFile lets it go.
 */
#include "xrefservice/state/reference_files.h"

#include "host/xref/xref_operations.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/references/open_xref_files.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/state/document_queries.h"

namespace KrxUtil {

Korv::ErrorStatus XOpenFile(const KrDbObjectId& referenceId, const Util::AbsoluteFilePath& path) {
  if (!IsSDIMode()) return krdb::OpenXrefFile(referenceId, true);
  return kred::SyncFileOpen(path.t_str());
}

namespace Xref {

namespace {

// Sets a flag of the document's data for its lifetime.
class ScopedFlag {
 public:
  ScopedFlag(exkr_service::CDocData& data, int flag) : data_(data), flag_(flag) { data_.SetFlag(flag_, true); }
  ScopedFlag(ScopedFlag const&) = delete;
  ScopedFlag& operator=(ScopedFlag const&) = delete;
  ~ScopedFlag() { data_.SetFlag(flag_, false); }

 private:
  exkr_service::CDocData& data_;
  int flag_;
};

}  // namespace

Korv::ErrorStatus Unlock(const KrApDocument& document, const KrDbObjectId& referenceId, bool force) {
  KrEdXrefFileLock lock;
  int type = 0;
  // The statuses of this call and of lockFile are dropped; what happens next depends on `type`
  // alone.
  static_cast<void>(lock.xloadctlType(type, referenceId));
  if (!force && type != 1) return kNothingReleased;
  {
    // The inner braces end the flag as soon as lockFile returns, so it is down again while
    // releaseFile runs.
    ScopedFlag const locking(exkr_service::CDocData::docData(document), exkr_service::CDocData::kFlagXrefFileLock);
    static_cast<void>(lock.lockFile(type, referenceId));
  }
  // `force` skips the test for 1 above but not this one: a forced call with a null id ends here.
  if (type == 0) return kNothingReleased;
  return lock.releaseFile(type, true, true);
}

}  // namespace Xref
}  // namespace KrxUtil
