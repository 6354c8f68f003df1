#!/usr/bin/env bash
# Holds the folders to their direction: each includes only from itself and the folders below it,
#   engine <- platform <- routines <- window <- shell <- apps, with profiles and bedside beside
#   platform.
# The engine includes no Qt or ALSA header. tests/, bench/, fuzz/ and docs/ may include anything.
# Prints every include that runs the other way and exits 1 if there is one.
set -euo pipefail
root=${1:?usage: include_direction.sh REPO_ROOT}

declare -A below=(
  [engine]=""
  [platform]="engine"
  [profiles]="engine"
  [bedside]="engine"
  [routines]="platform profiles bedside engine"
  [window]="routines platform profiles bedside engine"
  [shell]="window routines platform profiles bedside engine"
  [apps]="shell window routines platform profiles bedside engine"
)
project_folders=" ${!below[*]} tests bench fuzz docs "

status=0
report() {
  echo "$1"
  status=1
}

# "a/b.h" names folder a; "b.h" the including file's own folder; leading "../" are dropped.
top_folder() {
  local target=$1 own=$2
  while [[ $target == ../* ]]; do target=${target#../}; done
  if [[ $target == */* ]]; then echo "${target%%/*}"; else echo "$own"; fi
}

check_folder() {
  local folder=$1 allowed=" $1 ${below[$1]} "
  local file line text target top
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
    top=$(top_folder "$target" "$folder")
    if [[ $project_folders == *" $top "* && $allowed != *" $top "* ]]; then
      report "${file#"$root"/}:$line: $folder/ may not include \"$target\" ($top/ is not below it)"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             --include='*.h' --include='*.cpp' "$root/$folder" || true)
}

for folder in "${!below[@]}"; do
  [ -d "$root/$folder" ] && check_folder "$folder"
done

# The engine and the bedside run build and are tested with no window system and no sound card.
while IFS=: read -r file line text; do
  rel=${file#"$root"/}
  report "$rel:$line: ${rel%%/*}/ may include only the standard library: $text"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q|qt|alsa/)' \
           --include='*.h' --include='*.cpp' "$root/engine" "$root/bedside" || true)

[ $status -eq 0 ] && echo "include direction holds"
exit $status
