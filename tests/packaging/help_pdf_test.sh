#!/usr/bin/env bash
# Renders the help document to PNG pages: it must be a readable PDF with pages of text.
set -euo pipefail
pdf=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pdftoppm -r 40 -png "$pdf" "$out/page"
pages=$(ls "$out"/page*.png | wc -l)
echo "pages rendered: $pages"
[ "$pages" -ge 2 ] || { echo "FAIL: expected at least 2 pages"; exit 1; }
pdftotext "$pdf" "$out/text.txt"
grep -qi "medical device" "$out/text.txt" || { echo "FAIL: no disclaimer text"; exit 1; }
for word in James Hume Janmahasatian Schnider Minto; do
  grep -q "$word" "$out/text.txt" || { echo "FAIL: $word not mentioned"; exit 1; }
done
echo "ok"
