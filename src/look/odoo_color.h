#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zarvo {

// A colour text of the back office: "#rrggbb", or the first "rgb(r, g, b" / "rgba(r, g, b" in the text (each
// number taken modulo 256, an alpha ignored). Always opaque; none for anything else.
std::optional<QColor> parseOdooColor(const std::optional<QString> &text);

} // namespace zarvo
