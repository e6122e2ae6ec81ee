/*
 * Runs parseOdooColor over a table of optional texts, each paired with the colour it must give or
 * with none, and checks that a colour found is opaque.
 */
#include "look/odoo_color.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(ParseOdooColor, HashAndRgbFormsGiveOpaqueColours)
{
    // Channels wrap modulo 256: the long number is 10^23 - 743, which leaves 25. The rgb form may
    // stand inside other text, but the hash form must start it.
    const std::pair<std::optional<QString>, std::optional<QColor>> cases[] = {
        {std::nullopt, std::nullopt},
        {u"#1e293b"_qs, QColor(30, 41, 59)},
        {u"#1E293B"_qs, QColor(30, 41, 59)},
        {u"rgba(255, 0, 0, 0.5)"_qs, QColor(255, 0, 0)},
        {u"rgb(256,0,0)"_qs, QColor(0, 0, 0)},
        {u"border: rgb(10,  20,\t30) solid"_qs, QColor(10, 20, 30)},
        {u"rgb(99999999999999999999257, 1, 2)"_qs, QColor(25, 1, 2)},
        {u"rgb( 1, 2, 3)"_qs, std::nullopt},
        {u"rgb(1 ,2, 3)"_qs, std::nullopt},
        {u"#1e293"_qs, std::nullopt},
        {u" #1e293b"_qs, std::nullopt},
        {u"blue"_qs, std::nullopt},
    };
    for (const auto &[text, colour] : cases) {
        SCOPED_TRACE(text.value_or(u"(none)"_qs).toStdString());
        const auto parsed = parseOdooColor(text);
        EXPECT_EQ(parsed, colour);
        if (parsed) {
            EXPECT_EQ(parsed->alpha(), 255);
        }
    }
}

} // namespace
} // namespace zarvo
