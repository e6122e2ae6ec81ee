#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cstdint>

class QPainter;

// The one drawing style of the painted illustrations (splash scenes, the loader's chef): every shape is
// filled with a two-colour gradient from the top of its bounding box to its bottom and outlined in one
// dark ink with round joins; highlights are plain white at some opacity. Coordinates are the caller's
// design units: the painter is already scaled, so outline widths scale with the picture.
namespace zarvo::art {

inline constexpr qreal defaultOutline = 3.5;

// The outline ink of every illustration.
QColor ink();

// Two colours of a gradient: the first at the top of a shape, the second at its bottom.
struct GradientPair {
    QColor top;
    QColor bottom;
};

// The gradient pairs the scenes share.
namespace pairs {
extern const GradientPair yellow;
extern const GradientPair red;
extern const GradientPair steel;
extern const GradientPair teal;
extern const GradientPair skin;
extern const GradientPair porcelain;
extern const GradientPair bun;
extern const GradientPair tyre;
extern const GradientPair patty;
extern const GradientPair lettuce;
} // namespace pairs

// Fills `path` with the pair's gradient over its bounding box and strokes it in ink with round joins.
void shape(QPainter &painter, const QPainterPath &path, const GradientPair &colours, qreal outline = defaultOutline);
// Fills `path` in one colour with no outline.
void fill(QPainter &painter, const QPainterPath &path, const QColor &colour);
// A highlight: `path` filled white at `opacity`, no outline.
void gloss(QPainter &painter, const QPainterPath &path, qreal opacity);
// Strokes a line or curve in `colour` with round caps and joins.
void stroke(QPainter &painter, const QPainterPath &path, const QColor &colour, qreal width);
void line(QPainter &painter, QPointF from, QPointF to, const QColor &colour, qreal width);

// Path builders in design units.
QPainterPath oval(QPointF centre, qreal width, qreal height);
QPainterPath disc(QPointF centre, qreal radius);
QPainterPath box(qreal left, qreal top, qreal right, qreal bottom, qreal radius = 0);

// frac(u): u minus the largest whole number not above u.
double frac(double u);
// u mod p, never negative (a decreasing u wraps round).
double wrap(double u, double p);
// Limits u to 0..1.
double clamp01(double u);
// |sin(pi * frac(u))|: rises from 0 to 1 and back over every whole unit of u.
double hump(double u);
// The classic bounce-out easing of a progress in 0..1.
double bounceOut(double p);
// Ease-out-back: overshoots 1 before settling there.
double easeOutBack(double p);
// A colour with its alpha multiplied by `opacity` (limited to 0..1).
QColor faded(QColor colour, double opacity);

// A small deterministic generator (SplitMix64) for details scattered at fixed places: the same seed gives
// the same numbers on every frame, every start and every platform.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}
    // The next number in [0, 1).
    double next();

private:
    std::uint64_t m_state;
};

} // namespace zarvo::art
