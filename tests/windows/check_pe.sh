#!/usr/bin/env bash
# Inspects one cross-built Windows file (program or DLL) on the build machine
# and fails on any difference from what is expected of it:
#   - its format (pei-i386 or pei-x86-64);
#   - its imports: Windows system DLLs only, so that it loads with nothing of
#     ours or of the compiler's runtime beside it;
#   - with --exports: exactly these export names, undecorated, and nothing else;
#   - with --imports-from: that DLL imported too, exactly these names from
#     it, undecorated;
#   - with --version/--internal-name: the version resource's fixed file and
#     product versions and its FileVersion, ProductVersion and InternalName;
#   - with --string-block: the version strings sit in that block (e.g.
#     040C04E4) and every string but the two versions is empty;
#   - with --translation: the VarFileInfo translation (e.g. "0x40c, 1252");
#   - with --icon: an icon group resource is there;
#   - with --also-allowed: these system DLLs may be imported too (user32.dll...).
#
# Usage: check_pe.sh --objdump PATH --format FMT [--windres PATH]
#                    [--exports "NAME..."] [--imports-from DLL "NAME..."]
#                    [--version A.B.C.D] [--internal-name NAME]
#                    [--string-block ID] [--translation "LANG, CP"] [--icon]
#                    [--also-allowed "DLL..."] FILE
set -euo pipefail

# Windows system DLLs that a file built with the static runtime may import.
allowed_imports="kernel32.dll msvcrt.dll"

objdump= windres= format= exports= version= internal_name= file= from_dll= from_names=
string_block= translation= icon=no
while [ $# -gt 0 ]; do
  case $1 in
    --objdump) objdump=$2; shift 2 ;;
    --windres) windres=$2; shift 2 ;;
    --format) format=$2; shift 2 ;;
    --exports) exports=$2; shift 2 ;;
    --imports-from) from_dll=$2; from_names=$3; shift 3 ;;
    --version) version=$2; shift 2 ;;
    --internal-name) internal_name=$2; shift 2 ;;
    --string-block) string_block=$2; shift 2 ;;
    --translation) translation=$2; shift 2 ;;
    --icon) icon=yes; shift ;;
    --also-allowed) allowed_imports+=" $(tr '[:upper:]' '[:lower:]' <<<"$2")"; shift 2 ;;
    -*) echo "check_pe: unknown option $1" >&2; exit 2 ;;
    *) file=$1; shift ;;
  esac
done
[ -n "$objdump" ] && [ -n "$format" ] && [ -n "$file" ] || { echo "check_pe: missing arguments" >&2; exit 2; }

failures=0
fail() { echo "FAIL $(basename "$file"): $*"; failures=$((failures + 1)); }
pass() { echo "ok   $(basename "$file"): $*"; }

headers=$("$objdump" -p "$file")

actual_format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$headers" | head -n1)
[ "$actual_format" = "$format" ] && pass "format $format" || fail "format '$actual_format', expected '$format'"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u | tr '\n' ' ')
foreign=
for dll in $imports; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  [ "$dll" = "$from_dll" ] || [[ " $allowed_imports " == *" $lower "* ]] || foreign+="$dll "
done
[ -z "$foreign" ] && pass "imports: ${imports:-none}" || fail "imports ${foreign}which are not Windows system DLLs"

if [ -n "$from_dll" ]; then
  # Entries "<vma> <hint> <name>" follow the DLL's "vma:" heading up to the next blank line.
  actual=$(awk -v dll="$from_dll" '$0 ~ "DLL Name: " dll "$" {in_dll = 1; next}
                in_dll && /vma:/ {in_list = 1; next}
                in_list && /^[[:space:]]*$/ {exit}
                in_list {print $NF}' <<<"$headers" | sort | tr '\n' ' ')
  expected=$(tr ' ' '\n' <<<"$from_names" | grep -v '^$' | sort | tr '\n' ' ')
  [ "$actual" = "$expected" ] && pass "imports from $from_dll: $actual" \
    || fail "imports from $from_dll '$actual', expected '$expected'"
fi

if [ -n "$exports" ]; then
  # Names follow the "[Ordinal/Name Pointer] Table" heading up to the next blank line.
  actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {in_table = 1; next}
                in_table && /^[[:space:]]*$/ {in_table = 0}
                in_table {sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print}' <<<"$headers" | sort | tr '\n' ' ')
  expected=$(tr ' ' '\n' <<<"$exports" | grep -v '^$' | sort | tr '\n' ' ')
  [ "$actual" = "$expected" ] && pass "exports: $actual" || fail "exports '$actual', expected '$expected'"
  grep -q '^[[:space:]]*DLL$' <<<"$headers" && pass "is a DLL" || fail "is not a DLL"
fi

if [ -n "$version" ] || [ -n "$internal_name" ] || [ -n "$string_block" ] || [ -n "$translation" ] \
   || [ "$icon" = yes ]; then
  [ -n "$windres" ] || { echo "check_pe: --windres is needed to read the version resource" >&2; exit 2; }
  rc=$("$windres" --input-format=coff --output-format=rc -i "$file" 2>&1) || { fail "version resource unreadable: $rc"; rc=; }
  value() { sed -n "s/^[[:space:]]*VALUE \"$1\", \"\(.*\)\"[[:space:]]*$/\1/p" <<<"$rc"; }
  fixed() { sed -n "s/^[[:space:]]*$1 \([0-9, ]*\)$/\1/p" <<<"$rc" | tr -d ' ' | tr ',' '.'; }
  expect() {  # <what> <actual> <expected>
    [ "$2" = "$3" ] && pass "$1 \"$2\"" || fail "$1 \"$2\", expected \"$3\""
  }
  if [ -n "$version" ]; then
    expect "fixed FILEVERSION" "$(fixed FILEVERSION)" "$version"
    expect "fixed PRODUCTVERSION" "$(fixed PRODUCTVERSION)" "$version"
    expect "FileVersion" "$(value FileVersion)" "$version"
    expect "ProductVersion" "$(value ProductVersion)" "$version"
  fi
  [ -z "$internal_name" ] || expect "InternalName" "$(value InternalName)" "$internal_name"
  if [ -n "$string_block" ]; then
    blocks=$(sed -n 's/^[[:space:]]*BLOCK "\([0-9A-Fa-f]\{8\}\)"[[:space:]]*$/\1/p' <<<"$rc" | tr '\n' ' ')
    expect "string block" "${blocks% }" "$string_block"
    filled=$(sed -n 's/^[[:space:]]*VALUE "\([A-Za-z]*\)", "..*"[[:space:]]*$/\1/p' <<<"$rc" \
             | grep -v -x -e FileVersion -e ProductVersion | tr '\n' ' ' || true)
    expect "other strings empty (filled ones)" "${filled% }" ""
  fi
  if [ -n "$translation" ]; then
    expect "Translation" "$(sed -n 's/^[[:space:]]*VALUE "Translation", \(.*\)$/\1/p' <<<"$rc" | tr -d '[:space:]')" \
           "$(tr -d '[:space:]' <<<"$translation")"
  fi
  if [ "$icon" = yes ]; then
    grep -q 'RT_GROUP_ICON' <<<"$rc" && pass "icon group resource" || fail "no icon group resource"
  fi
fi

[ "$failures" -eq 0 ]
