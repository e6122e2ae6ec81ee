#pragma once

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace zarvo {

// How the loader's chef behaves: cooking while the data loads, celebrating once it is in, sad after a failure.
enum class ChefMood { cooking, celebrating, sad };

// Paints one frame of the chef behind his kitchen counter, in a design space of 420 x 300 units scaled by
// the painted width / 420. Time is given, never read: a mood and a time always paint the same picture.
class ChefPainter {
public:
    static constexpr double designWidth = 420;
    static constexpr double designHeight = 300;

    // Where the tossed food is at a moment of the cooking loop (one toss every 1.4 s).
    struct Toss {
        double armAngle = 0; // the pan arm's angle before the half turn that points it left
        int kind = 0;        // which of the four foods this toss throws
        bool flying = false;
        QPointF offset;      // from the pan's centre
        double rotation = 0; // radians
        double sparkle = 0;  // strength of the landing sparkle, 0 when none
    };

    explicit ChefPainter(ChefMood mood) : m_mood(mood) {}

    ChefMood mood() const { return m_mood; }

    void paint(QPainter &painter, QSizeF size, double seconds) const;

    // Time repaints through the scene's clock; a new painter needs its own repaint only for a new mood.
    bool shouldRepaint(const ChefPainter &previous) const { return previous.m_mood != m_mood; }

    // The chef's vertical offset: bobbing, hopping or sunk.
    static double bob(ChefMood mood, double seconds);
    static Toss toss(double seconds);

private:
    void pot(QPainter &painter, double t) const;
    void chef(QPainter &painter, double t) const;
    void head(QPainter &painter, double t) const;
    static void counter(QPainter &painter);
    static void confetti(QPainter &painter, double t);
    static void sweatDrop(QPainter &painter, double t, double bob);

    ChefMood m_mood;
};

} // namespace zarvo
