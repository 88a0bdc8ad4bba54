#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The renderer draws nothing, so it carries none of the panel's pictures or
# faces, while the plug-in module carries them all: a run of bytes from inside
# each embedded file is looked for in both programs.
#   tests/dist/renderer_carries_no_art.sh SOURCE_DIR RENDERER MODULE
set -euo pipefail
SRC="$1"; RENDERER="$2"; MODULE="$3"
hex() { od -An -v -tx1 | tr -d ' \n'; }
# 48 bytes from the middle of a file: compressed picture data or glyph tables.
sample() { local n; n="$(stat -c %s "$1")"; dd if="$1" bs=1 skip=$((n / 2)) count=48 status=none | hex; }
renderer="$(hex < "$RENDERER")"
module="$(hex < "$MODULE")"
failures=0
for f in "$SRC"/resources/panel.png "$SRC"/resources/tempo_ring.png "$SRC"/resources/orange_key.png \
         "$SRC"/resources/2x/tempo_ring.png "$SRC"/source/editor/fonts/DejaVuSans-Bold.ttf \
         "$SRC"/source/editor/fonts/DejaVuSansMono-Bold.ttf; do
    s="$(sample "$f")"
    case "$module" in *"$s"*) ;; *) echo "the module lacks ${f#$SRC/}" >&2; failures=$((failures + 1)) ;; esac
    case "$renderer" in *"$s"*) echo "the renderer carries ${f#$SRC/}" >&2; failures=$((failures + 1)) ;; esac
done
[ "$failures" -eq 0 ] && echo "renderer_carries_no_art: the module has the pictures and faces, the renderer none"
exit "$failures"
