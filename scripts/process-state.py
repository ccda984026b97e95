#!/usr/bin/env python3
"""Lists the state of src/ that outlives a call: variables at namespace scope, static data members and
function-local statics (static or thread_local), and compares it with the table "Process-wide state" in
ARCHITECTURE.md. Fails on state the table does not name, and on a row whose state is gone.

Constants are not state: constexpr variables, objects declared const themselves (`const T x`,
`T* const p`; not `const char* p`, whose pointer can change) and references. Static member functions,
functions, types, aliases and extern declarations are not state either.

The sources are read by a small C++ tokenizer (comments, string and character literals, raw strings,
digit separators and preprocessor lines are set aside first) that follows the braces to know whether a
declaration stands in a namespace, a class, an enumeration or code, so text in comments or strings and
the shape of the lines never matter.

  scripts/process-state.py [--root DIR]        check (exit 1 and the differences when they disagree)
  scripts/process-state.py --root DIR --list   print what the sources hold, one "file<TAB>name" a line
"""
import argparse
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
LITERAL_PREFIX = ("u8", "u", "U", "L", "")
ACCESS = {"public", "private", "protected", "signals", "slots", "Q_SIGNALS", "Q_SLOTS"}
NOT_VARIABLE = {"using", "typedef", "friend", "template", "static_assert", "namespace", "extern",
                "operator", "concept", "enum", "class", "struct", "union", "return", "goto"}
VALUE_TOKENS = {"nullptr", "true", "false", "this", "STR", "CHR", "NUM", ".", "->", "+", "-", "/", "%",
                "!", "|", "^", "~", "?", "{"}


def tokenize(text):
    """C++ tokens of a source: identifiers, one "NUM", "STR" or "CHR" per literal, "::", "->", "..." and
    single punctuation characters. Comments and preprocessor lines are dropped."""
    tokens = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "\\" and i + 1 < n and text[i + 1] == "\n":
            i += 2
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations (comments inside it end it too early only
            # when they hide a line break, which /* */ on a directive never does here).
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 2
                    continue
                if text.startswith("/*", i):
                    end = text.find("*/", i + 2)
                    i = n if end < 0 else end + 2
                    continue
                if text.startswith("//", i):
                    while i < n and text[i] != "\n":
                        i += 1
                    break
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        m = IDENT.match(text, i)
        if m:
            word = m.group(0)
            j = m.end()
            if j < n and text[j] in "\"'" and word in ("u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"):
                i = j
                if word.endswith("R") and text[j] == '"':
                    i = skip_raw_string(text, j)
                    tokens.append("STR")
                    continue
                continue  # the quote is read next as a literal
            tokens.append(word)
            i = j
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            j = i + 1
            while j < n:
                d = text[j]
                if d.isalnum() or d in "._":
                    j += 1
                elif d == "'" and j + 1 < n and text[j + 1].isalnum():
                    j += 1  # digit separator
                elif d in "+-" and text[j - 1] in "eEpP" and not text[i:j].startswith(("0x", "0X")) or \
                        d in "+-" and text[j - 1] in "pP":
                    j += 1
                else:
                    break
            tokens.append("NUM")
            i = j
            continue
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n":
                    break
                j += 1
            tokens.append("STR" if c == '"' else "CHR")
            i = j + 1
            continue
        for p in ("::", "->", "..."):
            if text.startswith(p, i):
                tokens.append(p)
                i += len(p)
                break
        else:
            tokens.append(c)
            i += 1
    return tokens


def skip_raw_string(text, quote):
    """Index after the raw string literal whose opening quote is at `quote`."""
    paren = text.find("(", quote)
    delim = text[quote + 1:paren]
    end = text.find(")" + delim + '"', paren)
    return len(text) if end < 0 else end + len(delim) + 2


def strip_noise(stmt):
    """A statement without attributes, alignas(...), __attribute__((...)) and Qt's declaration macros."""
    out = []
    i = 0
    while i < len(stmt):
        t = stmt[i]
        if t == "[" and i + 1 < len(stmt) and stmt[i + 1] == "[":
            depth = 0
            while i < len(stmt):
                depth += {"[": 1, "]": -1}.get(stmt[i], 0)
                i += 1
                if depth == 0:
                    break
            continue
        if t == "__extension__":
            i += 1
            continue
        if t in ("alignas", "__attribute__", "__declspec") or re.fullmatch(r"Q_[A-Z_]+", t):
            i += 1
            if i < len(stmt) and stmt[i] == "(":
                i = skip_group(stmt, i)
            continue
        out.append(t)
        i += 1
    return out


def skip_group(tokens, i):
    """Index after the bracketed group opening at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    depth = 0
    while i < len(tokens):
        if tokens[i] in pairs:
            depth += 1
        elif tokens[i] in (")", "]", "}"):
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def split_top(tokens, sep):
    """Splits at `sep` outside brackets and template arguments."""
    parts, cur, depth, angle = [], [], 0, 0
    for t in tokens:
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif depth == 0 and t == "<":
            angle += 1
        elif depth == 0 and t == ">" and angle > 0:
            angle -= 1
        if t == sep and depth == 0 and angle == 0:
            parts.append(cur)
            cur = []
        else:
            cur.append(t)
    parts.append(cur)
    return parts


def declarator_head(tokens):
    """The tokens of a declaration before its initializer (= or {...} at depth 0, outside templates)."""
    depth, angle = 0, 0
    for k, t in enumerate(tokens):
        if t in "([":
            depth += 1
        elif t in ")]":
            depth -= 1
        elif depth == 0 and t == "<":
            angle += 1
        elif depth == 0 and t == ">" and angle > 0:
            angle -= 1
        elif depth == 0 and angle == 0 and t in ("=", "{"):
            return tokens[:k]
    return tokens


def first_call_paren(head):
    """Index of a "(" at depth 0 outside template arguments that is not a declarator's own group
    (`(*fp)`, `(&ref)`), or -1."""
    angle = 0
    depth = 0
    for k, t in enumerate(head):
        if t == "<" and depth == 0:
            angle += 1
        elif t == ">" and depth == 0 and angle > 0:
            angle -= 1
        elif t in "([":
            if t == "(" and depth == 0 and angle == 0 and not (k + 1 < len(head) and head[k + 1] in ("*", "&")):
                return k
            depth += 1
        elif t in ")]":
            depth -= 1
    return -1


class Declaration:
    def __init__(self, names, constant, function):
        self.names = names
        self.constant = constant
        self.function = function


def analyse(stmt, scope):
    """What a declaration statement declares: its variable names, whether they are constants, or that it
    is a function. None when it declares no variable."""
    stmt = strip_noise(stmt)
    if not stmt or any(t in NOT_VARIABLE for t in stmt[:1]) or "operator" in stmt:
        return None
    specifiers = set()
    k = 0
    while k < len(stmt) and stmt[k] in ("static", "thread_local", "inline", "constexpr", "constinit",
                                        "mutable", "volatile", "const", "extern", "virtual"):
        specifiers.add(stmt[k])
        k += 1
    if "extern" in specifiers or "virtual" in specifiers:
        return None
    if k < len(stmt) and stmt[k] in ("using", "typedef", "friend", "template", "static_assert", "enum",
                                     "class", "struct", "union", "namespace"):
        # `static struct {...} x;` is kept as state by the caller's brace handling; elaborated types of
        # a variable (`static class Foo x;`) do not occur here.
        if not (stmt[k] in ("struct", "class", "union") and "{}" in stmt):
            return None
    declarators = split_top(stmt[k:], ",")
    first = declarators[0]
    head = declarator_head(first)
    paren = first_call_paren(head)
    if paren >= 0:
        inner = head[paren + 1:skip_group(head, paren) - 1]
        # Parameters may carry default values; arguments are values themselves.
        values = [t for part in split_top(inner, ",") for t in split_top(part, "=")[0]]
        looks_like_value = scope == "code" and inner != [] or any(t in VALUE_TOKENS for t in values)
        if not looks_like_value:
            return Declaration([], False, True)
        head = head[:paren]
    names = []
    constant = "constexpr" in specifiers
    type_tokens = []
    for n_, decl in enumerate(declarators):
        h = declarator_head(decl) if n_ else head
        # The declarator's name: the last identifier outside brackets (array bounds, function-pointer
        # parameters) and template arguments.
        name, depth, square, angle = None, 0, 0, 0
        for t in h:
            if t == "(":
                depth += 1
            elif t == ")":
                depth -= 1
            elif t == "[":
                square += 1
            elif t == "]":
                square -= 1
            elif square:
                continue
            elif t == "<" and depth <= 1:
                angle += 1
            elif t == ">" and depth <= 1 and angle > 0:
                angle -= 1
            elif depth <= 1 and angle == 0 and IDENT.fullmatch(t) and t not in ("const", "volatile"):
                name = t
        if name is None:
            return None
        qualified = name
        at = len(h) - 1 - h[::-1].index(name)
        if at >= 2 and h[at - 1] == "::":
            qualified = "::"  # defines a member declared elsewhere
        if n_ == 0:
            type_tokens = h[:at]
        # Top-level const: after the last * or & of the declarator (outside template arguments), or in
        # the type when there is none.
        seq = type_tokens + h[at:] if n_ else h[:at + 1]
        top, angle, depth = [], 0, 0
        for t in seq:
            if t == "<" and depth == 0:
                angle += 1
            elif t == ">" and depth == 0 and angle > 0:
                angle -= 1
            elif t in "([":
                depth += 1
            elif t in ")]":
                depth -= 1
            elif angle == 0 and depth == 0:
                top.append(t)
        ptrs = [q for q, t in enumerate(top) if t in ("*", "&")]
        if ptrs:
            this_const = top[ptrs[-1]] == "&" or "const" in top[ptrs[-1] + 1:]
        else:
            this_const = "const" in specifiers or "const" in top
        if qualified != "::":
            names.append((name, constant or this_const))
    return Declaration(names, None, False)


def function_name(head):
    """The name of the function whose head the tokens are, with its class when the head names one:
    statics of a function are named after it (`Class::Function::name`)."""
    paren = first_call_paren(head)
    name = head[paren - 1] if paren > 0 and IDENT.fullmatch(head[paren - 1]) else ""
    if name and paren >= 3 and head[paren - 2] == "::" and IDENT.fullmatch(head[paren - 3]):
        name = head[paren - 3] + "::" + name
    return name


def scan(tokens):
    """(class path, name, constant) of every variable with static or thread storage the tokens
    declare."""
    found = []
    # One frame per open brace: its kind ("ns", "class", "enum", "code"), the class's name, the
    # statement it interrupts and whether that statement goes on after the brace (an initializer, a
    # class defined in a declaration) or ends with it (a function body, a namespace).
    stack = [("ns", "", [], False)]
    pending = []
    ctor_init = False

    def path():
        return "::".join(frame[1] for frame in stack if frame[0] in ("class", "code") and frame[1])

    def finish(stmt):
        kind = stack[-1][0]
        if not stmt or kind == "enum":
            return
        s = strip_noise(stmt)
        if kind == "code" and (not s or s[0] not in ("static", "thread_local")):
            return
        if kind == "class" and not any(t in ("static", "thread_local") for t in s[:4]):
            return  # a member of each object
        d = analyse(stmt, kind)
        if d is None or d.function:
            return
        for name, constant in d.names:
            found.append((path(), name, constant))

    i = 0
    while i < len(tokens):
        t = tokens[i]
        kind = stack[-1][0]
        if ctor_init:
            # A constructor's member initializers: groups until the "{" that follows one.
            if t == "{" and pending and pending[-1] in (")", "}"):
                ctor_init = False
                stack.append(("code", function_name(strip_noise(pending)), [], False))
                pending = []
            elif t in "([{":
                pending.extend(["(", ")"] if t == "(" else ["{", "}"])
                i = skip_group(tokens, i)
                continue
            else:
                pending.append(t)
            i += 1
            continue
        if t == ";":
            finish(pending)
            pending = []
        elif t == ":" and kind == "class" and pending and pending[-1] in ACCESS:
            pending = []
        elif t == ":" and kind in ("ns", "class") and pending and pending[-1] == ")" and \
                "=" not in pending and first_call_paren(strip_noise(pending)) >= 0:
            ctor_init = True
            pending.append(t)
        elif t == "{":
            s = strip_noise(pending)
            words = set(s)
            if "namespace" in words or (len(s) >= 2 and s[0] == "extern" and s[1] == "STR"):
                at = s.index("namespace") if "namespace" in s else -1
                name = s[at + 1] if 0 <= at < len(s) - 1 and IDENT.fullmatch(s[at + 1]) else ""
                stack.append(("ns", name, [], False))
            elif "enum" in words and "(" not in words and "=" not in words:
                stack.append(("enum", "", pending, True))
            elif words & {"class", "struct", "union"} and "(" not in words and "=" not in words and \
                    "{}" not in words:
                # A class head: its name follows the last class-key (`template <class T> struct X`).
                keys = [q for q, w in enumerate(s) if w in ("class", "struct", "union")]
                rest = [w for w in s[keys[-1] + 1:] if IDENT.fullmatch(w) and w != "final"]
                stack.append(("class", rest[0] if rest else "", pending, True))
            else:
                function_body = kind in ("ns", "class") and "=" not in words and first_call_paren(s) >= 0
                block = kind == "code" and not (s and s[0] in ("static", "thread_local"))
                if function_body:
                    stack.append(("code", function_name(s), [], False))
                elif block:
                    stack.append(("code", "", [], False))
                else:
                    stack.append(("code", "", pending, True))  # an initializer
            pending = []
        elif t == "}":
            if len(stack) > 1:
                _, _, saved, goes_on = stack.pop()
                pending = saved + ["{}"] if goes_on else []
            else:
                pending = []
        else:
            pending.append(t)
        i += 1
    return found


def sources(root):
    for folder, dirs, files in os.walk(os.path.join(root, "src")):
        dirs.sort()
        for f in sorted(files):
            if f.endswith((".h", ".cpp", ".hpp", ".cc")):
                yield os.path.join(folder, f)


def state_of(root):
    """{(file relative to src/, qualified name)} of the state in the sources."""
    result = set()
    for path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            tokens = tokenize(f.read())
        rel = os.path.relpath(path, os.path.join(root, "src"))
        for scope, name, constant in scan(tokens):
            if not constant:
                result.add((rel, scope + "::" + name if scope else name))
    return result


ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|([^|]*)\|")


def listed(architecture):
    """{(file, name)} of the rows of the table under the heading "Process-wide state"."""
    rows = set()
    inside = False
    with open(architecture, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                inside = "Process-wide state" in line
                continue
            m = ROW.match(line) if inside else None
            if m:
                for name in re.findall(r"`([^`]+)`", m.group(2)):
                    rows.add((m.group(1).strip(), name.strip()))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--list", action="store_true", help="print the state the sources hold")
    args = parser.parse_args()
    found = state_of(args.root)
    if args.list:
        for file, name in sorted(found):
            print(f"{file}\t{name}")
        return 0
    known = listed(os.path.join(args.root, "ARCHITECTURE.md"))
    unknown = sorted(found - known)
    stale = sorted(known - found)
    for file, name in unknown:
        print(f"src/{file}: `{name}` holds state that ARCHITECTURE.md's \"Process-wide state\" does not list: "
              "make it per session, or guard it and add a row saying why there is one", file=sys.stderr)
    for file, name in stale:
        print(f"ARCHITECTURE.md lists `{name}` in src/{file}, which holds no such state any more", file=sys.stderr)
    if unknown or stale:
        return 1
    print(f"process-state: {len(found)} pieces of state, each listed in ARCHITECTURE.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
