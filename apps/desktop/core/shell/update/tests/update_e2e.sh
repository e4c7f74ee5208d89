#!/usr/bin/env bash
# Whole-program update: release 0.3.0 with scripts/release and a test key, serve it from a
# loopback HTTPS feed with a test CA, start 0.2.2 from the versions folder as the start at log-in
# does ("--minimized") and expect it to install 0.3.0 and restart into it, in sight (without
# "--minimized", its other arguments kept), with the start-at-log-in entry naming `current`.
#   update_e2e.sh APP_0_2_2 APP_0_3_0 ZR_SIGN ZR_FEEDSERVER RELEASE_SCRIPT
set -euo pipefail
old_app=$1 new_app=$2 sign=$3 feedserver=$4 release=$5
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Test CA and a certificate for 127.0.0.1.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=zr update test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$work/feed.key" -out "$work/feed.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$work/ext.cnf"
openssl x509 -req -in "$work/feed.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/ext.cnf" -out "$work/feed.pem" 2>/dev/null

# A test release key (never the real one).
key_setting=$("$sign" keygen --secret "$work/test-release.key")

mkdir -p "$work/feed"
"$feedserver" --cert "$work/feed.pem" --key "$work/feed.key" --root "$work/feed" --port-file "$work/port" \
  >"$work/feedserver.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

bash "$release" --program "$new_app" --version 0.3.0 --key "$work/test-release.key" \
  --base-url "https://127.0.0.1:$port" --out "$work/feed" --sign-tool "$sign" --notes "Versão de teste"

# 0.2.2 installed as the updater lays versions out.
export XDG_DATA_HOME="$work/xdg"
data="$XDG_DATA_HOME/com.example.zr-update-test"
name=$(basename "$new_app")
mkdir -p "$data/versions/0.2.2/bin"
cp "$old_app" "$data/versions/0.2.2/bin/$name"
ln -s 0.2.2 "$data/versions/current"
versions=$(cd "$data/versions" && pwd -P)

# The start-at-log-in entry as an earlier start wrote it: with the folder of version 0.2.2.
export XDG_CONFIG_HOME="$work/config"
entry="$XDG_CONFIG_HOME/autostart/zr-update-test.desktop"
mkdir -p "$(dirname "$entry")"
printf '[Desktop Entry]\nType=Application\nVersion=1.0\nName=Zavel Remote\nExec=%s --minimized\nTerminal=false\n' \
  "$versions/0.2.2/bin/$name" >"$entry"

status=0
ZAVEL_UPDATE_TEST_FEED="https://127.0.0.1:$port/latest.json" ZAVEL_UPDATE_TEST_KEY="$key_setting" \
  ZAVEL_UPDATE_TEST_CA="$work/ca.pem" SPDLOG_LEVEL=info \
  timeout 60 "$data/versions/current/bin/$name" --minimized --keep-me >"$work/app.log" 2>&1 || status=$?

fail() {
  echo "FAILED: $1" >&2
  cat "$work/app.log" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "the program ended with $status"
[ "$(cat "$XDG_DATA_HOME/started.txt")" = "$(printf '0.2.2 --minimized --keep-me\n0.3.0 --keep-me')" ] ||
  fail "started: $(tr '\n' ';' <"$XDG_DATA_HOME/started.txt")"
[ "$(readlink "$data/versions/current")" = "0.3.0" ] || fail "current is $(readlink "$data/versions/current")"
cmp -s "$new_app" "$data/versions/0.3.0/bin/$name" || fail "the installed program differs from the released one"
grep -q "atualização disponível: 0.2.2 -> 0.3.0" "$work/app.log" || fail "no log line of the found release"
# The next log-in starts whatever `current` leads to.
[ "$(grep '^Exec=' "$entry")" = "Exec=$versions/current/bin/$name --minimized" ] || fail "autostart entry: $(grep '^Exec=' "$entry")"
echo "whole-program update: 0.2.2 installed 0.3.0 and restarted into it"
