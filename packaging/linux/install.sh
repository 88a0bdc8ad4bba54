#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs Tessaron @VERSION@ from this folder.
#
#   ./install.sh                 for you alone: ~/.vst3, ~/.lv2, ~/.local/bin,
#                                ~/.local/share (menu entry, icon, manual)
#   sudo ./install.sh --system   for everyone: /usr/local/lib/vst3,
#                                /usr/local/lib/lv2, /usr/local/bin, /usr/local/share
#   ./install.sh --uninstall     removes what this installer put there
#                                (add --system for the system-wide copy)
#   --prefix DIR                 system-wide layout under DIR instead of /usr/local
#
# It keeps a list of every file it wrote, with its checksum, and overwrites or
# removes only those: anything else in its way (another copy of Tessaron, a
# file you changed) is left alone and named, and nothing is installed. The
# list is written before the first file: an installation that stops half way
# is finished by running it again, or removed with --uninstall.
set -eu

VERSION="@VERSION@"
HERE=$(cd "$(dirname "$0")" && pwd)
ME="install.sh"

say() { printf '%s\n' "$*"; }
die() { printf '%s: %s\n' "$ME" "$*" >&2; exit 1; }

usage() {
    sed -n '3,16p' "$0" | sed 's/^# \{0,1\}//'
}

mode=user
action=install
prefix=/usr/local
while [ $# -gt 0 ]; do
    case "$1" in
        --system) mode=system ;;
        --prefix) [ $# -ge 2 ] || die "--prefix needs a folder"; mode=system; prefix=$2; shift ;;
        --prefix=*) mode=system; prefix=${1#--prefix=} ;;
        --uninstall) action=uninstall ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; die "unknown option $1" ;;
    esac
    shift
done

if [ "$mode" = user ]; then
    [ -n "${HOME:-}" ] || die "HOME is not set"
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    vst3=$HOME/.vst3
    lv2=$HOME/.lv2
    bin=$HOME/.local/bin
    where="for $(id -un 2>/dev/null || echo you)"
else
    case "$prefix" in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
    data=$prefix/share
    vst3=$prefix/lib/vst3
    lv2=$prefix/lib/lv2
    bin=$prefix/bin
    where="system-wide under $prefix"
fi
manifest=$data/tessaron/installed-files

# The manifest, one entry a line after the "#" header:
#   CHECKSUM  PATH   a file as this installer wrote it
#   dir  PATH        a folder it made (or a bundle folder it owns)
#   pending  PATH    a file it was about to write when the list was made:
#                    while an installation runs, and after one that stopped
#                    half way, the path is its own whatever the file holds
# A path may be listed more than once (the files of an earlier version stay
# listed until the new version is complete).

sha() { sha256sum "$1" | cut -d' ' -f1; }

# Every recorded checksum of a path in the manifest, one a line.
recorded() {
    [ -f "$manifest" ] || return 0
    awk -v p="$1" 'substr($0, 1, 1) != "#" && $1 != "dir" && $1 != "pending" { h = $1; sub(/^[^ ]+  /, ""); if ($0 == p) print h }' "$manifest"
}
recorded_dir() {
    [ -f "$manifest" ] && awk -v p="$1" '$1 == "dir" { sub(/^dir  /, ""); if ($0 == p) { found = 1; exit } } END { exit !found }' "$manifest"
}
pending() {
    [ -f "$manifest" ] && awk -v p="$1" '$1 == "pending" { sub(/^pending  /, ""); if ($0 == p) { found = 1; exit } } END { exit !found }' "$manifest"
}
# A path is ours when it is a plain file and the manifest lists it, pending
# or with the checksum of what it holds.
ours() {
    [ -f "$1" ] && [ ! -L "$1" ] || return 1
    pending "$1" && return 0
    h=$(recorded "$1")
    [ -n "$h" ] && printf '%s\n' "$h" | grep -qxF "$(sha "$1")"
}

# The program's path as one argument of a menu entry's Exec= line: quoted when
# it holds a character the entry's rules reserve, with \ " ` $ escaped inside
# the quotes, every backslash then escaped again (the rules for any text
# value of the entry) and % written %%.
exec_arg() {
    case "$1" in
        *[!A-Za-z0-9/._+,=:@-]*)
            q=$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
            printf '"%s"' "$q" ;;
        *) printf '%s' "$1" ;;
    esac
}

# ---------------------------------------------------------------------------
uninstall() {
    if [ ! -f "$manifest" ]; then
        say "Tessaron is not installed $where by this installer (no $manifest): nothing to remove."
        exit 0
    fi
    have=$(sed -n '1s/^# Tessaron \([^ ]*\).*/\1/p' "$manifest")
    removed=0
    kept=""
    while IFS= read -r line; do
        case "$line" in "#"*|"dir  "*) continue ;; esac
        path=${line#*  }
        if [ ! -e "$path" ] && [ ! -L "$path" ]; then continue; fi
        if ours "$path"; then
            rm -f "$path"
            removed=$((removed + 1))
        else
            case "$kept
" in *"
  $path
"*) ;; *) kept="$kept
  $path" ;; esac
        fi
    done < "$manifest"
    # Folders we made (the manifest's own among them), deepest first, when
    # they are empty now.
    dirs=$(grep '^dir  ' "$manifest" | sed 's/^dir  //' | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-) || true
    rm -f "$manifest"
    rmdir "$(dirname "$manifest")" 2>/dev/null || true
    printf '%s\n' "$dirs" | while IFS= read -r d; do [ -z "$d" ] || rmdir "$d" 2>/dev/null || true; done
    refresh_desktop
    say "Removed Tessaron ${have:-} $where: $removed files."
    if [ -n "$kept" ]; then
        say "Left in place, because they changed since they were installed:$kept"
    fi
}

refresh_desktop() {
    if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$data/applications" ]; then
        update-desktop-database -q "$data/applications" 2>/dev/null || true
    fi
    if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
        gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
    fi
}

# ---------------------------------------------------------------------------
# What goes where: "SOURCE<TAB>DESTINATION" per file, SOURCE relative to HERE.
plan() {
    bundles=Tessaron.vst3
    [ ! -d "$HERE/Tessaron.lv2" ] || bundles="$bundles Tessaron.lv2"
    (cd "$HERE" && find $bundles -type f | LC_ALL=C sort) | while IFS= read -r f; do
        case "$f" in
            Tessaron.vst3/*) printf '%s\t%s\n' "$f" "$vst3/$f" ;;
            Tessaron.lv2/*) printf '%s\t%s\n' "$f" "$lv2/$f" ;;
        esac
    done
    printf '%s\t%s\n' tessaron "$bin/tessaron" tessaron-render "$bin/tessaron-render"
    printf '%s\t%s\n' share/applications/tessaron.desktop "$data/applications/tessaron.desktop"
    (cd "$HERE" && find share/icons share/man -type f | LC_ALL=C sort) | while IFS= read -r f; do
        printf '%s\t%s\n' "$f" "$data/${f#share/}"
    done
    (cd "$HERE" && find manual LICENSE NOTICES -type f | LC_ALL=C sort) | while IFS= read -r f; do
        printf '%s\t%s\n' "$f" "$data/doc/tessaron/$f"
    done
}

# Makes a folder and its missing parents, noting the ones it made (in the
# manifest too once there is one, before the folder is made).
make_dir() {
    [ -d "$1" ] && return 0
    make_dir "$(dirname "$1")"
    printf 'dir  %s\n' "$1" >> "$newdirs"
    [ -z "${journal:-}" ] || printf 'dir  %s\n' "$1" >> "$manifest"
    mkdir "$1"
}

# What the user is told when the installation stops before it is complete.
stopped() {
    say "$ME: the installation stopped before it was complete. Every file it wrote is in" >&2
    say "  $manifest:" >&2
    say "  run install.sh again to finish it, or install.sh --uninstall to remove them." >&2
}

install_files() {
    for f in Tessaron.vst3 tessaron tessaron-render share/applications/tessaron.desktop manual LICENSE NOTICES; do
        [ -e "$HERE/$f" ] || die "this folder lacks $f: unpack the whole archive and run install.sh from it"
    done
    case "$bin" in
        *"
"*|*"$(printf '\r')"*) die "$bin holds a line break, which a menu entry cannot name: nothing was installed" ;;
    esac
    if [ "$mode" = system ]; then
        probe=$prefix
        while [ ! -d "$probe" ]; do probe=$(dirname "$probe"); done
        [ -w "$probe" ] || die "cannot write to $prefix: run it as root (sudo ./install.sh --system)"
    fi

    work=$(mktemp -d)
    journal=""
    trap 'rc=$?; rm -rf "$work"; [ -z "$journal" ] || [ "$rc" -eq 0 ] || stopped; exit $rc' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    plan > "$work/plan"
    newdirs=$work/dirs
    : > "$newdirs"

    # 1. Anything in the way that is not ours stops the installation before it starts.
    : > "$work/blocked"
    for root in "$vst3/Tessaron.vst3" "$lv2/Tessaron.lv2" "$data/doc/tessaron"; do
        if { [ -e "$root" ] || [ -L "$root" ]; } && ! recorded_dir "$root"; then
            printf '%s\n' "$root" >> "$work/blocked"
        fi
    done
    cp "$work/blocked" "$work/roots"
    while IFS="$(printf '\t')" read -r src dst; do
        under=""
        while IFS= read -r root; do
            case "$dst" in "$root"/*) under=1 ;; esac
        done < "$work/roots"
        [ -z "$under" ] || continue
        if { [ -e "$dst" ] || [ -L "$dst" ]; } && ! ours "$dst"; then
            printf '%s\n' "$dst" >> "$work/blocked"
        fi
    done < "$work/plan"
    blocked=$(sed 's/^/  /' "$work/blocked")
    if [ -n "$blocked" ]; then
        say "$ME: these are in the way and were not put there by this installer (or were changed since):" >&2
        say "$blocked" >&2
        say "$ME: nothing was installed. Move them away (or uninstall what put them there) and run it again." >&2
        exit 1
    fi

    # The menu entry names the program by its full path, so it starts
    # whether or not that folder is on the PATH.
    exec=$(exec_arg "$bin/tessaron")
    while IFS= read -r line; do
        case "$line" in
            "Exec=tessaron"*) printf 'Exec=%s%s\n' "$exec" "${line#Exec=tessaron}" ;;
            *) printf '%s\n' "$line" ;;
        esac
    done < "$HERE/share/applications/tessaron.desktop" > "$work/desktop"

    # The manifest before anything is touched: what an earlier installation
    # wrote, and every file this one is about to write. From here on, however
    # the installation stops, a rerun or --uninstall knows every file as its own.
    make_dir "$(dirname "$manifest")"
    {
        printf '# Tessaron %s being installed %s by install.sh (not complete)\n' "$VERSION" "$where"
        if [ -f "$manifest" ]; then grep -v '^#' "$manifest" || true; fi
        sort -u "$newdirs"
        for root in "$vst3/Tessaron.vst3" "$lv2/Tessaron.lv2" "$data/doc/tessaron"; do
            [ ! -d "$root" ] || printf 'dir  %s\n' "$root"
        done
        cut -f2 "$work/plan" | sed 's/^/pending  /'
    } > "$manifest.new"
    if [ -f "$manifest" ]; then cp "$manifest" "$work/old-manifest"; else : > "$work/old-manifest"; fi
    mv "$manifest.new" "$manifest"
    journal=1

    # 2. Files of an earlier installation that this one does not bring.
    stale=0
    if [ -s "$work/old-manifest" ]; then
        cut -f2 "$work/plan" > "$work/new"
        while IFS= read -r line; do
            case "$line" in "#"*|"dir  "*) continue ;; esac
            path=${line#*  }
            if ! grep -qxF "$path" "$work/new" && ours "$path"; then
                rm -f "$path"
                stale=$((stale + 1))
            fi
        done < "$work/old-manifest"
        grep '^dir  ' "$work/old-manifest" >> "$newdirs" || true
    fi

    # 3. Copy, noting every file with its checksum.
    : > "$work/files"
    count=0
    while IFS="$(printf '\t')" read -r src dst; do
        make_dir "$(dirname "$dst")"
        case "$src" in
            tessaron|tessaron-render|*.so) m=755 ;;
            *) m=644 ;;
        esac
        from=$HERE/$src
        [ "$src" != share/applications/tessaron.desktop ] || from=$work/desktop
        rm -f "$dst"
        cp "$from" "$dst"
        chmod "$m" "$dst"
        printf '%s  %s\n' "$(sha "$dst")" "$dst" >> "$work/files"
        count=$((count + 1))
    done < "$work/plan"
    for root in "$vst3/Tessaron.vst3" "$lv2/Tessaron.lv2" "$data/doc/tessaron"; do
        [ ! -d "$root" ] || grep -qxF "dir  $root" "$newdirs" || printf 'dir  %s\n' "$root" >> "$newdirs"
    done

    make_dir "$(dirname "$manifest")"
    {
        printf '# Tessaron %s installed %s by install.sh; it removes these with --uninstall\n' "$VERSION" "$where"
        sort -u "$newdirs"
        cat "$work/files"
    } > "$manifest.new"
    mv "$manifest.new" "$manifest"
    journal=""
    refresh_desktop

    say "Installed Tessaron $VERSION $where ($count files):"
    say "  VST3 plug-in    $vst3/Tessaron.vst3"
    [ ! -d "$lv2/Tessaron.lv2" ] || say "  LV2 plug-in     $lv2/Tessaron.lv2"
    say "  app             $bin/tessaron (in your menu as Tessaron)"
    say "  renderer        $bin/tessaron-render (man tessaron-render)"
    say "  manual          $data/doc/tessaron/manual/manual.md"
    [ "$stale" -eq 0 ] || say "  removed $stale files of the earlier version that this one no longer has"
    case ":${PATH:-}:" in *":$bin:"*) ;; *) say "Note: $bin is not on your PATH; the menu entry works all the same." ;; esac
    again="--uninstall"
    [ "$mode" = user ] || again="--uninstall --prefix $prefix"
    say "Your DAW finds the plug-in at its next plug-in scan. To remove it: $HERE/install.sh $again"
}

if [ "$action" = uninstall ]; then uninstall; else install_files; fi
