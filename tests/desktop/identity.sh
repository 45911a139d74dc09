#!/bin/sh
# One version and one language rule: --version, the metainfo's newest release and the About box
# agree with the build's version; --help follows the locale unless -e asks for English.
#   identity.sh KELDAP_BINARY VERSION SOURCE_DIR
set -u
bin=$1 version=$2 src=$3
fail=0
no() { echo "FAIL: $*"; fail=1; }

got=$(QT_QPA_PLATFORM=offscreen "$bin" --version)
[ "$got" = "keldap $version" ] || no "--version says '$got', the build is $version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$src/resources/desktop/io.github.keldap.Keldap.metainfo.xml" | head -1)
[ "$release" = "$version" ] || no "the metainfo's newest release is '$release', the build is $version"
about=$(sed -n 's/.*"KELDAP Version \([0-9.]*\)".*/\1/p' "$src/resources/about.cpp" | head -1)
case "$version" in "$about".*) ;; *) no "the About box says $about, the build is $version" ;; esac

# locale, arguments, the language expected
while read -r locale args want; do
  out=$(env -u LC_ALL -u LC_MESSAGES LANG="$locale" "$bin" $(echo "$args" | tr _ " "))
  case "$out" in
    Usage:*) lang=en ;;
    使い方:*) lang=ja ;;
    *) lang="?" ;;
  esac
  [ "$lang" = "$want" ] || no "LANG=$locale keldap $args: $lang, not $want"
done <<'TABLE'
C.UTF-8 --help en
ja_JP.UTF-8 --help ja
ja_JP.UTF-8 -e_--help en
ja_JP.UTF-8 --help_-e en
ja_JP.UTF-8 -English_--help en
ja_JP.UTF-8 -p_-E_--help en
ja_JP.UTF-8 --help_--_-e ja
TABLE
exit $fail
