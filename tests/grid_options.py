"""The grid's output options (tests/grid_runs.sh): each option an own file
hangs on, one "NAME<TAB>ARGS<TAB>FILES" a line, FILES the files the manual
names for the option as it writes them (`-Uturns.pdb` after the prefix, or
a fixed name; space separated, maybe none).

  grid_options.py SOURCE_DIR FIXED_OPTIONS...

The options given, then those of the manual: each the table of auxiliary
files names for the main command (`--summary`, `--g4=list,curves,pymol`,
...), with the files of its row where the row names that option alone in
brackets; each optional section of the report that names a file
("### U-turns (`--u-turn`)" ... "File: `-Uturns.pdb`"), with a file it
names "with `--x`" under the option and `--x` together and one that
"`--opt=9` adds" under that option; and the words of an option the
manual gives files for ("Files, by the words of `--g4=`: `tetrad`
(`-Gtetrads.pdb`), ..."), all of them at once. Then, for each row of the
own names' predicates (kOptionRows in src/driver/aux_files.cpp), an option
of the parser (src/driver/option_parse.cpp) that sets what the predicate
reads, where none of the others does: a new row is covered without a new
line in the script. A row whose settings no option sets fails (status 2),
naming it, and so does a manual without the table or the sections.
"""
import re
import sys

src, fixed = sys.argv[1], sys.argv[2:]
aux = open(src + '/src/driver/aux_files.cpp').read()
lines = open(src + '/src/driver/option_parse.cpp').read().split('\n')
manual = open(src + '/docs/manual.md').read()

options = []
named_files = {}
def add(args, named=()):
    if args not in options:
        options.append(args)
    named_files.setdefault(args, [])
    for f in named:
        if f not in named_files[args]:
            named_files[args].append(f)
for f in fixed:
    add(f)

# the table "| file | what it holds | ...": the main command's options its
# second column names (a sub-command's, `analyze --ss`, aside); the run
# shapes the grid makes itself aside
shapes = ('--ilist', '--nmr', '--auxfile', '--cleanup')
table = re.search(r'^\| file \| what it holds \|.*?\n((?:\|.*\n)+)', manual, re.M)
if not table:
    sys.exit('grid_options.py: no table "| file | what it holds |" in the manual')
for row in table.group(1).split('\n'):
    cells = row.split('|')
    if len(cells) < 3:
        continue
    spans = [x for x in re.findall(r'`([^`]+)`', cells[2]) if x.startswith('--')]
    # "(`--summary`)", "(`--prg-log` without a name)": that option makes them
    alone = re.search(r'\(`(--[^`]+)`( without a name)?\)', cells[2])
    for span in spans:
        # an option the manual writes elsewhere as taking a name
        # ("a `--trx-file=` names the frame file"): alone it is refused
        if '=' not in span and '`' + span + '=`' in manual:
            span += '=' + span.lstrip('-') + '.txt'
        if not span.endswith('=') and not span.startswith(shapes):
            named = re.findall(r'`([^`]+)`', cells[1]) if alone and len(spans) == 1 else []
            add(span, named)

# the optional sections of the report, each under its option
part = re.search(r'^## Optional and motif sections.*?\n(.*?)^## ', manual, re.M | re.S)
if not part:
    sys.exit('grid_options.py: no "## Optional and motif sections" in the manual')
sections = 0
for head, body in re.findall(r'^### ([^\n]*)\n(.*?)(?=^### |\Z)', part.group(1), re.M | re.S):
    text = ' '.join(body.split())
    # "Files, by the words of `--g4=`: `tetrad` (`-Gtetrads.pdb`), ..."
    m = re.search(r'Files, by the words of `(--[a-z0-9-]+)=`: (.*?)\. ', text)
    if m:
        pairs = re.findall(r'`([a-z]+)` \(`(-[^`]+)`', m.group(2))
        add(m.group(1) + '=' + ','.join(w for w, _ in pairs), [f for _, f in pairs])
        sections += 1
    h = re.match(r'.*\(`(--[a-z0-9-]+)(?:\[=[^]`]*\])?`\)$', head)
    if not h:
        continue
    option = h.group(1)
    sections += 1
    # "File: `-Uturns.pdb`.", "Files: `-a.pdb` (...), `-b.pdb` (with `--x`).";
    # a section that names no file (`--ter`) is no output option's
    for sentence in re.findall(r'\bFiles?(?: only)?: (.*?[.;])(?: |$)(?![^(]*\))', text):
        for f, how in re.findall(r'`(-[A-Za-z0-9]+\.[a-z0-9]+)`(?: \(([^)]*)\))?', sentence):
            w = re.fullmatch(r'with `(--[^`]+)`', how)
            add(option)
            add(option + ' ' + w.group(1) if w else option, [f])
    for variant, f in re.findall(r'`(' + re.escape(option) + r'=[^`]+)` adds `(-[^`]+)`', text):
        add(variant, [f])
if sections == 0:
    sys.exit('grid_options.py: no optional section of the manual names its option')

# the predicates' settings, each traced to the parser's option rows
m = re.search(r'kOptionRows\[\] = \{(.*?)\n\};', aux, re.S)
if not m:
    sys.exit('grid_options.py: no kOptionRows in src/driver/aux_files.cpp')
rows = re.findall(r'\{"([^"]+)",(.*?)\}\},?\n', m.group(1) + '\n', re.S)
row_rx = re.compile(r'\b[a-z0-9]+_row\("(\^-\?-\?[^"]+)"')
inner_rx = re.compile(r'\bM\("(\^-\?-\?[^"]+)"')
fn_start = re.compile(r'^\S.*\b(\w+)\([^;]*\)\s*\{\s*$')

def regexes_before(i, depth=0):
    """The option row a line of the parser is under: the row whose lambda
    holds it, else the nearest whole option its function matches above it,
    else those of the function's callers."""
    inner = None
    for j in range(i, -1, -1):
        a = row_rx.findall(lines[j])
        if a:
            return {a[-1]}
        inner = inner or (inner_rx.findall(lines[j]) or [None])[-1]
        f = fn_start.match(lines[j])
        if f:
            if inner:
                return {inner}
            out = set()
            if depth < 4:
                for k, line in enumerate(lines):
                    if k != j and re.search(r'\b' + f.group(1) + r'\(', line):
                        out |= regexes_before(k, depth + 1)
            return out
    return set()

def to_option(rx):
    s = re.sub(r'^\^-\?-\?', '', rx).rstrip('$')
    s = re.sub(r'\([^()]*\)\?', '', s)           # an optional group: left out
    s = re.sub(r'\(([^|()]*)(\|[^()]*)?\)', r'\1', s)  # alternatives: the first
    s = re.sub(r'\[-_\]\??', '-', s)
    s = re.sub(r'\[[^]]*\]\?', '', s)
    s = re.sub(r'.\?', '', s)
    return '--' + s

def option_name(args):
    return args.split()[0].split('=')[0] if args else ''

sources = {}
for d, _, files in __import__('os').walk(src + '/src'):
    for f in files:
        if f.endswith('.cpp'):
            sources[d + '/' + f] = open(d + '/' + f).read()

def function_body(text, fn):
    """The body of fn's definition in text, to its matching brace (a body on
    one line ends there, not at the next closing brace of a line's own)."""
    d = re.search(r'^[^\n;]*\b' + fn + r'\([^;{]*\)\s*(?:const\s*)?\{', text, re.M)
    if not d:
        return None
    depth, i = 1, d.end()
    while i < len(text) and depth:
        depth += {'{': 1, '}': -1}.get(text[i], 0)
        i += 1
    return text[d.end():i - 1]

def called_bodies(body, depth=0):
    """The bodies of the functions a predicate calls (a setting read through
    a function of its own, such as the pair list's name), two calls deep."""
    out = ''
    for fn in set(re.findall(r'\b([a-z_][a-z0-9_]*)\(', body)):
        for text in sources.values():
            d = function_body(text, fn)
            if d is not None:
                out += d
                if depth < 1:
                    out += called_bodies(d, depth + 1)
                break
    return out

for name, body in rows:
    body += called_bodies(body)
    settings = set(re.findall(r'Gvars\.(\w+)', body))
    # the verbosity a predicate reads is set by its own function
    # (set in a lambda of its row, or by the row itself: &gvars_rec::x)
    patterns = [re.compile(r'(\.|::)' + s + r'\b') for s in settings]
    if 'VERBOSITY' in body or 'verbose2' in body:
        patterns.append(re.compile(r'\bset_verbosity_level\('))
    found = set()
    for p in patterns:
        for i, line in enumerate(lines):
            if p.search(line):
                found |= regexes_before(i)
    if not found:
        print('grid_options.py: no option sets what the row %s reads' % name, file=sys.stderr)
        sys.exit(2)
    names = [option_name(o) for a in options for o in [a] + a.split()[1:]]
    if not any(re.match(rx, n, re.I) for rx in found for n in names):
        add(to_option(sorted(found)[0]))

for o in options:
    print(re.sub(r'[^A-Za-z0-9=,.+-]+', '_', o.replace(' ', '+')).lstrip('-') + '\t' + o + '\t' + ' '.join(named_files[o]))
