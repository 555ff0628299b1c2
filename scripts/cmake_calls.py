"""The calls of a CMakeLists that make and link targets, read as CMake reads them: comments
outside quotes dropped, arguments to the balancing parenthesis, quotes taken off. Shared by
check-layers.sh (the check) and house-figures.sh (the report)."""
import re

CALL = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(", re.IGNORECASE)
LIBRARY_KINDS = {"STATIC", "SHARED", "MODULE", "INTERFACE", "OBJECT", "IMPORTED", "ALIAS",
                 "GLOBAL", "EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE"}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}


def without_comments(text):
    """The text without its comments, line ends kept."""
    out = []
    for line in text.splitlines():
        quoted = False
        kept = []
        for ch in line:
            if ch == '"':
                quoted = not quoted
            if ch == "#" and not quoted:
                break
            kept.append(ch)
        out.append("".join(kept))
    return "\n".join(out)


def calls(text):
    """Each add_library, add_executable and target_link_libraries: its name (lower case), its
    words and its line."""
    text = without_comments(text)
    for match in CALL.finditer(text):
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        number = text.count("\n", 0, match.start()) + 1
        args = [a.strip('"') for a in text[match.end(): end - 1].split()]
        yield match.group(1).lower(), args, number
