#include "host/util/registry_store_vfs.h"

#include <sqlite3.h>

#include <cerrno>

#include "host/platform/file_writes.h"

namespace Util::RegistryStore {
namespace {

using Korv::Platform::FileWrites::Call;
using Korv::Platform::FileWrites::Injected;

constexpr const char* kName = "korv-file-writes";

// The system's layer, set when this one is registered.
sqlite3_vfs* systemVfs = nullptr;

sqlite3_vfs& System() { return *systemVfs; }

// The system's error of this thread's last file call that failed, made to
// fail here or failing by itself; SQLite does not keep it for every failure
// (not for one in a commit). Forgotten when the thread opens a store again.
thread_local int lastErrno = 0;

// The error a call is to fail with, or 0 to make it.
int Fails(Call call) noexcept {
  int const error = Injected(call);
  if (error != 0) lastErrno = error;
  return error;
}

// The system layer's answer, with the error behind a failure kept.
int Kept(int result) noexcept {
  if ((result & 0xff) == SQLITE_IOERR || (result & 0xff) == SQLITE_CANTOPEN || result == SQLITE_FULL) {
    lastErrno = errno;
  }
  return result;
}

// A file of the system's layer, placed right behind ours.
struct File {
  sqlite3_file base;
  sqlite3_file* system;
};

sqlite3_file* SystemOf(sqlite3_file* file) { return reinterpret_cast<File*>(file)->system; }
sqlite3_io_methods const& MethodsOf(sqlite3_file* file) { return *SystemOf(file)->pMethods; }

// SQLite's code for a call made to fail with `error`.
int Failed(int error, int ioCode) {
  return error == ENOSPC || error == EDQUOT ? SQLITE_FULL : ioCode;
}

int Close(sqlite3_file* file) {
  int const error = Fails(Call::kClose);
  int const closed = Kept(MethodsOf(file).xClose(SystemOf(file)));
  return error != 0 ? Failed(error, SQLITE_IOERR_CLOSE) : closed;
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return MethodsOf(file).xRead(SystemOf(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int const error = Fails(Call::kWrite)) return Failed(error, SQLITE_IOERR_WRITE);
  return Kept(MethodsOf(file).xWrite(SystemOf(file), buffer, amount, offset));
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int const error = Fails(Call::kWrite)) return Failed(error, SQLITE_IOERR_TRUNCATE);
  return Kept(MethodsOf(file).xTruncate(SystemOf(file), size));
}
int Sync(sqlite3_file* file, int flags) {
  if (int const error = Fails(Call::kSync)) return Failed(error, SQLITE_IOERR_FSYNC);
  return Kept(MethodsOf(file).xSync(SystemOf(file), flags));
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return MethodsOf(file).xFileSize(SystemOf(file), size); }
int Lock(sqlite3_file* file, int level) { return MethodsOf(file).xLock(SystemOf(file), level); }
int Unlock(sqlite3_file* file, int level) { return MethodsOf(file).xUnlock(SystemOf(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) { return MethodsOf(file).xCheckReservedLock(SystemOf(file), out); }
int FileControl(sqlite3_file* file, int op, void* argument) {
  return MethodsOf(file).xFileControl(SystemOf(file), op, argument);
}
int SectorSize(sqlite3_file* file) { return MethodsOf(file).xSectorSize(SystemOf(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return MethodsOf(file).xDeviceCharacteristics(SystemOf(file)); }
// The write-ahead log's shared memory and memory-mapped reads: the system's
// as they are (the system's files have them: version 3).
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return MethodsOf(file).xShmMap(SystemOf(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return MethodsOf(file).xShmLock(SystemOf(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { MethodsOf(file).xShmBarrier(SystemOf(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) { return MethodsOf(file).xShmUnmap(SystemOf(file), deleteFlag); }
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return MethodsOf(file).xFetch(SystemOf(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
  return MethodsOf(file).xUnfetch(SystemOf(file), offset, pointer);
}

constexpr sqlite3_io_methods kMethods = {
    3,         &Close,       &Read,       &Write,     &Truncate,          &Sync,
    &FileSize, &Lock,        &Unlock,     &CheckReservedLock, &FileControl, &SectorSize,
    &DeviceCharacteristics,  &ShmMap,     &ShmLock,   &ShmBarrier,        &ShmUnmap,
    &Fetch,    &Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  File* const ours = reinterpret_cast<File*>(file);
  ours->base.pMethods = nullptr;
  ours->system = reinterpret_cast<sqlite3_file*>(ours + 1);
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0) lastErrno = 0;
  if ((flags & SQLITE_OPEN_READWRITE) != 0) {
    if (int const error = Fails(Call::kOpen)) return Failed(error, SQLITE_CANTOPEN);
  }
  sqlite3_vfs& system = System();
  int const opened = Kept(system.xOpen(&system, name, ours->system, flags, outFlags));
  if (ours->system->pMethods == nullptr) return opened;
  if (ours->system->pMethods->iVersion < 3) {
    // Not a file this layer can stand in front of; it goes as it came.
    ours->system->pMethods->xClose(ours->system);
    return SQLITE_CANTOPEN;
  }
  ours->base.pMethods = &kMethods;
  return opened;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
  if (int const error = Fails(Call::kUnlink)) return Failed(error, SQLITE_IOERR_DELETE);
  sqlite3_vfs& system = System();
  return Kept(system.xDelete(&system, name, syncFolder));
}

sqlite3_vfs* Register() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs* const system = systemVfs = sqlite3_vfs_find(nullptr);
    // The system's calls that do not write (access, full path names, time,
    // randomness) serve as they are: they do not look at the layer given.
    sqlite3_vfs ours = *system;
    ours.pNext = nullptr;
    ours.zName = kName;
    ours.pAppData = system;
    ours.szOsFile = static_cast<int>(sizeof(File)) + system->szOsFile;
    ours.xOpen = &Open;
    ours.xDelete = &Delete;
    return ours;
  }();
  sqlite3_vfs_register(&vfs, 0);
  return &vfs;
}

}  // namespace

int LastFileError() noexcept { return lastErrno; }

const char* FileWritesVfs() {
  static sqlite3_vfs const* const registered = Register();
  return registered->zName;
}

}  // namespace Util::RegistryStore
