/*
 * Builds the small labels and the card that admin pages assemble their lists from. The functions
 * return new widgets without a parent, so the caller has to place them in a layout or under a
 * parent that will own them. Muted text carries the property "kind" with the value "hint".
 */
#include "ui/admin/staff_rows.h"
#include "ui/widgets/bidi_text.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace zarvo::staff_rows {

namespace {

// The start of the line in the interface's direction, whatever the text's first letters are.
Qt::Alignment startSide()
{
    // AlignAbsolute stops Qt from mirroring the side once more for a right-to-left label. The side
    // is read when the label is made, so a label has to be built again after the interface's
    // direction changes.
    return Qt::AlignVCenter | Qt::AlignAbsolute |
           (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

} // namespace

QLabel *intro(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setProperty("kind", QStringLiteral("hint"));
    return label;
}

GlassCard *listCard(const QString &key, QVBoxLayout *&column)
{
    auto *inner = new QWidget;
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *card = new GlassCard(inner, 12);
    card->setObjectName(key);
    // Maximum keeps the card no taller than its rows need.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return card;
}

QLabel *emptyLine(const QString &key, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setProperty("kind", QStringLiteral("hint"));
    label->setMinimumHeight(48);
    label->setContentsMargins(8, 0, 8, 0);
    return label;
}

QLabel *subtitle(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("kind", QStringLiteral("hint"));
    // Presses on the text go through to the widget beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(startSide());
    return label;
}

QLabel *boldTitle(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(startSide());
    return label;
}

} // namespace zarvo::staff_rows
