/*
 * Supplies the drawing helpers, path builders and timing curves that the painted illustrations are
 * made from. A caller builds a path in its own units and passes it to a drawing helper; the curves
 * turn a time or progress into a position, angle or opacity. The drawing helpers share only the
 * painter's state, and those that set a pen or brush reset it to none afterwards, so nothing a
 * caller had set there survives them.
 */
#include "look/art/art_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarvo::art {

QColor ink()
{
    return QColor(0x1E, 0x29, 0x3B);
}

namespace pairs {
const GradientPair yellow{QColor(0xFF, 0xF5, 0x9D), QColor(0xFF, 0xB3, 0x00)};
const GradientPair red{QColor(0xFF, 0x8A, 0x80), QColor(0xE5, 0x39, 0x35)};
const GradientPair steel{QColor(0xEC, 0xEF, 0xF1), QColor(0x78, 0x90, 0x9C)};
const GradientPair teal{QColor(0x80, 0xDE, 0xEA), QColor(0x00, 0x83, 0x8F)};
const GradientPair skin{QColor(0xFF, 0xE0, 0xC2), QColor(0xF4, 0xB1, 0x83)};
const GradientPair porcelain{QColor(0xFF, 0xFF, 0xFF), QColor(0xD7, 0xDE, 0xE6)};
const GradientPair bun{QColor(0xFF, 0xCC, 0x80), QColor(0xD9, 0x82, 0x2B)};
const GradientPair tyre{QColor(0x54, 0x6E, 0x7A), QColor(0x26, 0x32, 0x38)};
const GradientPair patty{QColor(0xA1, 0x88, 0x7F), QColor(0x4E, 0x34, 0x2E)};
const GradientPair lettuce{QColor(0xB9, 0xF6, 0xCA), QColor(0x2E, 0x7D, 0x32)};
} // namespace pairs

void shape(QPainter &painter, const QPainterPath &path, const GradientPair &colours, qreal outline)
{
    // The gradient follows the box of the path as given, so a path that was rotated beforehand is
    // still shaded from its highest point to its lowest.
    const QRectF bounds = path.boundingRect();
    QLinearGradient gradient(QPointF(0, bounds.top()), QPointF(0, bounds.bottom()));
    gradient.setColorAt(0, colours.top);
    gradient.setColorAt(1, colours.bottom);
    // One draw call fills and strokes: the engine flattens the curves once.
    painter.setBrush(gradient);
    // An outline of 0 must become no pen at all, because a Qt pen of width 0 still draws a
    // hairline.
    painter.setPen(outline > 0 ? QPen(ink(), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen));
    painter.drawPath(path);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::NoPen);
}

void fill(QPainter &painter, const QPainterPath &path, const QColor &colour)
{
    painter.fillPath(path, colour);
}

void gloss(QPainter &painter, const QPainterPath &path, qreal opacity)
{
    painter.fillPath(path, faded(Qt::white, opacity));
}

void stroke(QPainter &painter, const QPainterPath &path, const QColor &colour, qreal width)
{
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void line(QPainter &painter, QPointF from, QPointF to, const QColor &colour, qreal width)
{
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(from, to);
    painter.setPen(Qt::NoPen);
}

QPainterPath oval(QPointF centre, qreal width, qreal height)
{
    QPainterPath path;
    path.addEllipse(centre, width / 2, height / 2);
    return path;
}

QPainterPath disc(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath box(qreal left, qreal top, qreal right, qreal bottom, qreal radius)
{
    QPainterPath path;
    const QRectF rect(QPointF(left, top), QPointF(right, bottom));
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

double frac(double u)
{
    return u - std::floor(u);
}

double wrap(double u, double p)
{
    // `fmod` keeps the sign of `u`, so a negative rest is lifted by one period: wrap(-0.5, 1.4)
    // gives 0.9. `p` must be above 0.
    const double r = std::fmod(u, p);
    return r < 0 ? r + p : r;
}

double clamp01(double u)
{
    return std::clamp(u, 0.0, 1.0);
}

double hump(double u)
{
    return std::abs(std::sin(std::numbers::pi * frac(u)));
}

double bounceOut(double p)
{
    // Four parabolas of the same steepness, each raised so that it meets its neighbour at 1. At p
    // = 1 the last one gives 7.5625 * (0.125 / 2.75)² + 0.984375 = 0.015625 + 0.984375 = 1.
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (p < 1 / d)
        return n * p * p;
    if (p < 2 / d) {
        p -= 1.5 / d;
        return n * p * p + 0.75;
    }
    if (p < 2.5 / d) {
        p -= 2.25 / d;
        return n * p * p + 0.9375;
    }
    p -= 2.625 / d;
    return n * p * p + 0.984375;
}

double easeOutBack(double p)
{
    // The two factors differ by exactly 1, which makes p = 0 give 1 - 2.70158 + 1.70158 = 0. The
    // peak is about 1.1, near p = 0.58.
    const double q = p - 1;
    return 1 + 2.70158 * q * q * q + 1.70158 * q * q;
}

QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * clamp01(opacity)));
    return colour;
}

double SeededRandom::next()
{
    // The state moves by a fixed step and wraps at 64 bits, which is well defined for unsigned
    // numbers; the lines below only scramble a copy of it.
    m_state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits give every double in [0, 1) on an even grid.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

} // namespace zarvo::art
