# Sourced after lib.sh: what a message box said. A box's text cannot be
# read from its window. Wine's traces tell it: +msgbox the text the box was
# given, exactly but cut short after some 290 characters of its debug form;
# +font every line the box draws, whole, but not which line ends were the
# text's and which the box's wrapping. An installer whose boxes a test reads
# is started with both (E2E_WINEDEBUG=$TRACE).
TRACE=+msgbox,+font
CRLF=$'\r\n'

# box_says NAME EXPECTED: the program NAME showed a box with the text
# EXPECTED (CR LF between lines, as the program passes it; "…" stands for
# any text, line ends included): as far as the +msgbox trace goes, the same
# characters; and the lines the box then drew are EXPECTED's lines, where a
# blank line draws nothing and the box may wrap a line anywhere, dropping
# the space it wraps at.
box_says() {
  wait_until 5 box_drawn "$@" && return 0
  log "the box of $1 does not read: ${2//$CRLF/⏎}"
  box_drawn "$@" --report
}
box_drawn() {
  python3 - "$E2E_TMP/$1.out" "$2" "${3:-}" <<'EOF'
import re, sys

def decode(s):
    # Wine's debug form of a wide string: \\ \" \n \r \t, else \XXXX.
    out, i = [], 0
    while i < len(s):
        if s[i] != "\\":
            out.append(s[i]); i += 1
        elif s[i + 1] in '\\"':
            out.append(s[i + 1]); i += 2
        elif s[i + 1] in "nrt":
            out.append({"n": "\n", "r": "\r", "t": "\t"}[s[i + 1]]); i += 2
        else:
            out.append(chr(int(s[i + 1:i + 5], 16))); i += 5
    return "".join(out)

wide = r'L"((?:[^"\\]|\\.)*)"(\.\.\.)?'
opened = re.compile(r'^(\w+):trace:msgbox:MSGBOX_OnInit ' + wide)
drawn = re.compile(r'^(\w+):trace:font:NtGdiExtTextOutW (\S+), (-?\d+), (-?\d+), [0-9a-f]+, '
                   r'(\S+|\(\S+\)-\(\S+\)), ' + wide + ', ')
# The lines of one painting: one thread, one device context, one rectangle,
# going down; each with the text of the box last opened on its thread.
boxes, groups, current = {}, [], {}
for line in open(sys.argv[1], encoding="latin-1"):
    m = opened.match(line)
    if m:
        boxes[m.group(1)] = (decode(m.group(2)), m.group(3) is not None)
        continue
    m = drawn.match(line)
    if not m:
        continue
    thread, dc, y, rect, text, cut = m.group(1, 2, 4, 5, 6, 7)
    group = current.get(thread)
    if group is None or group["key"] != (dc, rect) or int(y) <= group["y"]:
        group = {"key": (dc, rect), "lines": [], "box": boxes.get(thread)}
        current[thread] = group
        groups.append(group)
    group["y"] = int(y)
    group["lines"].append(decode(text) + ("…" if cut else ""))

expected = sys.argv[2]
exact = re.compile("(?s:.*)".join(re.escape(part) for part in expected.split("…")))
pattern = []
for line in (l for l in expected.split("\r\n") if l):
    if pattern:
        pattern.append("\n")
    for c in line:
        if c == "…":
            pattern.append("(?s:.*)")
        elif c == " ":
            pattern.append("(?: \n?|\n)")
        else:
            pattern.append(re.escape(c) + "\n?")
lines = re.compile("".join(pattern))

def given_as_expected(box):
    if box is None:
        return False
    text, cut = box
    if not cut:
        return exact.fullmatch(text) is not None
    head = expected.split("…")[0]
    return text[:len(head)] == head[:len(text)]

if any(lines.fullmatch("\n".join(g["lines"])) and given_as_expected(g["box"]) for g in groups):
    sys.exit(0)
if sys.argv[3] == "--report":
    for text, cut in boxes.values():
        print("  given: " + text.replace("\r\n", "⏎") + ("..." if cut else ""), file=sys.stderr)
    for g in groups[-12:]:
        print("  drawn: " + " ⏎ ".join(g["lines"]), file=sys.stderr)
sys.exit(1)
EOF
}
