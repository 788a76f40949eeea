# The options the README and the manual show, by command: read by
# tests/docs_examples_test.sh (each is taken by its command's parser) and
# tests/option_cross_pairs.sh (every two of a command's options run
# together), so that both follow the documents. Sourced; sets subcommands
# and refused.

subcommands="analyze rebuild mutate fiber composite triz search project task"
# command|key: listed by a help text, refused by the parser, named by the manual
refused=("search|-i" "search|--list")

# One line per option shown: "document:line<TAB>command<TAB>option".
extract_options() {
  awk -v subs="$subcommands" '
    BEGIN { n = split(subs, s, " "); for (i = 1; i <= n; i++) issub[s[i]] = 1; cmd = "main" }
    # the options of one command line: words after the command, up to an operator
    function words(text, command, where,    w, k, i, t) {
      k = split(text, w, /[ \t]+/)
      for (i = 1; i <= k; i++) {
        t = w[i]
        if (t == "") continue
        if (t ~ /^(\||\|\||&&|;|::::|:::|2>&1)$/ || t ~ /^[#<>]/) break
        gsub(/["\047]/, "", t)
        sub(/^\[+/, "", t)
        if (t !~ /^--?[A-Za-z]/) continue
        sub(/\[.*/, "", t)            # optional parts: --nmr[=1-3,8]
        sub(/[],;)]+$/, "", t)
        key = t; sub(/=.*/, "", key)
        if (key ~ /\./) continue      # file names: -pairs.pdb
        if (key ~ /^--?key$/) continue # the syntax: --key[=val]
        if (t ~ /=/) {
          val = t; sub(/^[^=]*=/, "", val)
          sub(/\|.*/, "", val)        # alternatives: --stem=wc|geo
          if (val == "" || val ~ /^\.+$/) t = key; else t = key "=" val
        }
        printf "%s\t%s\t%s\n", where, command, t
      }
    }
    # a command line or span: "belqo-vask [sub] ..." or "sub --key ..."
    function command_line(text, where, sticky,    rest, first) {
      rest = text
      if (rest ~ /^belqo-vask([ \t]|$)/) {
        sub(/^belqo-vask[ \t]*/, "", rest)
        first = rest; sub(/[ \t].*/, "", first)
        if (first in issub) {
          sub(/^[^ \t]*[ \t]*/, "", rest)
          if (sticky) cmd = first
          words(rest, first, where)
        } else words(rest, "main", where)
        return 1
      }
      first = rest; sub(/[ \t].*/, "", first)
      if ((first in issub) && rest ~ /^[a-z]+[ \t]+-/) {
        sub(/^[^ \t]*[ \t]*/, "", rest)
        words(rest, first, where)
        return 1
      }
      return 0
    }
    function flush(    text, span, where) {
      text = para
      while (match(text, /`[^`]+`/)) {
        span = substr(text, RSTART + 1, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
        where = FILENAME ":" paraline
        if (command_line(span, where, 1)) continue
        if (span ~ /^--?[A-Za-z]/) words(span, cmd, where)
      }
      para = ""
      cmd = heading_cmd
    }
    FNR == 1 { flush(); cmd = heading_cmd = "main"; incode = 0 }
    /^```/ { flush(); incode = !incode; next }
    incode {
      line = $0
      while ((p = index(line, "belqo-vask")) > 0) {
        line = substr(line, p)
        command_line(line, FILENAME ":" FNR, 0)
        line = substr(line, 11)
      }
      next
    }
    /^#/ {
      flush()
      h = tolower($0); sub(/^#+[ \t]*/, "", h); sub(/[^a-z].*/, "", h)
      cmd = heading_cmd = (h in issub) ? h : "main"
      next
    }
    /^[ \t]*$/ { flush(); next }
    /^\|/ { flush(); paraline = FNR; para = $0; flush(); next }   # a table row alone
    { if (para == "") paraline = FNR; para = para " " $0 }
    END { flush() }' "$@"
}
