#!/bin/sh
# Installs Kestrelle into a temporary root and checks that the installed program holds its own
# function names and lines: a backtrace of it must not need the build tree (a program built with
# split debug info only points at .dwo files there). Usage: debug_lines.sh <build dir>
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
program="$work/root/usr/bin/kestrelle"

# Top-level units only: a skeleton unit or a .dwo name means the rest lives elsewhere.
units=$(readelf --debug-dump=info,no-follow-links --dwarf-depth=1 "$program" 2>/dev/null |
    grep -oE 'DW_TAG_(compile|skeleton)_unit|DW_AT_(GNU_)?dwo_name' | sort | uniq -c)
case "$units" in
*skeleton_unit* | *dwo_name*)
    echo "the installed program's debug info points at .dwo files elsewhere:" >&2
    echo "$units" >&2
    exit 1
    ;;
*DW_TAG_compile_unit*) ;;
*) echo "the installed program has no debug info" >&2; exit 1 ;;
esac

# A function of the app's own file, of a reader and of the platform layer: addr2line reads only
# the installed file, so it finds each one's source file and a line there.
failed=0
while IFS="|" read -r file function; do
    address=$(nm -C --defined-only "$program" | awk -v f="$function" '
        { name = $0; sub(/^[0-9a-f]+ [tT] /, "", name) }
        name == f { print "0x" $1; exit }')
    if [ -z "$address" ]; then
        echo "$function: not in the installed program" >&2
        failed=1
        continue
    fi
    where=$(addr2line -e "$program" "$address")
    case "$where" in
    */"$file":[1-9]*) echo "$function: $where" ;;
    *) echo "$function: addr2line gives '$where', not a line of $file" >&2; failed=1 ;;
    esac
done <<EOF
main.cpp|main
VZReadVC_Bars.cpp|VZReadVC::chooseChapter(long long)
KSDispatch.cpp|KSDispatch::mainAsync(std::function<void ()>)
EOF
exit "$failed"
