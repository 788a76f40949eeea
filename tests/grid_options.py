"""The grid's output options (tests/grid_runs.sh): each option an own file
hangs on, one "NAME<TAB>ARGS" a line.

  grid_options.py SOURCE_DIR FIXED_OPTIONS...

The options given, then those the manual's table of auxiliary files names
for the main command (`--summary`, `--g4=list,curves,pymol`, ...), then, for
each row of the own names' predicates (kOptionRows in
src/driver/aux_files.cpp), an option of the parser (src/driver/option_parse.cpp)
that sets what the predicate reads, where none of the others does: a new row
is covered without a new line in the script. A row whose settings no option
sets fails (status 2), naming it.
"""
import re
import sys

src, fixed = sys.argv[1], sys.argv[2:]
aux = open(src + '/src/driver/aux_files.cpp').read()
lines = open(src + '/src/driver/option_parse.cpp').read().split('\n')
manual = open(src + '/docs/manual.md').read()

options = []
def add(args):
    if args not in options:
        options.append(args)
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
    for span in re.findall(r'`([^`]+)`', cells[2]):
        if span.startswith('--') and not span.endswith('=') and not span.startswith(shapes):
            add(span)

# the predicates' settings, each traced to the parser's option rows
m = re.search(r'kOptionRows\[\] = \{(.*?)\n\};', aux, re.S)
if not m:
    sys.exit('grid_options.py: no kOptionRows in src/driver/aux_files.cpp')
rows = re.findall(r'\{"([^"]+)",(.*?)\}\},?\n', m.group(1) + '\n', re.S)
row_rx = re.compile(r'call_row\("(\^-\?-\?[^"]+)"')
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

def called_bodies(body, depth=0):
    """The bodies of the functions a predicate calls (a setting read through
    a function of its own, such as the pair list's name), two calls deep."""
    out = ''
    for fn in set(re.findall(r'\b([a-z_][a-z0-9_]*)\(', body)):
        for text in sources.values():
            d = re.search(r'^[^\n;]*\b' + fn + r'\([^;{]*\)\s*(?:const\s*)?\{(.*?)^\}', text, re.M | re.S)
            if d:
                out += d.group(1)
                if depth < 1:
                    out += called_bodies(d.group(1), depth + 1)
                break
    return out

for name, body in rows:
    body += called_bodies(body)
    settings = set(re.findall(r'Gvars\.(\w+)', body))
    # the verbosity a predicate reads is set by its own function
    patterns = [re.compile(r'\.' + s + r'\b') for s in settings]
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
    print(re.sub(r'[^A-Za-z0-9=,.+-]+', '_', o.replace(' ', '+')).lstrip('-') + '\t' + o)
