#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>

class QPainter;

namespace zarvo {

// The five painted scenes of the splash screen, in the order the splash picks them by number.
enum class SplashKind { scooter, burger, coffee, pizza, register_ };

inline constexpr std::array<SplashKind, 5> allSplashKinds{SplashKind::scooter, SplashKind::burger, SplashKind::coffee,
                                                          SplashKind::pizza, SplashKind::register_};

// The value's name ("scooter", ..., "register").
QString splashKindName(SplashKind kind);
// The text form: "SplashKind." followed by the name.
QString toString(SplashKind kind);

// Paints one frame of a splash scene. The scene is drawn in a design space of 420 x 300 units scaled by
// the painted width / 420, so a box of aspect ratio 1.4 shows all of it. Time is given, never read: the
// same kind and time always paint the same picture, and nothing is kept between frames.
class SplashPainter {
public:
    static constexpr double designWidth = 420;
    static constexpr double designHeight = 300;

    explicit SplashPainter(SplashKind kind) : m_kind(kind) {}

    SplashKind kind() const { return m_kind; }

    // Paints the frame at `seconds` since the splash appeared into the box (0, 0, size).
    void paint(QPainter &painter, QSizeF size, double seconds) const;

    // A new painter needs a repaint of its own only when it shows another scene; the passing of time
    // repaints through the view's clock.
    bool shouldRepaint(const SplashPainter &previous) const { return previous.m_kind != m_kind; }

    // Scene times: the burger repeats every 3.6 s and the coffee every 4 s; the others wrap time themselves.
    static double sceneTime(SplashKind kind, double seconds);

    // The register's display at `seconds`: counts up 37 a second in hundredths, 0.00 to 99.99, then wraps.
    static QString registerAmount(double seconds);
    // How far the register's drawer is open at `seconds` (0 shut, 1 open; it overshoots 1 as it springs).
    static double registerDrawer(double seconds);

private:
    static void scooter(QPainter &painter, double t);
    static void burger(QPainter &painter, double t);
    static void coffee(QPainter &painter, double t);
    static void pizza(QPainter &painter, double t);
    static void register_(QPainter &painter, double t);

    // Figures the scenes share.
    static void shadow(QPainter &painter);
    static void face(QPainter &painter, QPointF centre, double size, double t, bool happy = true, bool wink = false);
    static void heart(QPainter &painter, QPointF centre, double size, double opacity);
    static void sparkle(QPainter &painter, QPointF centre, double opacity);
    static void cloud(QPainter &painter, QPointF anchor);
    static void wheel(QPainter &painter, QPointF centre, double angle);

    SplashKind m_kind;
};

} // namespace zarvo
