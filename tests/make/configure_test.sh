#!/bin/bash
# "make"'s configure step against scratch build folders, with CMake stood in
# for by a script that records its call: a folder holding only the cache
# that a stopped configuration leaves is configured again; one holding the
# generator's files is not.
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/cmake" <<'STUB'
#!/bin/bash
echo "$@" >> "$CALLS"
STUB
chmod +x "$scratch/cmake"
export CALLS=$scratch/calls

configured() {  # build folder: did "make configure" call CMake?
  rm -f "$CALLS"
  make -s -C "$source_dir" configure BUILD="$1" CMAKE="$scratch/cmake" > /dev/null || exit 1
  [ -f "$CALLS" ] && grep -q -- "-B $1" "$CALLS"
}

fail=0
check() {  # expected (yes/no), what, build folder
  if configured "$3"; then got=yes; else got=no; fi
  if [ "$got" != "$1" ]; then
    echo "FAIL: $2: configured: $got, expected: $1"
    fail=1
  fi
}

mkdir "$scratch/empty"
check yes "an empty build folder" "$scratch/empty"
mkdir "$scratch/stopped"
echo "CMAKE_BUILD_TYPE:STRING=Release" > "$scratch/stopped/CMakeCache.txt"
check yes "a folder holding only CMakeCache.txt" "$scratch/stopped"
mkdir "$scratch/made"
cp "$scratch/stopped/CMakeCache.txt" "$scratch/made/"
touch "$scratch/made/Makefile"
check no "a configured folder (Makefile)" "$scratch/made"
mkdir "$scratch/ninja"
cp "$scratch/stopped/CMakeCache.txt" "$scratch/ninja/"
touch "$scratch/ninja/build.ninja"
check no "a configured folder (build.ninja)" "$scratch/ninja"
exit $fail
