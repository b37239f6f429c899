#!/usr/bin/env python3
"""Lists the functions in src/**/*.cpp whose body is longer than a limit.

  check-function-size.py [--max N] [ROOT]   scan ROOT/src (ROOT defaults to
                                            the checkout this tool sits in)
  check-function-size.py --self-test        check the scanner on a sample

Prints "file:line name length" for each function body (from the line of its
opening brace to the line of its closing brace) longer than N lines (150 by
default) and exits 1 if there is any.

This is a scanner, not a compiler: it blanks comments, string and character
literals and preprocessor lines, then matches braces. A brace opened at
namespace or class level after a parameter list starts a function body; every
brace inside it (blocks, lambdas, initialisers) belongs to that function.
"""
import argparse
import os
import re
import sys
import tempfile

DEFAULT_MAX = 150

_NAME_BEFORE_PARAMETERS = re.compile(
    r"((?:~?[A-Za-z_]\w*\s*(?:<[^(){};]*>)?\s*::\s*)*(?:operator\s*(?:\(\)|[^\s(]+)|~?[A-Za-z_]\w*))\s*\(")
_MORE_INITIALISERS = re.compile(r"\s*[,{]")
_QUALIFIERS = {"const", "noexcept", "override", "final", "volatile", "mutable", "try", "&", "&&"}


def blank_non_code(text):
    """Returns text with comments, literals and preprocessor lines replaced by
    spaces, keeping every newline so line numbers stay right."""
    out = []
    i, n = 0, len(text)
    at_line_start = True

    def blank(segment):
        out.append(re.sub(r"[^\n]", " ", segment))

    while i < n:
        c = text[i]
        if at_line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if at_line_start and c == "#":
            # A directive runs to the end of the line, continuations included;
            # a comment inside it is blanked with it.
            j = i
            while j < n and text[j] != "\n":
                if text.startswith("/*", j):
                    end = text.find("*/", j + 2)
                    j = n if end < 0 else end + 2
                    continue
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 2
                    continue
                j += 1
            blank(text[i:j])
            i = j
            continue
        at_line_start = c == "\n"
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(text[i:j])
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(text[i:j])
            i = j
        elif c == '"':
            raw = re.search(r'(?:\bu8|\bu|\bU|\bL)?R$', text[max(0, i - 3):i])
            if raw:
                m = re.compile(r'"([^()\\ ]{0,16})\(').match(text, i)
                if m:
                    end = text.find(")" + m.group(1) + '"', m.end())
                    j = n if end < 0 else end + len(m.group(1)) + 2
                    blank(text[i:j])
                    i = j
                    continue
            j = _end_of_quoted(text, i, '"')
            out.append('"')
            blank(text[i + 1:j - 1])
            out.append('"' if j - 1 > i else "")
            i = j
        elif c == "'":
            # A digit separator (1'000) is not a character literal.
            if i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_") and i + 1 < n and text[i + 1].isalnum():
                prefix = re.search(r"(?:\bu8|\bu|\bU|\bL)$", text[max(0, i - 2):i])
                if not prefix:
                    out.append(c)
                    i += 1
                    continue
            j = _end_of_quoted(text, i, "'")
            blank(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _end_of_quoted(text, i, quote):
    j = i + 1
    n = len(text)
    while j < n:
        if text[j] == "\\":
            j += 2
            continue
        if text[j] == quote or text[j] == "\n":
            return j + 1
        j += 1
    return n


def _matching_brace(code, open_at):
    depth = 0
    for j in range(open_at, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def _top_level(header):
    """The header with everything inside (), [], <> after template and {}
    removed, so only what stands at its own level is left."""
    out = []
    depth = 0
    for c in header:
        if c in "([{":
            if depth == 0:
                out.append(c)
            depth += 1
        elif c in ")]}":
            depth = max(0, depth - 1)
            if depth == 0:
                out.append(c)
        elif depth == 0:
            out.append(c)
    return "".join(out)


def _strip_template_prefix(header):
    h = header.lstrip()
    while True:
        m = re.match(r"template\s*<", h)
        if not m:
            return h
        depth, j = 0, m.end() - 1
        while j < len(h):
            if h[j] == "<":
                depth += 1
            elif h[j] == ">":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        h = h[j + 1:].lstrip()


def _classify(header):
    """What a brace opened after this header starts: "scope" (namespace,
    class, extern block), "function" with its name, or "other" (an enum, an
    initialiser)."""
    h = _strip_template_prefix(header)
    h = re.sub(r"\[\[.*?\]\]", " ", h).strip()
    flat = re.sub(r"\b(__attribute__|__declspec|alignas)\s*\(\)", " ", _top_level(h))
    if re.match(r"(inline\s+)?namespace\b", h) or re.fullmatch(r"extern\s*\"\s*\"", flat.strip()):
        return "scope", None
    if re.match(r"enum\b", h):
        return "other", None
    if re.match(r"(class|struct|union)\b", h):
        # "struct stat Read(...)" is a function; "class A : public B<f()>" is not.
        before_base = re.split(r"(?<!:):(?!:)", flat, maxsplit=1)[0]
        if "(" not in before_base:
            return "scope", None
    lam = re.search(r"(\w+)\s*=\s*\[[^\]]*\]", h)
    if lam and "(" not in flat[:flat.find("=")]:
        return "function", lam.group(1)
    # The name is the first one whose parameter list is followed by what may
    # follow a function's: a macro call standing before it is skipped.
    for m in re.finditer(_NAME_BEFORE_PARAMETERS, flat):
        if re.search(r"(?<![=!<>+\-*/%&|^])=(?!=)", flat[:m.start()]):
            return "other", None
        name = re.sub(r"\s+", "", m.group(1))
        if name in {"if", "for", "while", "switch", "return", "sizeof", "decltype", "catch"}:
            return "other", None
        after = flat[m.end():]
        close = after.find(")")
        tail = after[close + 1:].strip() if close >= 0 else ""
        # After the parameter list: qualifiers, a trailing return type, a
        # constructor's initialiser list or a requires clause; never a bare
        # name (that is a variable initialised with braces).
        tokens = re.findall(r"&&|->|[A-Za-z_]\w*|\S", tail)
        if tokens[:1] == [":"] and header.rstrip()[-1:] not in (")", "}"):
            return "other", None  # a member's braced initialiser, not the body
        if not tokens or tokens[0] in _QUALIFIERS or tokens[0] in {"->", ":", "requires", "throw"}:
            return "function", name
    return "other", None


def scan(text):
    """Returns (line, name, length) for every function body in the text."""
    code = blank_non_code(text)
    line_of = []
    line = 1
    for c in code:
        line_of.append(line)
        if c == "\n":
            line += 1
    found = []

    def walk(start, end):
        header_start = start
        parens = 0
        i = start
        while i < end:
            c = code[i]
            if c == "(":
                parens += 1
            elif c == ")":
                parens = max(0, parens - 1)
            elif c == "{" and parens > 0:
                # A lambda or braced value inside a parameter or initialiser
                # list: part of the header.
                i = _matching_brace(code, i) + 1
                continue
            elif c in ";}":
                header_start = i + 1
            elif c == "{":
                header = code[header_start:i]
                kind, name = _classify(header)
                close = _matching_brace(code, i)
                if kind == "scope":
                    walk(i + 1, close)
                    header_start = close + 1
                elif kind == "function":
                    found.append((line_of[i], name, line_of[close] - line_of[i] + 1))
                    header_start = close + 1
                else:
                    # A braced initialiser inside a constructor's initialiser
                    # list keeps the header going; anything else ends it.
                    if not _MORE_INITIALISERS.match(code, close + 1) or ":" not in _top_level(header):
                        header_start = close + 1
                i = close + 1
                continue
            i += 1

    walk(0, len(code))
    return found


def scan_tree(root, limit):
    long_ones = []
    src = os.path.join(root, "src")
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if not f.endswith(".cpp"):
                continue
            path = os.path.join(folder, f)
            with open(path, encoding="utf-8", errors="replace") as fh:
                text = fh.read()
            for line, name, length in scan(text):
                if length > limit:
                    long_ones.append((os.path.relpath(path, root), line, name, length))
    return long_ones


_SAMPLE = r'''
#include <string>
#define BODY(x) { if (x) {
namespace a {
namespace {
const char* kBrace = "{ not a brace }";
const char kOpen = '{';
constexpr int kBig = 1'000'000;
int values[] = {1, 2, 3};
enum class Shade { Light, Dark };
/* void Commented() { */
}  // namespace

struct Point {
    int x{0};
    int Sum() const { return x + 1; }
};

class Widget : public Base<int> {
public:
    Widget(int v) : value_{v}, other_(v) {
        Run([this] {
            value_ = 2;
        });
    }
    std::string Raw() { return R"x(}})x"; }

private:
    int value_;
    int other_;
};

int Widget2::Long(int a,
                  int b) const
{
    // }
    int total = a;
    for (int i = 0; i < b; ++i) {
        total += i;
    }
    return total;
}

auto kLambda = [](int v) {
    return v * 2;
};

bool operator==(const Point& l, const Point& r) noexcept {
    return l.x == r.x;
}
}  // namespace a

extern "C" {
int CEntry(void) { return 0; }
}

template <int N>
__attribute__((always_inline)) inline void Unrolled(float* out)
{
    out[N] = 0;
}

Watcher::Watcher()
    : watch_([this] {
          Fire();
      }),
      count_{0}
{
    Start();
}
'''

_EXPECTED = [
    (16, "Sum", 1),
    (21, "Widget", 5),
    (26, "Raw", 1),
    (35, "Widget2::Long", 8),
    (44, "kLambda", 3),
    (48, "operator==", 3),
    (54, "CEntry", 1),
    (59, "Unrolled", 3),
    (68, "Watcher::Watcher", 3),
]


def self_test():
    got = scan(_SAMPLE)
    if got != _EXPECTED:
        print("check-function-size: self-test failed", file=sys.stderr)
        print("  expected: %s" % _EXPECTED, file=sys.stderr)
        print("  got:      %s" % got, file=sys.stderr)
        return 1
    # The limit is a "longer than" limit: a body exactly at it passes, one
    # line more is reported.
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src", "lib"))
        with open(os.path.join(root, "src", "lib", "Sizes.cpp"), "w") as f:
            f.write("void AtLimit() {\n" + "    x();\n" * 148 + "}\n")
            f.write("void OverLimit()\n{\n" + "    x();\n" * 149 + "}\n")
        long_ones = scan_tree(root, DEFAULT_MAX)
    if long_ones != [(os.path.join("src", "lib", "Sizes.cpp"), 152, "OverLimit", 151)]:
        print("check-function-size: self-test failed on the limit: %s" % long_ones, file=sys.stderr)
        return 1
    print("check-function-size: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--max", type=int, default=DEFAULT_MAX, help="longest body allowed, in lines")
    parser.add_argument("--self-test", action="store_true", help="check the scanner on an embedded sample")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not os.path.isdir(os.path.join(args.root, "src")):
        print("check-function-size: no src folder under %s" % args.root, file=sys.stderr)
        return 2
    long_ones = scan_tree(args.root, args.max)
    for path, line, name, length in long_ones:
        print("%s:%d %s %d" % (path, line, name, length))
    if long_ones:
        print("check-function-size: %d function(s) longer than %d lines" % (len(long_ones), args.max), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
