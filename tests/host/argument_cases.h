#pragma once

#include <string>
#include <vector>

namespace zarvo::test {

// One argument as the command line gives it and the UTF-8 text the app must receive.
struct ArgumentCase {
    const char *name;
    std::u16string utf16;
    std::string utf8;
};

// Shared by the tests of the written-out conversion and the Windows self-test of the system's own.
inline std::vector<ArgumentCase> argumentCases()
{
    return {
        {"ascii", u"--table=12", "--table=12"},
        {"arabic", u"\u0637\u0627\u0648\u0644\u0629", "\xD8\xB7\xD8\xA7\xD9\x88\xD9\x84\xD8\xA9"},
        {"emoji (surrogate pair)", u"plate \U0001F37D", "plate \xF0\x9F\x8D\xBD"},
        {"mixed scripts", u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"empty", u"", ""},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD83C) + u"b", ""},
        {"lone low surrogate at the end", std::u16string(u"ab") + char16_t(0xDF7D), ""},
        {"pair in the wrong order", std::u16string(u"") + char16_t(0xDF7D) + char16_t(0xD83C), ""},
        {"longer than 32767 units", std::u16string(40000, u'x'), std::string(32767, 'x')},
        {"exactly 32767 units", std::u16string(32767, u'y'), std::string(32767, 'y')},
    };
}

} // namespace zarvo::test
