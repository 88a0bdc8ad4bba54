#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The bundle's Turtle against the installed LV2 schemas (lv2_validate, from
# lv2-dev and sordi): no errors and no warnings. Then what lv2ls and lv2info,
# the command-line look at an LV2 setup, show of it with LV2_PATH pointing at
# the build.
set -uo pipefail
BUNDLE="$1"
URI="$2"
fail() { echo "FAIL: $*"; exit 1; }

for tool in lv2_validate lv2ls lv2info; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs lv2-dev, sordi and lilv-utils)"
done
for f in manifest.ttl dsp.ttl ui.ttl Tessaron.so; do
    [ -f "$BUNDLE/$f" ] || fail "$BUNDLE/$f is missing"
done

out="$(lv2_validate "$BUNDLE"/*.ttl 2>&1)"
echo "$out" | grep -v '^Skipping file'
echo "$out" | grep -q "Found 0 errors" || fail "lv2_validate reports errors"
if echo "$out" | grep -q '^warning'; then fail "lv2_validate reports warnings"; fi

lv2ls 2>/dev/null | grep -qx "$URI" || fail "lv2ls does not list $URI (LV2_PATH=${LV2_PATH:-})"

info="$(lv2info "$URI" 2>/dev/null)"
[ "$(echo "$info" | grep -c 'lv2core#AudioPort')" -eq 22 ] || fail "lv2info does not show 22 audio ports"
for name in "Main L" "Main R" "Bass Drum L" "Hi-Hat R"; do
    echo "$info" | grep -q "Name: *$name\$" || fail "lv2info shows no port named \"$name\""
done
echo "$info" | grep -q "Class: *Instrument Plugin" || fail "lv2info does not show an instrument"
echo "$info" | grep -q "ui#X11UI" || fail "lv2info shows no X11 UI"
echo "$info" | grep -q "http://ardour.org/lv2/midnam#interface" || fail "lv2info shows no note-name interface"
echo "lv2_validate: 0 errors; lv2ls and lv2info list $URI with its 22 named outputs"
