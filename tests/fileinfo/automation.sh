#!/bin/bash
# The Information and Detail dialogs of the running program, driven through the
# automation channel: for each file the program opens, Info, Detail and OK, checking the
# texts that `dialog` reports.  Arguments: the keldap binary.
set -u
keldap=$1
dir=$(mktemp -d /tmp/keldap-fileinfo-auto-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export HOME=$dir USERPROFILE=$dir XDG_CONFIG_HOME=$dir/config QT_QPA_PLATFORM=offscreen KELDAP_AUDIO=sim

sox -n -r 44100 -c 2 -b 16 "$dir/tone.wav" synth 2 sine 440 || exit 1
lame --quiet -V 2 "$dir/tone.wav" "$dir/tone.mp3" || exit 1
oggenc -Q "$dir/tone.wav" -o "$dir/tone.ogg" || exit 1

failures=0
# check FILE TEMPLATE ID TEXT: the dialog reply for TEMPLATE shows TEXT in control ID.
check() {
    local reply
    reply=$(grep -F "\"template\":\"$2\",\"width\"" "$1")
    if ! grep -qF "{\"id\":$3,\"class\":\"STATIC\",\"text\":\"$4\"" <<<"$reply"; then
        echo "FAIL: $(basename "$1") $2 control $3 is not \"$4\""
        failures=$((failures + 1))
    fi
}

run() {
    printf 'sync\ncommand 103\nsync\ndialog\nclick 300\nsync\ndialog\nclick 1\nsync\ncommand 104\n' >"$dir/commands"
    KELDAP_AUTOMATION=$dir/commands KELDAP_AUTOMATION_OUT=$dir/$(basename "$1").jsonl \
        timeout 60 "$keldap" "$1" >/dev/null 2>&1
    grep -q '"event":"exit"' "$dir/$(basename "$1").jsonl" || { echo "FAIL: $1 did not end"; failures=$((failures + 1)); }
    echo "$dir/$(basename "$1").jsonl"
}

out=$(run "$dir/tone.wav" | tail -1)
check "$out" INFOBOX 302 "44kHz"
check "$out" INFOBOX 305 "Bits"
check "$out" INFOBOX 306 "   16 bit"
check "$out" INFOBOX 308 "   2.0 sec"
check "$out" INFODETAIL 161 "RIFF"
check "$out" INFODETAIL 163 "WAVE"
check "$out" INFODETAIL 166 "1"
check "$out" INFODETAIL 177 "PCM"
check "$out" INFODETAIL 173 "data"
check "$out" INFODETAIL 174 "352800"
check "$out" INFODETAIL 178 "2.000000 sec"

out=$(run "$dir/tone.mp3" | tail -1)
check "$out" INFOBOX 302 "44kHz"
check "$out" INFOBOX 307 "Data Size"
check "$out" INFODETAIL 161 "FFF"
check "$out" INFODETAIL 177 "85"
check "$out" INFODETAIL 181 "44100"
check "$out" INFODETAIL 184 "1"
check "$out" INFODETAIL 186 "12"

out=$(run "$dir/tone.ogg" | tail -1)
check "$out" INFOBOX 302 "44kHz"
check "$out" INFOBOX 307 "Data Size"
check "$out" INFODETAIL 161 "OggS"

[ "$failures" -eq 0 ] && echo "all dialog texts as expected"
exit "$failures"
