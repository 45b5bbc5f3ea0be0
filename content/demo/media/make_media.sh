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
total=15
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

# ---- content playback: the videos of the two demo contents and their captions ----
# Short clips with exact frame counts (the manifest states them), captions in English, Spanish
# and Chinese for each video and for the audio cards.
playback_steps=47
total=$((total + playback_steps))

# clip_frames FRAMES SOURCE OUT: FRAMES frames at 30 fps, 512x256, with a quiet tone.
clip_frames() {
  local frames=$1 source=$2 target=$3
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "$source" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000,volume=0.1" \
    -frames:v "$frames" -t "$(awk "BEGIN{print $frames/30}")" -map 0:v -map 1:a \
    -c:v libx264 -preset ultrafast -threads 1 -pix_fmt yuv420p -r 30 -g 30 -b:v 300k \
    -c:a aac -b:a 64k -ac 2 -movflags +faststart "${exact[@]}" -f mp4 "$target"
}
# srt_file BLOCK... OUT: each block "FROM|TO|TEXT", times as HH:MM:SS,mmm.
srt_file() {
  local target=${!#} n=0 b from to text
  : > "$target"
  for b in "${@:1:$#-1}"; do
    n=$((n + 1))
    IFS='|' read -r from to text <<< "$b"
    printf '%d\n%s --> %s\n%s\n\n' "$n" "$from" "$to" "$text" >> "$target"
  done
}
# captions NAME NUMBER KIND: the three caption files of a video (KIND: normal, short, feedback).
captions() {
  local name=$1 num=$2 kind=$3 lang
  for lang in en es zh; do
    local look chart
    case $lang in
      en) look="Scene $num: look at the patient."; chart="Scene $num: check the chart." ;;
      es) look="Escena $num: mire al paciente."; chart="Escena $num: revise la historia." ;;
      zh) look="场景 $num：观察病人。"; chart="场景 $num：查看病历。" ;;
    esac
    case $kind in
      normal) step "${name}_$lang.srt" "captions" srt_file \
                "00:00:00,500|00:00:01,500|$look" "00:00:02,000|00:00:02,800|$chart" ;;
      short) step "${name}_$lang.srt" "captions" srt_file "00:00:00,000|00:00:00,500|$look" ;;
      feedback) step "${name}_$lang.srt" "captions" srt_file "00:00:00,300|00:00:02,000|$chart" ;;
    esac
  done
}
for spec in "ward_v0 120 testsrc2" "ward_v1 150 smptebars" "ward_v2 20 rgbtestsrc" "ward_v3 120 testsrc" \
            "ward_v4 150 testsrc2" "ward_v5 120 smptehdbars" "ward_v6 150 testsrc" "ward_feedback 90 mandelbrot" \
            "hand_v0 120 smptebars" "hand_v1 120 testsrc2" "hand_v2 120 rgbtestsrc"; do
  read -r name frames source <<< "$spec"
  step "$name.mp4" "$frames frames at 30 fps" clip_frames "$frames" "${source}=size=512x256:rate=30"
done
for n in 0 1 3 4 5 6; do captions "ward_v$n" "$n" normal; done
captions ward_v2 2 short
captions ward_feedback F feedback
for n in 0 1 2; do captions "hand_v$n" "$n" normal; done
# The audio cards' words, as they are spoken.
step audio_card_en.srt "captions" srt_file "00:00:00,200|00:00:02,500|Remember: wash your hands before and after every contact with a patient."
step audio_card_es.srt "captions" srt_file "00:00:00,200|00:00:02,500|Recuerde: lávese las manos antes y después de cada contacto con un paciente."
step audio_card_zh.srt "captions" srt_file "00:00:00,200|00:00:02,500|请记住：每次接触病人前后都要洗手。"
# ---- end of content playback ----

# ---- quiz answers: the answer videos of the demo quizzes, two seconds each, with captions ----
quiz_steps=24
total=$((total + quiz_steps))
# answer NAME SOURCE EN ES ZH: the clip and its three caption files.
answer() {
  local name=$1 source=$2
  step "$name.mp4" "60 frames at 30 fps" clip_frames 60 "${source}=size=512x256:rate=30"
  step "${name}_en.srt" "captions" srt_file "00:00:00,200|00:00:01,800|$3"
  step "${name}_es.srt" "captions" srt_file "00:00:00,200|00:00:01,800|$4"
  step "${name}_zh.srt" "captions" srt_file "00:00:00,200|00:00:01,800|$5"
}
answer ward_answer0 testsrc "The wrong patient gets the wrong treatment." \
  "El paciente equivocado recibe el tratamiento equivocado." "认错患者就会给错治疗。"
answer ward_answer1 smptebars "A mix-up harms the patient who is treated and the one who is not." \
  "Una confusión daña al paciente tratado y al que no lo es." "混淆会伤害被治疗的患者和未被治疗的患者。"
answer hand_spot0 testsrc2 "The wristband: name and date of birth." "La pulsera: nombre y fecha de nacimiento." "腕带：姓名和出生日期。"
answer hand_spot1 rgbtestsrc "The drip: what runs, and how fast." "El gotero: qué pasa y a qué velocidad." "输液：输的是什么，速度多快。"
answer hand_spot2 smptehdbars "The chart: the last observations." "La historia: las últimas observaciones." "病历：最近的观察记录。"
answer hand_spot3 testsrc "The monitor: the trend, not one number." "El monitor: la tendencia, no un solo valor." "监护仪：看趋势，而不是单个数值。"
# ---- end of quiz answers ----

# ---- catalog contents: two small contents whose package names are a prefix of each other ----
# content_a's clip is about 5 MB of noise, so that its download shows its progress at the demo's
# host rate; content_ab's is small and has no picture in the catalog.
catalog_steps=9
total=$((total + catalog_steps))
step content_a_360.mp4 "5 s noise at 8 Mbit/s, about 5 MB" \
  clip 5 8M "testsrc=size=1024x512:rate=30,noise=alls=80:allf=t+u:all_seed=17"
step content_ab_360.mp4 "2 s test pattern" clip 2 600k "rgbtestsrc=size=1024x512:rate=30"
step thumb_content_a.png "thumbnail of content A" picture "rgbtestsrc=size=512x256:rate=1"
for c in content_a content_ab; do
  step "${c}_360_en.srt" "captions" srt_file "00:00:00,300|00:00:01,800|Clean your hands before you touch the patient."
  step "${c}_360_es.srt" "captions" srt_file "00:00:00,300|00:00:01,800|Límpiese las manos antes de tocar al paciente."
  step "${c}_360_zh.srt" "captions" srt_file "00:00:00,300|00:00:01,800|接触病人前请先清洁双手。"
done
# ---- end of catalog contents ----

# ---- take-home cards and the two-video scenario ----
# A narrated introduction and three cards, each narrated in its own language, padded to exact
# lengths (the manifest states them; a line timed at the very end must still show), with captions
# in English, Spanish and Chinese; and the scenario's two clips, long enough for its cut points.
takehome_steps=19
total=$((total + takehome_steps))

# narration VOICE SECONDS TEXT OUT: espeak-ng's words, padded with silence to SECONDS, as WAV.
narration() {
  local wav
  wav=$(mktemp --suffix=.wav)
  espeak-ng -v "$1" -w "$wav" "$3" 2> /dev/null &&
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$wav" -af "apad=whole_dur=$2" -t "$2" \
      "${exact[@]}" -f wav "$4"
  local rc=$?
  rm -f "$wav"
  return $rc
}
# take_home NAME VOICE SECONDS SPOKEN EN ES ZH: the narration and its three caption files.
take_home() {
  local name=$1 voice=$2 seconds=$3 spoken=$4
  step "$name.wav" "narration ($voice, $seconds s)" narration "$voice" "$seconds" "$spoken"
  step "${name}_en.srt" "captions" srt_file "00:00:00,200|00:00:02,800|$5"
  step "${name}_es.srt" "captions" srt_file "00:00:00,200|00:00:02,800|$6"
  step "${name}_zh.srt" "captions" srt_file "00:00:00,200|00:00:02,800|$7"
}
take_home th_intro en 3 "Three things to take home from this ward round." \
  "Three things to take home from this ward round." "Tres cosas para llevarse de esta visita." "这次查房的三个要点。"
take_home th_card0 en 4 "Wash your hands before and after every patient." \
  "Wash your hands before and after every patient." "Lávese las manos antes y después de cada paciente." \
  "每位病人前后都要洗手。"
take_home th_card1 es 4 "Compruebe la identidad del paciente antes de cada dosis." \
  "Check the patient's identity before every dose." "Compruebe la identidad del paciente antes de cada dosis." \
  "每次给药前核对病人身份。"
take_home th_card2 cmn 4 "交接时说明过敏史。" \
  "Mention allergies at the handover." "Mencione las alergias en el traspaso." "交接时说明过敏史。"
step legacy_v1.mp4 "1200 frames at 30 fps" clip_frames 1200 "testsrc2=size=512x256:rate=30"
step legacy_v2.mp4 "240 frames at 30 fps" clip_frames 240 "smptebars=size=512x256:rate=30"
step legacy_hint.wav "hint (en, 2 s)" narration en 2 "Look around the ward."
# ---- end of take-home cards and the two-video scenario ----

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

# A phone viewer seen from the front, lenses and nose cut out: the catalog's prompt to put the
# phone in it; turned half round for a phone held the other way.
viewer_icon="color=c=white:size=320x200:rate=1,format=rgba,geq=r=245:g=245:b=245:a='if(lt(abs(X-160),150)*lt(abs(Y-100),85)*gt(hypot(X-95,Y-90),40)*gt(hypot(X-225,Y-90),40)*(lt(Y,125)+gt(abs(X-160),(Y-125)*0.8)),255,0)'"
step cardboard_icon.png "the viewer icon" picture "$viewer_icon"
step cardboard_icon_inverted.png "the viewer icon, turned" picture "$viewer_icon,hflip,vflip"

bytes=$(du -cb "$out"/*.mp4 "$out"/*.wav "$out"/*.ogg "$out"/*.png | tail -1 | cut -f1)
echo "make_media: $made made, $((total - made)) kept; $((bytes / 1000000)) MB in $out"
