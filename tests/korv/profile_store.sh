#!/usr/bin/env bash
# korv profile as a person uses it, on a store in a fresh folder: nothing is
# made until the first write, values come back as written, a read-only or
# corrupt store gives a clear message and is left as it was, and two korv
# processes writing at once lose nothing.
#
#   profile_store.sh KORV WORK_FOLDER
set -u
korv=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
export KORV_USER_REGISTRY="$work/config/registry.sqlite"
store=$KORV_USER_REGISTRY
failures=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT STDERR_PATTERN -- ARGS...
check() {
  local name=$1 status=$2 stdout=$3 stderr=$4
  shift 5
  local out err rc
  out=$("$korv" profile "$@" 2>"$work/stderr")
  rc=$?
  err=$(cat "$work/stderr")
  if [ "$rc" != "$status" ] || [ "$out" != "$stdout" ] || ! grep -qE -- "$stderr" <<<"$err"; then
    echo "FAIL $name: korv profile $*"
    echo "  status $rc (expected $status)"
    echo "  stdout: $out"
    echo "  expected: $stdout"
    echo "  stderr: $err (expected to match: $stderr)"
    failures=$((failures + 1))
  fi
}

check "get before anything" 1 "" "^korv: $store: no current profile$" -- get Coffra/Paths Vault
check "list before anything" 0 "" "^$" -- list
[ -e "$work/config" ] && { echo "FAIL: reading made the store"; failures=$((failures + 1)); }

check "set" 0 "" "^$" -- set Coffra/Paths Vault 'Z:\vault'
check "set unicode" 0 "" "^$" -- set 'Coffra\Paths' "Nötig" "a 'quoted' \"value\"; DROP TABLE registry"
check "get" 0 'Z:\vault' "^$" -- get Coffra/Paths vault
check "get unicode" 0 "a 'quoted' \"value\"; DROP TABLE registry" "^$" -- get Coffra/Paths Nötig
check "get json" 0 '"Z:\\vault"' "^$" -- --json get Coffra/Paths Vault
check "options after the command" 0 '"Z:\\vault"' "^$" -- get Coffra/Paths Vault --json --store "$store"
check "get missing" 1 "" "no value \"Other\" in \"Coffra/Paths\" of profile \"Default\"" -- get Coffra/Paths Other
check "list" 0 $'[Coffra\\Paths]\nNötig = a \'quoted\' "value"; DROP TABLE registry\nVault = Z:\\vault' "^$" -- list
check "bad key" 2 "" 'a key path has no' -- get ../Coffra Vault
check "usage" 2 "" "value is required|required" -- set Coffra/Paths Vault

# Two korv processes writing at once.
writer() {
  for i in $(seq 1 40); do "$korv" profile set Shared "$1$i" "$i" || echo "writer $1: write $i failed"; done
}
writer a >"$work/a.log" 2>&1 &
a=$!
writer b >"$work/b.log" 2>&1 &
b=$!
wait $a $b
if [ -s "$work/a.log" ] || [ -s "$work/b.log" ]; then
  echo "FAIL concurrent writers:"; cat "$work/a.log" "$work/b.log"; failures=$((failures + 1))
fi
listed=$("$korv" profile list Shared | grep -c ' = ')
[ "$listed" = 80 ] || { echo "FAIL concurrent writers: $listed of 80 values"; failures=$((failures + 1)); }

# A read-only store: read, never written.
rm -f "$store-wal" "$store-shm"
chmod 0444 "$store"
before=$(sha256sum <"$store")
check "read-only get" 0 'Z:\vault' "^$" -- get Coffra/Paths Vault
check "read-only set" 1 "" "^korv: $store: read-only$" -- set Coffra/Paths Vault changed
[ "$(sha256sum <"$store")" = "$before" ] || { echo "FAIL: the read-only store changed"; failures=$((failures + 1)); }
chmod 0644 "$store"

# A corrupt store.
head -c 4096 /dev/urandom | tr -d '\0' >"$store"
rm -f "$store-wal" "$store-shm"
before=$(sha256sum <"$store")
check "corrupt get" 1 "" "^korv: $store: file is not a database$" -- get Coffra/Paths Vault
check "corrupt list" 1 "" "^korv: $store: file is not a database$" -- list
check "corrupt set" 1 "" "^korv: $store: file is not a database$" -- set Coffra/Paths Vault x
[ "$(sha256sum <"$store")" = "$before" ] || { echo "FAIL: the corrupt store changed"; failures=$((failures + 1)); }

[ "$failures" = 0 ] || { echo "korv profile: $failures checks failed"; exit 1; }
