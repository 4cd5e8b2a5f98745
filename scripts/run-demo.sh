#!/usr/bin/env bash
# The main job until the user interface exists: generate a few sample songs,
# read their tags with melvox-cli, and play a short one through the decoder
# plug-in (on the null device where there is no sound card).
set -euo pipefail
build=${1:-build}
cli="$build/cli/melvox-cli"
demo="$build/demo"
mkdir -p "$demo"

for p in sox lame; do
  command -v "$p" >/dev/null || { echo "Programm fehlt: $p (make deps)" >&2; exit 1; }
done

sox -n -r 44100 -c 2 -b 16 "$demo/tone.wav" synth 8 sine 440 sine 660 vol 0.5
sox -n -r 44100 -c 1 -b 16 "$demo/tone-mono.wav" synth 8 sine 523 vol 0.5

tags=(--id3v1-only --tt "Waterloo" --ta "Abba" --tl "Gold" --ty 1974 --tn 3 --tg Pop)
lame --quiet -b 128 "${tags[@]}" "$demo/tone.wav" "$demo/Abba - Waterloo (CBR).mp3"
lame --quiet -V 2 --id3v1-only --tt "Dancing Queen" --ta "Abba" --tl "Arrival" --ty 1976 --tn 2 --tg Disco \
  "$demo/tone.wav" "$demo/Abba - Dancing Queen (VBR).mp3"
lame --quiet -b 64 --resample 22.05 --id3v1-only --tt "Innuendo" --ta "Queen" --tl "Innuendo" --ty 1991 \
  --tn 1 --tg "Hard Rock" "$demo/tone.wav" "$demo/Queen - Innuendo (MPEG-2).mp3"
lame --quiet -m m -b 96 --id3v1-only --tt "Motörhead" --ta "Motörhead" --tl "Ace of Spades" --ty 1980 \
  --tn 7 --tg Metal "$demo/tone-mono.wav" "$demo/Motörhead - Motörhead (Mono).mp3"

# A song behind a large ID3v2 tag: a 400 KB picture and UTF-16 texts.
cover="$demo/Abba - Waterloo (Cover).mp3"
lame --quiet -b 192 "${tags[@]}" "$demo/tone.wav" "$cover"
if /usr/bin/python3 -c 'import mutagen' 2>/dev/null; then
  /usr/bin/python3 - "$cover" <<'PY'
import os, sys
from mutagen.id3 import ID3, TIT2, TPE1, APIC
t = ID3()
t.add(TIT2(encoding=1, text="Waterloo"))
t.add(TPE1(encoding=1, text="Abba"))
t.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="Cover", data=os.urandom(400 * 1024)))
t.save(sys.argv[1], v1=1, v2_version=3)
PY
else
  echo "python3-mutagen fehlt: die Titelbild-Probe hat kein ID3v2-Tag." >&2
fi

sox -n -r 44100 -c 2 -b 16 "$demo/short.wav" synth 3 sine 440 sine 554 vol 0.5
lame --quiet -b 128 "$demo/short.wav" "$demo/sample-3s.mp3"

rm -f "$demo/tone.wav" "$demo/tone-mono.wav" "$demo/short.wav"
"$cli" tags "$demo"/*.mp3
echo
"$cli" play "$demo/sample-3s.mp3"
