#!/usr/bin/env python3
"""Lists the functions of C++ sources longer than a limit (default 60 lines).

    python3 tools/TestFrame/function-lengths.py [--limit N] [FILE or FOLDER ...]

A function's length runs from the first line of its declaration to its
closing brace; lambdas and local classes count as part of the function they
are in. Comments and string literals are skipped. Prints "FILE:LINE: N lines
NAME" for each function over the limit, then the count; exits 1 when there
is one. Without arguments it looks at tools/TestFrame.
"""
import os
import re
import sys


def strip(text):
    """Comments and literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


NOT_FUNCTION = re.compile(r'\b(namespace|class|struct|enum|union|extern)\b|=\s*$|^\s*$')


def functions(text):
    code = strip(text)
    stack = []  # for each open brace: (is a function, start offset, name)
    start = 0   # where the current declaration began
    found = []
    for i, c in enumerate(code):
        if c == '{':
            header = code[start:i]
            inside = any(f for f, _, _ in stack)
            is_function = not inside and '(' in header and not NOT_FUNCTION.search(header.split('(')[0] + ('=' if header.rstrip().endswith('=') else ''))
            name = re.sub(r'\s+', ' ', header.split('(')[0]).strip().split(' ')[-1] if is_function else ''
            stack.append((is_function, start, name))
            start = i + 1
        elif c == '}':
            if stack:
                is_function, begin, name = stack.pop()
                if is_function:
                    first = code.count('\n', 0, begin + len(code[begin:]) - len(code[begin:].lstrip())) + 1
                    last = code.count('\n', 0, i) + 1
                    found.append((first, last - first + 1, name))
            start = i + 1
        elif c == ';':
            start = i + 1
    return found


def main(argv):
    limit = 60
    paths = []
    args = iter(argv)
    for arg in args:
        if arg == '--limit':
            limit = int(next(args))
        else:
            paths.append(arg)
    if not paths:
        paths = [os.path.join(os.path.dirname(os.path.abspath(__file__)))]
    files = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                files += [os.path.join(root, f) for f in sorted(names) if f.endswith(('.cpp', '.h'))]
        else:
            files.append(path)
    over = 0
    for file in sorted(files):
        with open(file, encoding='utf-8', errors='replace') as f:
            for line, length, name in functions(f.read()):
                if length > limit:
                    over += 1
                    print(f'{file}:{line}: {length} lines {name}')
    print(f'{over} function(s) over {limit} lines')
    return 1 if over else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
