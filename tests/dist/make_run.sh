#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# `make run` as a new user meets it, without a display: scripts/run installs
# into a fresh home, under the names the tarball and the package use (the app
# as ~/.local/bin/tessaron), and renders the demo.
#   tests/dist/make_run.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
fail() { echo "make_run: $*" >&2; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" bash "$ROOT/scripts/run" "$BUILD" > "$home/log" 2>&1 \
    || { cat "$home/log" >&2; fail "scripts/run failed"; }
[ -x "$home/.local/bin/tessaron" ] || fail "no ~/.local/bin/tessaron"
[ -x "$home/.local/bin/tessaron-render" ] || fail "no ~/.local/bin/tessaron-render"
[ ! -e "$home/.local/bin/Tessaron" ] || fail "the app was installed as ~/.local/bin/Tessaron as well"
ls "$home/.local/bin" | LC_ALL=C sort | tr '\n' ' ' | grep -qx "tessaron tessaron-render " \
    || fail "~/.local/bin holds: $(ls "$home/.local/bin" | tr '\n' ' ')"
grep -q "$home/.local/bin/tessaron\$" "$home/log" || { cat "$home/log" >&2; fail "scripts/run does not name the installed app"; }
[ -f "$home/.vst3/Tessaron.vst3/Contents/x86_64-linux/Tessaron.so" ] || fail "no VST3 bundle in ~/.vst3"

# An earlier make run's capitalised copy is pointed out, not silently kept.
mkdir -p "$home/.local/bin" && cp "$home/.local/bin/tessaron" "$home/.local/bin/Tessaron"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" bash "$ROOT/scripts/run" "$BUILD" > "$home/log" 2>&1 \
    || { cat "$home/log" >&2; fail "scripts/run failed the second time"; }
grep -q "Tessaron is the copy an earlier make run installed" "$home/log" || fail "the old ~/.local/bin/Tessaron is not mentioned"
echo "make_run: installed as ~/.local/bin/tessaron and rendered the demo"
