#!/usr/bin/env python3
"""The namesake check.

check_namesakes.py --compile-commands <build>/compile_commands.json
                   --source <source dir> [--build <build dir>]

A unity build compiles several sources of a target as one translation unit,
so their unnamed namespaces become one. Fails, naming each offence, when two
sources of one target define the same name in an unnamed namespace
(function, overload or not, variable, constant, type, alias, enumerator).
The targets' sources come from the compile commands: an object's target is
its "CMakeFiles/<target>.dir" folder, a unity batch is read for the files it
includes. Only files under the source folder and outside the build folder
are looked at.
"""

import argparse
import json
import os
import re
import shlex
import sys

KEYWORDS = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "char16_t", "char32_t", "class",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "final", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr", "operator",
    "override", "private", "protected", "public", "register", "reinterpret_cast", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "__attribute__",
}
# A parenthesis after one of these is no parameter list.
NOT_A_NAME = {"decltype", "alignas", "__attribute__", "noexcept", "sizeof", "alignof", "throw", "__declspec"}
CLASS_KEYS = {"class", "struct", "union", "enum"}
OPENERS = {"(": ")", "[": "]", "<": ">"}

TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.']|)*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|->|\.\.\.|[^\s\w])
    """,
    re.VERBOSE | re.DOTALL,
)


def tokens(text):
    """The tokens of a source, without comments and preprocessor lines;
    literals become one placeholder token each."""
    # Preprocessor lines, continued lines included.
    text = re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", "", text, flags=re.MULTILINE)
    out = []
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            pos += 1
            continue
        pos = m.end()
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        if kind in ("space", "comment"):
            continue
        if kind in ("raw", "string", "char", "number"):
            out.append('""' if kind in ("raw", "string") else "0")
        else:
            out.append(m.group(0))
    # Operator names as one token: operator<<, operator(), operator==.
    merged = []
    i = 0
    while i < len(out):
        if out[i] == "operator":
            j = i + 1
            if out[j:j + 2] == ["(", ")"]:
                j += 2
            else:
                while j < len(out) and out[j] != "(" and not re.match(r"\w", out[j]):
                    j += 1
            merged.append("".join(out[i:j]))
            i = j
        else:
            merged.append(out[i])
            i += 1
    return merged


def is_name(tok):
    return (re.match(r"[A-Za-z_]\w*$", tok) and tok not in KEYWORDS) or tok.startswith("operator")


def skip_group(toks, i):
    """Index past the group that opens at toks[i] ((, [, < or {)."""
    opener = toks[i]
    closer = {"(": ")", "[": "]", "<": ">", "{": "}"}[opener]
    depth = 0
    while i < len(toks):
        if toks[i] == opener:
            depth += 1
        elif toks[i] == closer:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def top_level(toks):
    """(index, token) of the tokens outside any bracket."""
    depth = 0
    for i, t in enumerate(toks):
        if t in OPENERS:
            if depth == 0:
                yield i, t
            depth += 1
        elif t in OPENERS.values():
            depth = max(depth - 1, 0)
            if depth == 0:
                yield i, t
        elif depth == 0:
            yield i, t


def strip_prefix(head):
    """The declaration without its template header, its attributes and the
    uses of macros (capitals) before it that no semicolon ends."""
    i = 0
    while i < len(head):
        if head[i] == "template" and i + 1 < len(head) and head[i + 1] == "<":
            i = skip_group(head, i + 1)
        elif re.match(r"[A-Z][A-Z0-9_]*$", head[i]) and head[i + 1:i + 2] == ["("]:
            end = skip_group(head, i + 1)
            if end >= len(head) or not re.match(r"\w|::", head[end]):
                break
            i = end
        elif head[i] == "[" and i + 1 < len(head) and head[i + 1] == "[":
            i = skip_group(head, i)
        elif head[i] in ("alignas", "__attribute__") and i + 1 < len(head) and head[i + 1] == "(":
            i = skip_group(head, i + 1)
        else:
            break
    return head[i:]


def function_name(head):
    """The name a declaration with a parameter list declares: None for a
    macro's use (nothing before the parenthesis), a member defined out of
    its class, or no parameter list at all."""
    i = 0
    while i < len(head):
        t = head[i]
        if t in OPENERS and t != "(":
            i = skip_group(head, i)
            continue
        if t == "(":
            before = head[i - 1] if i > 0 else None
            if before in NOT_A_NAME:
                i = skip_group(head, i)
                continue
            # A pointer to a function: int (*name)(int).
            if i + 3 < len(head) and head[i + 1] in ("*", "&") and is_name(head[i + 2]) and head[i + 3] == ")":
                return head[i + 2]
            j = i - 1
            if before == ">":  # a template's specialisation: f<int>(...)
                depth = 0
                while j >= 0:
                    if head[j] == ">":
                        depth += 1
                    elif head[j] == "<":
                        depth -= 1
                        if depth == 0:
                            break
                    j -= 1
                j -= 1
            if j < 1 or not is_name(head[j]) or head[j - 1] == "::":
                return None
            return head[j]
        i += 1
    return None


def declarator_name(decl):
    """The name of one declarator: the last name before its initialiser or
    array bounds."""
    end = len(decl)
    for i, t in top_level(decl):
        if t in ("=", "[", "{}", ":"):
            end = i
            break
    names = [t for _, t in top_level(decl[:end]) if is_name(t)]
    return names[-1] if names else None


def split_declarators(stmt):
    parts, start = [], 0
    for i, t in top_level(stmt):
        if t == ",":
            parts.append(stmt[start:i])
            start = i + 1
    parts.append(stmt[start:])
    return parts


class Scanner:
    """Walks a source's namespace scopes and collects what its unnamed
    namespaces define, qualified by the named namespaces inside them."""

    def __init__(self, toks):
        self.toks = toks
        self.names = set()

    def define(self, quals, name):
        if name:
            self.names.add("::".join(quals + [name]))

    def scan(self):
        self.scope(0, None)
        return self.names

    def scope(self, i, quals):
        """Scans a namespace body from toks[i]; quals is None outside an
        unnamed namespace. Answers the index past its closing brace."""
        toks = self.toks
        stmt = []
        tail = None  # declarators after a class body: struct X {...} x;
        while i < len(toks):
            t = toks[i]
            if t == "}":
                return i + 1
            if t == ";":
                if quals is not None:
                    if tail is not None:
                        for d in split_declarators(tail):
                            self.define(quals, declarator_name(d))
                    else:
                        self.statement(stmt, quals)
                stmt, tail = [], None
                i += 1
                continue
            if t == "{" and tail is None:
                head = strip_prefix(stmt)
                if head[:1] == ["namespace"] or head[:2] == ["inline", "namespace"]:
                    named = [x for x in head if is_name(x) and x != "inline"]
                    if not named:
                        inner = []
                    elif quals is None:
                        inner = None
                    else:
                        inner = quals + named
                    i = self.scope(i + 1, inner)
                    stmt = []
                    continue
                if head[:2] == ["extern", '""']:
                    i = self.scope(i + 1, quals)
                    stmt = []
                    continue
                end = skip_group(toks, i)
                body = toks[i + 1:end - 1]
                i = end
                kind = self.brace_kind(head)
                if kind == "type":
                    if quals is not None:
                        self.type_definition(head, body, quals)
                    tail = []
                elif kind == "initialiser":
                    stmt.append("{}")
                else:  # a function's body, or a macro's
                    if quals is not None and kind == "function":
                        self.define(quals, function_name(head))
                    stmt = []
                continue
            if tail is not None:
                if t == "{":
                    i = skip_group(toks, i)
                    tail.append("{}")
                    continue
                tail.append(t)
            else:
                stmt.append(t)
            i += 1
        return i

    @staticmethod
    def brace_kind(head):
        if head[:1] == ["typedef"]:
            head = head[1:]
        if head[:1] and head[0] in CLASS_KEYS:
            return "type"
        for _, t in top_level(head):
            if t == "=":
                return "initialiser"
            if t == "(":
                return "function"
        return "initialiser"

    def type_definition(self, head, body, quals):
        typedef = head[:1] == ["typedef"]
        if typedef:
            head = head[1:]
        key = head[0]
        rest = strip_prefix(head[1:])
        scoped = key == "enum" and rest[:1] in (["class"], ["struct"])
        if scoped:
            rest = strip_prefix(rest[1:])
        if rest and is_name(rest[0]) and rest[0] != "final":
            self.define(quals, rest[0])
        if key == "enum" and not scoped:
            for d in split_declarators(body):
                if d and is_name(d[0]):
                    self.define(quals, d[0])

    def statement(self, stmt, quals):
        stmt = strip_prefix(stmt)
        if not stmt:
            return
        if stmt[0] == "using":
            if len(stmt) >= 3 and stmt[2] == "=":
                self.define(quals, stmt[1])
            return
        if stmt[0] in ("namespace", "static_assert", "friend") or stmt[:2] == ["extern", '""']:
            return
        if stmt[0] == "typedef":
            for d in split_declarators(stmt[1:]):
                self.define(quals, function_name(d) or declarator_name(d))
            return
        if stmt[0] in CLASS_KEYS and len(stmt) <= 3:
            return  # a declaration of a type defined elsewhere
        parts = split_declarators(stmt)
        first = parts[0]
        before_init = first
        for i, t in top_level(first):
            if t in ("=", "{}"):
                before_init = first[:i]
                break
        if any(t == "(" for _, t in top_level(before_init)):
            name = function_name(before_init)
            if name is None:
                return  # a macro's use
            self.define(quals, name)
        else:
            self.define(quals, declarator_name(first))
        for d in parts[1:]:
            self.define(quals, declarator_name(d))


def unnamed_namespace_names(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return Scanner(tokens(f.read())).scan()


def target_sources(compile_commands):
    """{target: [source, ...]} from the compile commands."""
    with open(compile_commands, encoding="utf-8") as f:
        entries = json.load(f)
    targets = {}
    for e in entries:
        args = e.get("arguments") or shlex.split(e.get("command", ""))
        output = e.get("output")
        if not output and "-o" in args:
            output = args[args.index("-o") + 1]
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", output or "")
        if not m:
            continue
        src = os.path.normpath(os.path.join(e["directory"], e["file"]))
        files = targets.setdefault(m.group(1), [])
        if re.search(r"/Unity/unity_\d+_\w+\.\w+$", src):
            with open(src, encoding="utf-8") as f:
                for line in f:
                    inc = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if inc:
                        files.append(os.path.normpath(os.path.join(os.path.dirname(src), inc.group(1))))
        else:
            files.append(src)
    return targets


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build")
    args = parser.parse_args()
    source = os.path.realpath(args.source)
    build = os.path.realpath(args.build) if args.build else None

    def ours(path):
        real = os.path.realpath(path)
        inside = lambda d: real == d or real.startswith(d + os.sep)
        return inside(source) and not (build and inside(build))

    if not os.path.isfile(args.compile_commands):
        print("namesake check failed: no compile commands at %s (a Ninja or Makefile build writes them)"
              % args.compile_commands)
        return 1
    offences = []
    targets = target_sources(args.compile_commands)
    for target in sorted(targets):
        where = {}
        for path in sorted(set(p for p in targets[target] if ours(p))):
            try:
                names = unnamed_namespace_names(path)
            except OSError as e:
                offences.append("target %s: %s not read: %s" % (target, path, e.strerror))
                continue
            for name in names:
                where.setdefault(name, []).append(os.path.relpath(path, source))
        for name in sorted(where):
            if len(where[name]) > 1:
                offences.append("target %s: %s defined in an unnamed namespace of %s"
                                % (target, name, ", ".join(where[name])))
    for line in offences:
        print(line)
    if offences:
        print("namesake check failed: %d name(s) in the unnamed namespaces of two sources of one target"
              % len(offences))
        return 1
    print("no two sources of one target share a name in an unnamed namespace (%d targets)" % len(targets))
    return 0


if __name__ == "__main__":
    sys.exit(main())
