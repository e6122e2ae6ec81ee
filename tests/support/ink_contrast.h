#pragma once

#include "look/app_theme.h"

#include <QImage>
#include <QRect>

#include <map>

namespace zarvo::test {

// How a text or mark drawn in an area of a picture reads: the area's ground (its commonest colour), the ink that
// stands out most from it, and their contrast ratio.
struct InkContrast {
    QColor ground;
    QColor ink;
    double ratio = 1;
};

inline InkContrast inkContrast(const QImage &image, const QRect &area)
{
    const QRect inside = area & image.rect();
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    InkContrast result;
    int most = 0;
    for (const auto &[rgb, count] : counts)
        if (count > most) {
            most = count;
            result.ground = QColor::fromRgb(rgb);
        }
    for (const auto &[rgb, count] : counts) {
        const double ratio = contrastRatio(QColor::fromRgb(rgb), result.ground);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.ink = QColor::fromRgb(rgb);
        }
    }
    return result;
}

} // namespace zarvo::test
