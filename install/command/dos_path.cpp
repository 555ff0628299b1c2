/*
 * Works out DOS paths as text and checks where they land on the host. splitDrive takes the drive
 * letter off, absoluteDosPath resolves the rest into the "\A\B" form that lastComponent and
 * parentOf expect, and staysInside then compares real host paths, because symbolic links are
 * invisible to the text form.
 */
#include "install/command/dos_path.h"

#include <vector>

namespace pk7::command {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Goes through unsigned char so that characters above 127, negative where char is signed, are not
// taken for control characters. The colon is refused too, so a second drive letter such as
// "c:c:\X" fails.
bool validComponent(std::string_view component) {
    for (char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || std::string_view("\"*?<>|:").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace

bool equalsCaseBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

PathArgument splitDrive(std::string_view argument) {
    const bool hasDrive =
        argument.size() >= 2 && argument[1] == ':' &&
        ((argument[0] >= 'a' && argument[0] <= 'z') || (argument[0] >= 'A' && argument[0] <= 'Z'));
    if (!hasDrive) return {PathArgument::Drive::Current, std::string(argument)};
    const auto drive =
        lowerAscii(argument[0]) == 'c' ? PathArgument::Drive::C : PathArgument::Drive::Other;
    return {drive, std::string(argument.substr(2))};
}

// Components form a stack: from "\PELKORV7\DATAS", the path "..\X" pops DATAS and pushes X, giving
// "\PELKORV7\X". One ".." more than there are components gives nullopt.
std::optional<std::string> absoluteDosPath(std::string_view directory, std::string_view path) {
    std::vector<std::string> components;
    auto add = [&components](std::string_view text) {
        std::string current;
        auto flush = [&]() -> bool {
            // Empty components come from doubled, leading or trailing separators and add nothing.
            if (current.empty() || current == ".") {
            } else if (current == "..") {
                if (components.empty()) return false;
                components.pop_back();
            } else {
                if (!validComponent(current)) return false;
                components.push_back(current);
            }
            current.clear();
            return true;
        };
        for (char c : text) {
            if (c == '\\' || c == '/') {
                if (!flush()) return false;
            } else {
                current.push_back(c);
            }
        }
        // The last component has no separator after it, so it is flushed here.
        return flush();
    };
    const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (!absolute && !add(directory)) return std::nullopt;
    if (!add(path)) return std::nullopt;
    std::string out;
    for (const auto& component : components) out += "\\" + component;
    return out.empty() ? std::string("\\") : out;
}

std::string lastComponent(std::string_view absolute) {
    auto cut = absolute.find_last_of('\\');
    return std::string(cut == std::string_view::npos ? absolute : absolute.substr(cut + 1));
}

std::string parentOf(std::string_view absolute) {
    auto cut = absolute.find_last_of('\\');
    // For "\A" the only separator is the root's own, which has to stay.
    if (cut == std::string_view::npos || cut == 0) return "\\";
    return std::string(absolute.substr(0, cut));
}

// A path that cannot be resolved counts as outside. The root itself counts as inside.
bool staysInside(const std::filesystem::path& root, const std::filesystem::path& host) {
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(root, ec);
    if (ec) return false;
    const auto target = std::filesystem::weakly_canonical(host, ec);
    if (ec) return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base.end()) break;  // trailing separator of the root
        // Compared by component, not by character, so /a/drive2 does not pass as inside /a/drive.
        if (t == target.end() || *b != *t) return false;
    }
    return true;
}

}  // namespace pk7::command
