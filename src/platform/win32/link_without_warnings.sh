#!/bin/sh
# The linker launcher of the Windows executables with warnings as errors: runs the link
# command it is given and fails where the link printed a warning. The linker's own
# --fatal-warnings misses those of its LTO plugin pass.
log=$(mktemp) || exit 1
"$@" 2>"$log"
status=$?
cat "$log" >&2
if [ "$status" -eq 0 ] && grep -q 'warning:' "$log"; then
    echo "error: the link printed warnings (warnings are errors: SIVIA_WERROR)" >&2
    status=1
fi
rm -f "$log"
exit "$status"
