#!/usr/bin/env bash
# Makes the demo's media in OUTDIR from Debian's tools (ffmpeg, espeak-ng), so that no media file
# is ever committed: 360-degree test-pattern clips (equirectangular 2:1, 1024x512, 30 fps, H.264
# with AAC in MP4), narration in English, Spanish and Chinese (WAV) and the same words as audio
# cards (Ogg Vorbis), and a few PNG pictures. About 30 MB together, so that the main download's
# progress is visible. Files that exist are kept; each file is written under a temporary name and
# renamed when whole, so an interrupted run never leaves a file that a later run would keep.
#
#   content/demo/media/make_media.sh OUTDIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
for tool in ffmpeg espeak-ng; do
  command -v "$tool" > /dev/null || { echo "make_media: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
mkdir -p "$out"
# What an interrupted step leaves is removed (a later run would start it again anyway).
trap 'rm -f "$out"/.*.tmp.*' EXIT

count=0
total=13
made=0
# Same input, same bytes: no encoder tag, no creation time, a fixed noise seed, and one encoder
# thread (x264's rate control under several threads varies from run to run).
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)

# step NAME DESCRIPTION COMMAND... : COMMAND writes to the temporary path given as its last word.
step() {
  local name=$1 what=$2
  shift 2
  count=$((count + 1))
  if [ -s "$out/$name" ]; then
    echo "make_media: [$count/$total] $name exists, kept"
    return
  fi
  echo "make_media: [$count/$total] $name: $what"
  local tmp="$out/.$name.tmp.${name##*.}"
  rm -f "$tmp"
  if ! "$@" "$tmp"; then
    rm -f "$tmp"
    echo "make_media: could not make $name" >&2
    exit 1
  fi
  mv -f "$tmp" "$out/$name"
  made=$((made + 1))
}

# clip SECONDS BITRATE SOURCE OUT: a test pattern with a quiet tone, as a 360 camera would record.
clip() {
  local seconds=$1 rate=$2 source=$3 target=$4
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "$source" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000,volume=0.1" \
    -t "$seconds" -map 0:v -map 1:a \
    -c:v libx264 -preset ultrafast -threads 1 -pix_fmt yuv420p -r 30 -g 30 \
    -b:v "$rate" -maxrate "$rate" -bufsize "$rate" \
    -c:a aac -b:a 96k -ac 2 \
    -movflags +faststart "${exact[@]}" -f mp4 "$target"
}

# speak VOICE TEXT OUT: espeak-ng's voice, 22 kHz mono WAV.
speak() { espeak-ng -v "$1" -w "$3" "$2" 2> /dev/null; }
# card VOICE TEXT OUT: the same as Ogg Vorbis.
card() {
  local wav
  wav=$(mktemp --suffix=.wav)
  espeak-ng -v "$1" -w "$wav" "$2" 2> /dev/null &&
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$wav" -c:a libvorbis -q:a 4 "${exact[@]}" -f ogg "$3"
  local rc=$?
  rm -f "$wav"
  return $rc
}

# picture SOURCE OUT: one frame of a lavfi source as PNG.
picture() {
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$1" -frames:v 1 "${exact[@]}" -f image2 -c:v png "$2"
}

size=1024x512
step intro_360.mp4 "6 s test pattern, ${size}, 30 fps" \
  clip 6 1500k "testsrc2=size=${size}:rate=30"
step ward_round_360.mp4 "26 s noisy test pattern at 8 Mbit/s (most of the download)" \
  clip 26 8M "testsrc2=size=${size}:rate=30,noise=alls=60:allf=t+u:all_seed=360"
step feedback_360.mp4 "4 s fractal, ${size}, 30 fps" \
  clip 4 1500k "mandelbrot=size=${size}:rate=30"

en="Welcome to the ward. Look around you: the patient in bed three needs your assessment."
es="Bienvenido a la sala. Mire a su alrededor: el paciente de la cama tres necesita su valoración."
zh="欢迎来到病房。请环顾四周：三号床的病人需要您的评估。"
step narration_en.wav "English narration" speak en "$en"
step narration_es.wav "Spanish narration" speak es "$es"
step narration_zh.wav "Chinese narration" speak cmn "$zh"

en_card="Remember: wash your hands before and after every contact with a patient."
es_card="Recuerde: lávese las manos antes y después de cada contacto con un paciente."
zh_card="请记住：每次接触病人前后都要洗手。"
step audio_card_en.ogg "English audio card" card en "$en_card"
step audio_card_es.ogg "Spanish audio card" card es "$es_card"
step audio_card_zh.ogg "Chinese audio card" card cmn "$zh_card"

step thumb_intro.png "thumbnail of the intro" picture "testsrc2=size=512x256:rate=1"
step thumb_ward_round.png "thumbnail of the ward round" picture "smptehdbars=size=512x256:rate=1"
step thumb_feedback.png "thumbnail of the feedback" picture "mandelbrot=size=512x256:rate=1"
# A ring with a transparent inside and outside: the mark of a hotspot in the scene.
step hotspot.png "128x128 hotspot ring with transparency" picture \
  "color=c=white:size=128x128:rate=1,format=rgba,geq=r=255:g=255:b=255:a='if(between(hypot(X-64,Y-64),44,60),255,0)'"

bytes=$(du -cb "$out"/*.mp4 "$out"/*.wav "$out"/*.ogg "$out"/*.png | tail -1 | cut -f1)
echo "make_media: $made made, $((total - made)) kept; $((bytes / 1000000)) MB in $out"
