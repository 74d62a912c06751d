// The text redactor of everything that leaves the machine as text: what it masks, in which order,
// and what it must leave alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCore/text/TextRedactor.h"

namespace clipmoor {
namespace {

struct Case {
    const char* name;
    std::string home;
    std::string text;
    std::string redacted;
};

// Catches a home folder or another user's name left in the clear (on either system's layout), a
// neighbour whose name merely starts like the home folder turned into "~t", an e-mail, token or key
// that survives, and text with nothing to mask that comes back changed.
TEST(TextRedactor, MasksInOrder) {
    const std::string token = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJl";
    const std::vector<Case> cases = {
        {"own and other macOS homes", "/Users/jane", "/Users/jane/Desktop/a.mov and /Users/bob/b.mov",
         "~/Desktop/a.mov and /Users/<user>/b.mov"},
        {"own and other Linux homes", "/home/jane", "open /home/jane/Videos/a.mov, /home/bob/b.mov",
         "open ~/Videos/a.mov, /home/<user>/b.mov"},
        {"a neighbour is not the home", "/home/jane", "/home/janet/x", "/home/<user>/x"},
        {"removable media names the user", "/home/jane", "/media/jane/USB/clip.mov",
         "/media/<user>/USB/clip.mov"},
        {"the name ends at a quote or blank", "", "'/home/bob' \"/Users/al\" /home/eve x",
         "'/home/<user>' \"/Users/<user>\" /home/<user> x"},
        {"no home skips step one only", "", "/home/jane/a", "/home/<user>/a"},
        {"root home skips step one only", "/", "/Users/jane/a /usr/bin", "/Users/<user>/a /usr/bin"},
        {"e-mail", "", "reply to jane.doe+demo@example.co.uk please", "reply to <email> please"},
        {"e-mail ends at the last dot with letters", "", "a@b.com.x1 and root@localhost",
         "<email>.x1 and root@localhost"},
        {"web token keeps its signature", "", "Bearer " + token, "Bearer <token>.c2lnbmF0dXJl"},
        {"short token-like text stays", "", "eyJabc.def", "eyJabc.def"},
        {"analytics key", "", "key=cma_AbCdEf0123456789 sent", "key=<key> sent"},
        {"short key-like text stays", "", "cma_short", "cma_short"},
        {"nothing to mask", "/home/jane", "tool tap ok in 12 ms — café", "tool tap ok in 12 ms — café"},
        {"a long run with no address in it", "", std::string(5000, 'a') + "@", std::string(5000, 'a') + "@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextRedactor::redact(c.text, c.home, "cma_"), c.redacted);
    }
}

// Catches a prefix that is spliced into a pattern unchecked (a setting such as ".*" would mask
// everything) and a build prefix that is not used at all.
TEST(TextRedactor, KeyPrefixIsLiteral) {
    EXPECT_EQ(TextRedactor::redact("abcdefghijklmnop", "", ".*"), "abcdefghijklmnop");
    EXPECT_EQ(TextRedactor::redact("phx_0123456789ab", "", "phx_"), "<key>");
    EXPECT_EQ(TextRedactor::redact("cma_0123456789ab", "", "phx_"), "cma_0123456789ab");
}

}  // namespace
}  // namespace clipmoor
