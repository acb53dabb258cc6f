#pragma once

// The id of a host object: a 64-bit value, unique in the process and never
// reused, 0 for no object. A plain value: copying, comparing and hashing it
// never touch the object it names.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/export.h"

class KrDbDatabase;
class KrRxClass;

class KORV_HOST_API KrDbObjectId {
 public:
  // The null id.
  constexpr KrDbObjectId() noexcept = default;

  static constexpr KrDbObjectId fromValue(std::uint64_t value) noexcept {
    KrDbObjectId id;
    id.value_ = value;
    return id;
  }

  constexpr std::uint64_t value() const noexcept { return value_; }
  constexpr bool isNull() const noexcept { return value_ == 0; }
  constexpr void setNull() noexcept { value_ = 0; }

  static const KrDbObjectId kNull;

  // What the process-wide id table knows of the object the id names
  // (host/db/object_table.h; these answer as the KrDb:: queries there):
  // whether the id names a live object; whether it is erased (a stale id
  // counts as erased, the null id not); whether it or an owner is erased;
  // its database and class (null for a null or stale id).
  bool isValid() const noexcept;
  bool isErased() const noexcept;
  bool isEffectivelyErased() const noexcept;
  KrDbDatabase* database() const noexcept;
  KrRxClass* objectClass() const noexcept;

  // As unsigned 64-bit values; the null id sorts first.
  friend constexpr bool operator==(KrDbObjectId const&, KrDbObjectId const&) = default;
  friend constexpr auto operator<=>(KrDbObjectId const&, KrDbObjectId const&) = default;

 private:
  std::uint64_t value_ = 0;
};

inline constexpr KrDbObjectId KrDbObjectId::kNull{};

template <>
struct std::hash<KrDbObjectId> {
  std::size_t operator()(KrDbObjectId const& id) const noexcept { return std::hash<std::uint64_t>{}(id.value()); }
};
