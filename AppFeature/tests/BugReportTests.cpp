#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppFeature/BugReport.h"

using namespace clipmoor;

namespace {

std::string expectedBody(const std::string& diagnostics) {
    return "### What happened?\n"
           "\n"
           "<!-- What did you expect to happen instead? Your recordings never leave this computer; only what "
           "you write here is sent. -->\n"
           "\n"
           "### Steps to reproduce\n"
           "\n"
           "1.\n"
           "\n"
           "### Environment\n"
           "\n"
           "- Clipmoor: 1.4.2 (212)\n"
           "- OS: Debian GNU/Linux 12 (bookworm)\n"
           "- Architecture: x86_64\n"
           "\n"
           "<details>\n"
           "<summary>Recent diagnostics (redacted)</summary>\n"
           "\n"
           "```\n" +
           diagnostics +
           "```\n"
           "\n"
           "</details>\n";
}

BugReport report(const std::vector<std::string>& logs, const std::string& version = "1.4.2 (212)") {
    return BugReport(version, "Debian GNU/Linux 12 (bookworm)", "x86_64", logs, "/home/me");
}

std::vector<std::string> numberedLines(std::size_t count, std::size_t width) {
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= count; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        lines.push_back(line + std::string(width > line.size() ? width - line.size() : 0, 'x'));
    }
    return lines;
}

// Decodes %XX and splits at '&' and '='; a value that smuggled in a raw '&' or '=' shows as an extra item.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url) {
    const std::string query = url.substr(url.find('?') + 1);
    auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string item = query.substr(start, end - start);
        const std::size_t equals = item.find('=');
        items.emplace_back(decode(item.substr(0, equals)),
                           equals == std::string::npos ? "" : decode(item.substr(equals + 1)));
        start = end + 1;
    }
    return items;
}

std::size_t diagnosticsLinesIn(const std::string& body) {
    const std::string empty = expectedBody("");
    return static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n') -
                                    std::count(empty.begin(), empty.end(), '\n'));
}

}  // namespace

// Catches wrong headings or environment lines, a missing "(none)", and taking the first lines or
// the wrong number of them instead of the last n.
TEST(BugReport, BodyText) {
    struct Case {
        std::string name;
        std::vector<std::string> logs;
        std::size_t lastLines;
        std::string diagnostics;
    };
    for (const Case& c : {
             Case{"no logs", {}, 40, "(none)\n"},
             Case{"zero lines asked", {"a"}, 0, "(none)\n"},
             Case{"three lines", {"one", "two", "three"}, 40, "one\ntwo\nthree\n"},
             Case{"last two of four", {"one", "two", "three", "four"}, 2, "three\nfour\n"},
             Case{"exactly n", {"one", "two"}, 2, "one\ntwo\n"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report(c.logs).body(c.lastLines), expectedBody(c.diagnostics));
    }
}

// Catches a home path left in a line, a neighbour's folder that merely starts with the same text
// being rewritten as the home, and a root or empty home wiping every slash. The report passes every
// line through the whole redactor, which also hides the neighbour's name.
TEST(BugReport, RedactsHomeFolder) {
    struct Case {
        std::string home;
        std::string line;
        std::string redacted;
    };
    for (const Case& c : {
             Case{"/home/me", "opened /home/me/Movies/Clipmoor/a.mov", "opened ~/Movies/Clipmoor/a.mov"},
             Case{"/home/me/", "cwd /home/me", "cwd ~"},
             Case{"/home/me", "from /home/me/a to /home/me/b", "from ~/a to ~/b"},
             Case{"/home/me", "saved in \"/home/me\".", "saved in \"~\"."},
             Case{"/home/me", "/home/meg/x and /home/me-2/y stay", "/home/meg/x and /home/me-2/y stay"},
             Case{"/home/me", "/home/meg then /home/me/x", "/home/meg then ~/x"},
             Case{"/", "/usr/bin/xcrun", "/usr/bin/xcrun"},
             Case{"", "/usr/bin/xcrun", "/usr/bin/xcrun"},
         }) {
        SCOPED_TRACE(c.home + " | " + c.line);
        EXPECT_EQ(redactHome(c.line, c.home), c.redacted);
        const BugReport made("1", "os", "x86_64", {c.line}, c.home);
        EXPECT_EQ(made.logs, std::vector<std::string>{TextRedactor::redact(c.line, c.home)});
    }
}

// Catches text that could add a query item, cut the URL at a fragment, or break it across lines,
// and non-ASCII text passed through raw.
TEST(BugReport, PercentEncodesHostileText) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    for (const Case& c : {
             Case{"a&labels=security", "a%26labels%3Dsecurity"},
             Case{"#frag", "%23frag"},
             Case{"one\ntwo\r\n", "one%0Atwo%0D%0A"},
             Case{"Grüße ✓", "Gr%C3%BC%C3%9Fe%20%E2%9C%93"},
             Case{"a+b/c?d%e", "a%2Bb%2Fc%3Fd%25e"},
             Case{"AZaz09-._~", "AZaz09-._~"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentEncode(c.text), c.encoded);
    }

    const BugReport hostile =
        report({"x&body=evil#y", "name=\"Zoë\"\nBcc: attacker@example.com"}, "1.0&labels=wontfix (2)");
    const auto issue = queryItems(hostile.issueURL("https://github.com/clipmoor/clipmoor/issues/new"));
    ASSERT_EQ(issue.size(), 4U);
    EXPECT_EQ(issue[3].second, hostile.body(40));
    const std::string mail = hostile.emailURL("support@clipmoor.app");
    EXPECT_EQ(mail.find_first_of("#\n\r "), std::string::npos);
    const auto items = queryItems(mail);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].second, "Clipmoor bug report (1.0&labels=wontfix (2))");
}

// Catches items out of order, a wrong template, label or title, and a body that is not the
// report's text with its last 40 lines.
TEST(BugReport, IssueURLForm) {
    const BugReport made = report(numberedLines(50, 10));
    const std::string url = made.issueURL("https://github.com/clipmoor/clipmoor/issues/new");
    EXPECT_EQ(url.rfind("https://github.com/clipmoor/clipmoor/issues/new?template=bug_report.md&labels=bug"
                        "&title=%5BBug%5D%20&body=",
                        0),
              0U);
    const auto items = queryItems(url);
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[3].second, made.body(40));
    EXPECT_EQ(diagnosticsLinesIn(items[3].second), 40U);
}

// Catches a URL left at or over the limit while it could shrink, halving that overshoots (losing
// lines it had room for), and a loop that goes on below 2 lines.
TEST(BugReport, IssueURLHalvesLogLines) {
    const std::string tracker = "https://github.com/clipmoor/clipmoor/issues/new";
    const std::string prefix = tracker + "?template=bug_report.md&labels=bug&title=%5BBug%5D%20&body=";
    struct Case {
        std::string name;
        std::size_t count;
        std::size_t width;
        std::size_t lines;
    };
    for (const Case& c : {
             Case{"short log keeps 40", 40, 20, 40},
             Case{"200-character lines fit 20", 60, 200, 20},
             Case{"500-character lines fit 10", 60, 500, 10},
             Case{"1000-character lines fit 5", 60, 1000, 5},
             Case{"2000-character lines fit 2", 60, 2000, 2},
             Case{"5000-character lines stop at 1", 60, 5000, 1},
             Case{"10000-character lines stop at 1 though too long", 60, 10000, 1},
         }) {
        SCOPED_TRACE(c.name);
        const BugReport made = report(numberedLines(c.count, c.width));
        const std::string url = made.issueURL(tracker);
        const std::string body = queryItems(url)[3].second;
        EXPECT_EQ(body, made.body(c.lines));
        if (c.lines > 1) {
            EXPECT_LT(url.size(), BugReport::issueURLLimit);
        }
        if (c.lines < 40) {
            // The step before was too long, so the halving did not overshoot.
            const std::size_t before = c.lines == 2 ? 5 : c.lines * 2;
            EXPECT_GE((prefix + percentEncode(made.body(before))).size(), BugReport::issueURLLimit);
        }
    }
}

// Catches a wrong scheme or address, a wrong subject, and an e-mail that carries other than the
// last 25 lines.
TEST(BugReport, EmailURLForm) {
    const BugReport made = report(numberedLines(60, 3000));
    const std::string url = made.emailURL("support@clipmoor.app");
    EXPECT_EQ(
        url.rfind("mailto:support@clipmoor.app?subject=Clipmoor%20bug%20report%20%281.4.2%20%28212%29%29"
                  "&body=",
                  0),
        0U);
    const auto items = queryItems(url);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0],
              (std::pair<std::string, std::string>{"subject", "Clipmoor bug report (1.4.2 (212))"}));
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(items[1].second, made.body(25));
    EXPECT_EQ(diagnosticsLinesIn(items[1].second), 25U);
}
