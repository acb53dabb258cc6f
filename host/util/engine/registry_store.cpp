#include "host/util/registry_store.h"
#include "host/util/registry_engine.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "host/platform/utf8.h"
#include "host/util/registry_error.h"
#include "host/util/registry_store_vfs.h"

namespace Util::RegistryStore {

namespace {

using Util::Exceptions::RegistryException;

std::wstring Wide(std::filesystem::path const& path) { return Util::MakeWideString(std::string_view(path.native())); }

// The store's file has no write bit for anyone: the user made it read-only,
// and it is not written even when the process could (as root can).
bool MarkedReadOnly(std::filesystem::path const& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return false;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS registry ("
    " key TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " value TEXT,"
    " PRIMARY KEY (key, name)) WITHOUT ROWID";

// One connection to the store, open for the length of one operation.
class Connection {
 public:
  enum class Mode { kRead, kWrite };

  // kRead on a missing file holds no connection (Open() false): nothing is
  // made.
  Connection(std::filesystem::path file, Mode mode) : file_(std::move(file)) {
    if (file_.empty()) {
      if (mode == Mode::kRead) return;  // no store anywhere: nothing in it
      Fail(RegistryException::kStoreUnwritable, "no configuration folder ($XDG_CONFIG_HOME and $HOME are unset)");
    }
    std::error_code error;
    bool const exists = std::filesystem::exists(file_, error);
    if (mode == Mode::kRead && !exists) return;
    if (mode == Mode::kWrite && MarkedReadOnly(file_)) Fail(RegistryException::kStoreUnwritable, "read-only");
    if (mode == Mode::kWrite && !exists) {
      std::filesystem::create_directories(file_.parent_path(), error);
      if (error) Fail(RegistryException::kStoreUnwritable, "its folder cannot be made: " + error.message());
    }
    int const flags = mode == Mode::kRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* handle = nullptr;
    int const opened = sqlite3_open_v2(file_.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, FileWritesVfs());
    db_.reset(handle);  // closed even when this constructor throws
    if (opened != SQLITE_OK) {
      Fail(mode == Mode::kRead ? RegistryException::kStoreUnreadable : RegistryException::kStoreUnwritable,
           db_ != nullptr ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(opened));
    }
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    if (mode == Mode::kWrite) {
      SetWriteAheadLog();
      Exec("PRAGMA synchronous=NORMAL", RegistryException::kStoreUnwritable);
    }
  }
  Connection(Connection const&) = delete;
  Connection& operator=(Connection const&) = delete;

  bool Open() const noexcept { return db_ != nullptr; }
  sqlite3* Handle() const noexcept { return db_.get(); }

  void Exec(const char* sql, RegistryException::Code code) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string const cause = message != nullptr ? message : sqlite3_errmsg(db_.get());
      sqlite3_free(message);
      Fail(code, cause);
    }
  }

  // SQLite answers "locked" to a change of journal mode at once, without
  // waiting as the busy timeout waits for a transaction, when another
  // connection holds the file at that moment (two processes opening a new
  // store together). The mode is kept in the file, so this is a no-op once
  // any writer has set it; until then, try again for as long as a
  // transaction would wait.
  void SetWriteAheadLog() {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
      int const result = sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      if (result == SQLITE_OK) return;
      if ((result & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
        Fail(RegistryException::kStoreUnwritable, sqlite3_errmsg(db_.get()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  [[noreturn]] void Fail(RegistryException::Code code, std::string const& cause) const {
    std::string said = cause;
    // SQLite's "disk I/O error" says nothing of why; the system's error does.
    int const primary = db_ != nullptr ? sqlite3_errcode(db_.get()) & 0xff : SQLITE_OK;
    bool const fileFailed = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL;
    if (fileFailed && LastFileError() != 0) {
      said += std::string(" (") + std::strerror(LastFileError()) + ")";
    }
    throw RegistryException(code, Wide(file_) + L": " + Util::MakeWideString(std::string_view(said)));
  }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::filesystem::path file_;
  std::unique_ptr<sqlite3, Close> db_;
};

// A prepared statement with its parameters bound as text.
class Statement {
 public:
  Statement(Connection& connection, const char* sql, RegistryException::Code code)
      : connection_(connection), code_(code) {
    if (sqlite3_prepare_v2(connection.Handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) Failed();
  }
  Statement(Statement const&) = delete;
  Statement& operator=(Statement const&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  Statement& Bind(int index, std::wstring const& text) {
    std::string const utf8 = Util::MakeNarrowString(std::wstring_view(text));
    if (sqlite3_bind_text(statement_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
      Failed();
    }
    return *this;
  }
  // True while there is a row.
  bool Step() {
    int const stepped = sqlite3_step(statement_);
    if (stepped == SQLITE_ROW) return true;
    if (stepped != SQLITE_DONE) Failed();
    return false;
  }
  // Ready to run again with new parameters.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::wstring Text(int column) const {
    auto const* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    int const size = sqlite3_column_bytes(statement_, column);
    return text == nullptr ? std::wstring() : Util::MakeWideString(std::string_view(text, static_cast<std::size_t>(size)));
  }

 private:
  [[noreturn]] void Failed() const { connection_.Fail(code_, sqlite3_errmsg(connection_.Handle())); }

  Connection& connection_;
  RegistryException::Code code_;
  sqlite3_stmt* statement_ = nullptr;
};

// A write transaction, taken at once; rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Connection& connection) : connection_(connection) {
    connection_.Exec("BEGIN IMMEDIATE", RegistryException::kStoreUnwritable);
    connection_.Exec(kSchema, RegistryException::kStoreUnwritable);
  }
  WriteTransaction(WriteTransaction const&) = delete;
  WriteTransaction& operator=(WriteTransaction const&) = delete;
  ~WriteTransaction() {
    if (!committed_) sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    connection_.Exec("COMMIT", RegistryException::kStoreUnwritable);
    committed_ = true;
  }

 private:
  Connection& connection_;
  bool committed_ = false;
};

// A store made by another program may lack the table: nothing is in it.
bool HasTable(Connection& connection) {
  Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'registry'",
                  RegistryException::kStoreUnreadable);
  return query.Step();
}

// The key and every key above it, as rows of their own.
void InsertKeys(Connection& connection, std::wstring const& key) {
  Statement insert(connection, "INSERT OR IGNORE INTO registry (key, name, value) VALUES (?1, '', NULL)",
                   RegistryException::kStoreUnwritable);
  for (std::size_t end = 0; end != std::wstring::npos;) {
    end = key.find(L'\\', end + 1);
    std::wstring const prefix = key.substr(0, end);
    if (prefix.empty()) continue;
    insert.Bind(1, prefix).Step();
    insert.Reset();
  }
}

// A read: nothing when the store or its table is not there yet.
template <typename Read>
auto Reading(Read read) -> decltype(read(std::declval<Connection&>())) {
  Connection connection(Location(), Connection::Mode::kRead);
  if (!connection.Open() || !HasTable(connection)) return {};
  return read(connection);
}

template <typename Write>
void Writing(Write write) {
  Connection connection(Location(), Connection::Mode::kWrite);
  WriteTransaction transaction(connection);
  write(connection);
  transaction.Commit();
}

}  // namespace

bool KeyExists(std::wstring const& key) {
  if (key.empty()) return true;
  return Reading([&](Connection& connection) {
    Statement query(connection, "SELECT 1 FROM registry WHERE key = ?1 AND name = ''",
                    RegistryException::kStoreUnreadable);
    return query.Bind(1, key).Step();
  });
}

std::optional<std::wstring> Value(std::wstring const& key, std::wstring const& name) {
  return Reading([&](Connection& connection) -> std::optional<std::wstring> {
    Statement query(connection, "SELECT value FROM registry WHERE key = ?1 AND name = ?2",
                    RegistryException::kStoreUnreadable);
    if (!query.Bind(1, key).Bind(2, name).Step() || query.IsNull(0)) return std::nullopt;
    return query.Text(0);
  });
}

std::vector<std::wstring> ValueNames(std::wstring const& key) {
  return Reading([&](Connection& connection) {
    Statement query(connection, "SELECT name FROM registry WHERE key = ?1 AND name <> '' ORDER BY name",
                    RegistryException::kStoreUnreadable);
    query.Bind(1, key);
    std::vector<std::wstring> names;
    while (query.Step()) names.push_back(query.Text(0));
    return names;
  });
}

std::vector<std::wstring> SubKeyNames(std::wstring const& key) {
  return Reading([&](Connection& connection) {
    // Keys below `key` sort between "key\" and "key]" (']' follows '\').
    std::wstring const prefix = key.empty() ? key : key + L"\\";
    Statement query(connection,
                    key.empty() ? "SELECT key FROM registry WHERE name = '' AND instr(key, '\\') = 0 ORDER BY key"
                                : "SELECT key FROM registry WHERE name = '' AND key > ?1 AND key < ?2 ORDER BY key",
                    RegistryException::kStoreUnreadable);
    if (!key.empty()) query.Bind(1, prefix).Bind(2, key + L"]");
    std::vector<std::wstring> names;
    while (query.Step()) {
      std::wstring const below = query.Text(0).substr(prefix.size());
      if (!below.empty() && below.find(L'\\') == std::wstring::npos) names.push_back(below);
    }
    return names;
  });
}

void CreateKey(std::wstring const& key) {
  if (key.empty()) return;
  Writing([&](Connection& connection) { InsertKeys(connection, key); });
}

void SetValue(std::wstring const& key, std::wstring const& name, std::wstring const& value) {
  Writing([&](Connection& connection) {
    InsertKeys(connection, key);
    Statement upsert(connection,
                     "INSERT INTO registry (key, name, value) VALUES (?1, ?2, ?3)"
                     " ON CONFLICT (key, name) DO UPDATE SET value = excluded.value",
                     RegistryException::kStoreUnwritable);
    upsert.Bind(1, key).Bind(2, name).Bind(3, value).Step();
  });
}

}  // namespace Util::RegistryStore

// The library is linked with -Bsymbolic-functions: these are its own
// functions, not the host's of the same names that open it; Location() is
// the host's.
extern "C" Util::RegistryStore::RegistryEngine const* KorvRegistryEngine(std::size_t tableSize) {
  using namespace Util::RegistryStore;
  static constexpr RegistryEngine engine{&KeyExists, &Value, &ValueNames, &SubKeyNames, &CreateKey, &SetValue};
  return tableSize == sizeof engine ? &engine : nullptr;
}
