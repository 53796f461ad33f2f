#!/bin/sh
# Compiler launcher of an LM_SYNTAX_ONLY tree: runs the compile it is given
# (which checks and writes no object) and, when it passed, leaves an empty
# file where its object would be, so that the build tool takes the
# translation unit as done until one of its inputs changes.
#   syntax-only-launcher.sh <compiler> <arguments...>
"$@" || exit
object=
previous=
for argument in "$@"; do
  [ "$previous" = -o ] && object=$argument
  previous=$argument
done
[ -z "$object" ] || : >"$object"
