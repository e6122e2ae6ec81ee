#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>

namespace zarvo {
namespace {

struct Span {
    int first = -1;
    int last = -1;
    void add(int x)
    {
        first = first < 0 ? x : std::min(first, x);
        last = std::max(last, x);
    }
};

// The columns of a button's picture that hold its (red) icon and those that hold its text.
std::pair<Span, Span> iconAndText(const QImage &image)
{
    // The button's own ground: the middle of its top edge, inside the rounded corners.
    const QColor ground = image.pixelColor(image.width() / 2, 3);
    Span icon, text;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                icon.add(x);
            else if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                         std::abs(c.blue() - ground.blue()) >
                     150)
                text.add(x);
        }
    return {icon, text};
}

// The icon of a wide button sits right beside its text, on the side the text starts from: the left in English,
// the right in Arabic.
TEST(ReadingSide, AButtonsIconSitsBesideItsTextOnTheReadingSide)
{
    applyAppTheme(AppThemeChoice::sunshine);
    QPixmap red(20, 20);
    red.fill(Qt::red);
    const struct {
        Qt::LayoutDirection direction;
        QString text;
        // The kind of button the style sheet draws ("" for a plain one).
        QString kind;
    } cases[] = {
        {Qt::LeftToRight, u"Pay"_qs, QString()},
        {Qt::RightToLeft, u"الدفع"_qs, QString()},
        // As the order screen shows them: a filled and a tonal button with a shortcut after the word.
        {Qt::LeftToRight, u"Pay  (F4)"_qs, u"filled"_qs},
        {Qt::RightToLeft, u"الدفع  (F4)"_qs, u"filled"_qs},
        {Qt::RightToLeft, u"إرسال للمطبخ  (F6)"_qs, u"tonal"_qs},
    };
    // As in the program: the whole application reads in the button's direction, under the theme's style sheet.
    for (const auto &[direction, text, kind] : cases) {
        QGuiApplication::setLayoutDirection(direction);
        QWidget window;
        window.resize(460, 80);
        QPushButton *button = makeButton(ButtonKind::filled, u"button"_qs, text, &window);
        button->setProperty("kind", kind);
        button->setIcon(QIcon(red));
        button->setIconSize(QSize(20, 20));
        button->setGeometry(20, 14, 420, 52);
        window.ensurePolished();
        button->ensurePolished();
        const auto [icon, label] = iconAndText(button->grab().toImage());
        ASSERT_GE(icon.first, 0);
        ASSERT_GE(label.first, 0);
        const int gap = direction == Qt::RightToLeft ? icon.first - label.last : label.first - icon.last;
        EXPECT_GE(gap, 0) << text.toStdString();
        EXPECT_LE(gap, 12) << text.toStdString() << ": the icon is " << gap << " px from its text";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The width of `text`'s ink when drawn alone in `font`, nothing around it to cut it.
int inkWidth(const QString &text, const QFont &font)
{
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 80, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 50), text);
    painter.end();
    Span ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink.add(x);
    return ink.last - ink.first + 1;
}

// A button with an icon is as wide as its whole text needs, in Arabic as in English: the session bar's and the
// floor chips' texts keep their first and last strokes ("(F2)" its parenthesis, "X" both halves).
TEST(ReadingSide, AButtonsWholeTextShowsBesideItsIconInEitherDirection)
{
    applyAppTheme(AppThemeChoice::sunshine);
    QPixmap red(20, 20);
    red.fill(Qt::red);
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QGuiApplication::setLayoutDirection(direction);
        for (const QString &text :
             {u"سفري  (F2)"_qs, u"تقرير X"_qs, u"Main hall"_qs, u"Terrace"_qs, u"Takeaway  (F2)"_qs}) {
            for (const ButtonKind kind : {ButtonKind::filled, ButtonKind::tonal}) {
                QWidget window;
                QPushButton *button = makeButton(kind, u"button"_qs, text, &window);
                button->setIcon(QIcon(red));
                button->setFixedHeight(44);
                button->resize(button->sizeHint().width(), 44);
                window.resize(button->size());
                window.ensurePolished();
                button->ensurePolished();
                const QImage image = button->grab().toImage();
                const auto [icon, label] = iconAndText(image);
                ASSERT_GE(label.first, 0) << text.toStdString();
                // The button's rounded ends are left out: what is ink there is its text.
                EXPECT_GE(label.last - label.first + 1, inkWidth(text, button->font()) - 1)
                    << text.toStdString() << (direction == Qt::RightToLeft ? " right to left" : "")
                    << ": the text's ink spans " << label.first << ".." << label.last << " of " << image.width();
            }
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace zarvo
