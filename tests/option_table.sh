# The options that take a list of words, as the manual's table "| option |
# words |" gives them, and what a run of each needs beside its words: read
# by tests/option_pairs.sh (every two words together) and tests/twin_runs.sh
# (each word, then its hostile twins), so that both follow the manual.
# Sourced; sets nothing until called.

# option_table_rows MANUAL: the table's rows, "command|option|word word
# ...": the command and option of the first cell's first span (`--g4`,
# `task --stacking-diagram`), the words in backquotes of the second (a note
# in brackets aside).
option_table_rows() {
  awk -F'|' '
    /^\| *option *\| *words *\|/ { on = 1; next }
    on && /^\|[-| ]+\|$/ { next }
    on && !/^\|/ { exit }
    on {
      opt = $2; sub(/^[^`]*`/, "", opt); sub(/`.*/, "", opt)
      cmd = "main"
      if (opt ~ / /) { cmd = opt; sub(/ .*/, "", cmd); sub(/^[^ ]* +/, "", opt) }
      w = $3; gsub(/\([^)]*\)/, "", w)
      out = ""
      while (match(w, /`[^`]+`/)) { out = out " " substr(w, RSTART + 1, RLENGTH - 2); w = substr(w, RSTART + RLENGTH) }
      print cmd "|" opt "|" substr(out, 2)
    }' "$1"
}

# extra_args OPTION: what a run of OPTION needs beside its words to write its
# file (into extra); nmr=1 for the options of the main report, whose runs an
# ensemble takes model by model (the one-shot tasks read one model).
extra_args() {
  nmr=0
  case $1 in
    --json) extra=(-o=out.json) nmr=1 ;;
    --cartoon-block | --blocview) extra=(--block-file=wc -o=out.pml) ;;
    --block-file) extra=(-o=out.r3d) ;;
    --r3d-frame) extra=(--block-file=wc -o=out.r3d) ;;
    --alcfile | --mdlfile) extra=(-o=out.alc) ;;
    --get-hbond | --frame-file) extra=(-o=out.txt) ;;
    --select) extra=(-o=out.pdb) ;;
    --stacking-diagram) extra=(-o=out.pml) ;;
    --duplex) extra=(-o=out.par) ;;
    *) extra=(-o=out.txt) nmr=1 ;;
  esac
}
