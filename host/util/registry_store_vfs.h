#pragma once

// The file layer under the key store's SQLite connections: the system's own
// (SQLite's default), with every open for writing, write, sync, close and
// delete counted as one of the host's file writes
// (host/platform/file_writes.h), so that a test can make any of them fail as
// it makes the host's other writers fail. Host-internal.

namespace Util::RegistryStore {

// The name to open connections with (sqlite3_open_v2's last argument);
// registered on first use.
const char* FileWritesVfs();

// The errno value behind this thread's last failed file call of a store
// opened with it (SQLite's "disk I/O error" does not say); 0 when none
// failed since the thread last opened a store.
int LastFileError() noexcept;

}  // namespace Util::RegistryStore
