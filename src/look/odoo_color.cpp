#include "look/odoo_color.h"

#include <QRegularExpression>

namespace zarvo {

std::optional<QColor> parseOdooColor(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression hex(u"^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$"_qs);
    if (const auto m = hex.match(*text); m.hasMatch())
        return QColor(m.captured(1).toInt(nullptr, 16), m.captured(2).toInt(nullptr, 16),
                      m.captured(3).toInt(nullptr, 16));
    static const QRegularExpression rgb(u"rgba?\\((\\d+),\\s*(\\d+),\\s*(\\d+)"_qs);
    if (const auto m = rgb.match(*text); m.hasMatch()) {
        // Only the low 8 bits count. 10^8 is a multiple of 256, so the last eight digits decide them and an
        // overlong number cannot overflow.
        const auto low8 = [](const QString &digits) { return static_cast<int>(digits.right(8).toLongLong() % 256); };
        return QColor(low8(m.captured(1)), low8(m.captured(2)), low8(m.captured(3)));
    }
    return std::nullopt;
}

} // namespace zarvo
