#pragma once
// A German locale for tests of text that must not follow the user's locale (decimal comma,
// translated system messages), as the desktop app's C library runs once Qt has set it from the
// environment. de_DE.UTF-8 comes from the system, or is generated once with localedef into a
// folder that LOCPATH then names.

#include <string>

namespace clipmoor::testing {

class GermanLocale {
  public:
    static constexpr const char* name = "de_DE.UTF-8";

    // Sets every category of the process's C locale to German until the object goes away, then
    // back to "C". When no German locale can be had, active() is false and reason() says why.
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return active_; }
    const std::string& reason() const { return reason_; }

    // Makes the locale available to this process and its children (generating it when the
    // system lacks it); an empty text on success, else the reason.
    static std::string prepare();

  private:
    bool active_ = false;
    std::string reason_;
};

}  // namespace clipmoor::testing

// Skips the current test with the reason when the German locale cannot be had.
#define CLIPMOOR_REQUIRE_GERMAN_LOCALE(guard) \
    if (!(guard).active())                    \
    GTEST_SKIP() << "no German locale: " << (guard).reason()
