#include "core/utf8_locale.h"

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include <langinfo.h>

namespace core {

namespace {

// Built into the C library (glibc 2.35 and later), so it needs no
// generated locale files.
constexpr char const* kUtf8CharacterType = "C.UTF-8";

struct LocaleCategory {
    int id;
    char const* variable;
};

// Every category but LC_CTYPE, with the variable that names its locale.
constexpr std::array<LocaleCategory, 11> kOtherCategories { {
    { LC_COLLATE, "LC_COLLATE" },
    { LC_MESSAGES, "LC_MESSAGES" },
    { LC_MONETARY, "LC_MONETARY" },
    { LC_NUMERIC, "LC_NUMERIC" },
    { LC_TIME, "LC_TIME" },
    { LC_ADDRESS, "LC_ADDRESS" },
    { LC_IDENTIFICATION, "LC_IDENTIFICATION" },
    { LC_MEASUREMENT, "LC_MEASUREMENT" },
    { LC_NAME, "LC_NAME" },
    { LC_PAPER, "LC_PAPER" },
    { LC_TELEPHONE, "LC_TELEPHONE" },
} };

// The environment's choices as `setlocale(LC_ALL, "")` takes them. That
// call changes nothing when one of them is not installed, so then each
// category is taken on its own and a missing one stays "C".
void take_environment_locale()
{
    if (std::setlocale(LC_ALL, "") != nullptr)
        return;
    (void)std::setlocale(LC_CTYPE, "");
    for (auto const& category : kOtherCategories)
        (void)std::setlocale(category.id, "");
}

bool character_type_is_utf8()
{
    return std::string_view(::nl_langinfo(CODESET)) == "UTF-8";
}

}

void ensure_utf8_character_type()
{
    take_environment_locale();
    if (character_type_is_utf8())
        return;
    // LC_ALL overrides every category; each other one keeps its value.
    if (char const* all = std::getenv("LC_ALL"); all != nullptr && *all != '\0') {
        std::string const chosen(all);
        for (auto const& category : kOtherCategories)
            ::setenv(category.variable, chosen.c_str(), 1);
        ::unsetenv("LC_ALL");
    }
    ::setenv("LC_CTYPE", kUtf8CharacterType, 1);
    // Also for a later `setlocale(LC_ALL, "")` that fails because another
    // category's locale is not installed: it leaves this one as it is.
    (void)std::setlocale(LC_CTYPE, kUtf8CharacterType);
}

}
