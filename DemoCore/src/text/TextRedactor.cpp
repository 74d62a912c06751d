#include "DemoCore/text/TextRedactor.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <functional>
#include <optional>

#include "BuildSettings/BuildSettings.h"

namespace clipmoor {
namespace {

// Every pattern is matched by hand in one pass: a backtracking engine takes quadratic time on a
// long run of address characters without an "@", and log lines and reports can be long.

bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool isAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isLocalChar(char c) {
    return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isDomainChar(char c) {
    return isAlnum(c) || c == '.' || c == '-';
}
bool isBase64URL(char c) {
    return isAlnum(c) || c == '_' || c == '-';
}

// A match found at or after `from`: its start and end; none when there is no further match.
struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
};
using Finder = std::function<std::optional<Match>(std::string_view, std::size_t from)>;

// Each non-overlapping match from left to right replaced by the literal text.
std::string replaceAll(std::string_view text, const Finder& find, std::string_view replacement) {
    std::string result;
    std::size_t copied = 0;
    for (auto match = find(text, 0); match; match = find(text, match->end)) {
        result.append(text, copied, match->start - copied);
        result += replacement;
        copied = match->end;
    }
    result.append(text, copied, std::string_view::npos);
    return result;
}

// The end of a user folder's name starting at `at`: it ends at a slash, Unicode white space or a quote.
std::size_t folderNameEnd(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const char c = text[at];
        if (c == '/' || c == '"' || c == '\'')
            break;
        std::size_t next = at;
        UChar32 point = 0;
        U8_NEXT(text.data(), next, text.size(), point);
        if (point >= 0 && u_hasBinaryProperty(point, UCHAR_WHITE_SPACE))
            break;
        at = next;
    }
    return at;
}

// "/Users/<name>", "/home/<name>" or "/media/<name>" with a name of at least one character.
std::string maskUserFolders(std::string_view text) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1)) {
        if (at < copied)
            continue;
        for (const std::string_view kind : {"/Users/", "/home/", "/media/"}) {
            if (text.substr(at).starts_with(kind)) {
                const std::size_t nameStart = at + kind.size();
                const std::size_t nameEnd = folderNameEnd(text, nameStart);
                if (nameEnd > nameStart) {
                    result.append(text, copied, at - copied);
                    result += kind;
                    result += "<user>";
                    copied = nameEnd;
                    at = nameEnd - 1;
                }
                break;
            }
        }
    }
    result.append(text, copied, std::string_view::npos);
    return result;
}

// local@domain.tld: the local part's whole run before the "@"; the domain up to the last ".",
// followed by at least two letters, that leaves something before it.
std::optional<Match> findEmail(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('@', from); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t start = at;
        while (start > from && isLocalChar(text[start - 1]))
            --start;
        if (start == at)
            continue;
        std::size_t runEnd = at + 1;
        while (runEnd < text.size() && isDomainChar(text[runEnd]))
            ++runEnd;
        for (std::size_t dot = runEnd; dot > at + 2; --dot) {
            if (text[dot - 1] != '.')
                continue;
            std::size_t letters = dot;
            while (letters < runEnd && isAlpha(text[letters]))
                ++letters;
            if (letters - dot >= 2)
                return Match{start, letters};
        }
    }
    return std::nullopt;
}

// "eyJ", at least 20 base64url characters, ".", at least 20 more (the third segment stays).
std::optional<Match> findWebToken(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("eyJ", from); at != std::string_view::npos;
         at = text.find("eyJ", at + 1)) {
        std::size_t end = at + 3;
        while (end < text.size() && isBase64URL(text[end]))
            ++end;
        if (end - at - 3 >= 20 && end < text.size() && text[end] == '.') {
            std::size_t second = end + 1;
            while (second < text.size() && isBase64URL(text[second]))
                ++second;
            if (second - end - 1 >= 20)
                return Match{at, second};
        }
        // A later start inside the same run has the same end and a shorter first segment: skip it.
        at = end - 1;
    }
    return std::nullopt;
}

// The prefix and at least 10 ASCII letters or digits.
std::optional<Match> findKey(std::string_view text, std::size_t from, std::string_view prefix) {
    for (std::size_t at = text.find(prefix, from); at != std::string_view::npos;
         at = text.find(prefix, at + 1)) {
        std::size_t end = at + prefix.size();
        while (end < text.size() && isAlnum(text[end]))
            ++end;
        if (end - at - prefix.size() >= 10)
            return Match{at, end};
        at = end - 1;
    }
    return std::nullopt;
}

bool continuesName(char c) {
    return isAlnum(c) || c == '-' || c == '_';
}

}  // namespace

std::string redactHome(std::string_view line, const std::filesystem::path& home) {
    std::string path = home.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/")
        return std::string(line);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = line.find(path); at != std::string_view::npos; at = line.find(path, at + 1)) {
        if (at < from)
            continue;
        const std::size_t end = at + path.size();
        if (end < line.size() && continuesName(line[end]))
            continue;
        result.append(line, from, at - from);
        result += '~';
        from = end;
    }
    result.append(line, from, std::string_view::npos);
    return result;
}

namespace TextRedactor {

std::string redact(std::string_view text, const std::filesystem::path& home) {
    return redact(text, home, build::analyticsKeyPrefix);
}

std::string redact(std::string_view text, const std::filesystem::path& home, std::string_view keyPrefix) {
    std::string working = maskUserFolders(redactHome(text, home));
    working = replaceAll(working, findEmail, "<email>");
    working = replaceAll(working, findWebToken, "<token>");
    if (!keyPrefix.empty()) {
        working = replaceAll(
            working,
            [keyPrefix](std::string_view t, std::size_t from) { return findKey(t, from, keyPrefix); },
            "<key>");
    }
    return working;
}

}  // namespace TextRedactor

}  // namespace clipmoor
