#!/usr/bin/env bash
# velmora-sim's manual page as the build writes it: every place of the template filled, and roff
# that groff reads without a warning.
#   man_page_test.sh PAGE
set -euo pipefail
page=$1
if grep -n '@[A-Z]*@' "$page"; then
  echo "FAIL $page keeps a place of its template"
  exit 1
fi
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  echo "FAIL groff warns about $page"
  exit 1
fi
echo "ok   $page"
