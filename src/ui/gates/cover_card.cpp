/*
 * Builds the shared card of the blocking screens from the inside out: icon, title, body and the
 * caller's button go into a column, the column into a glass card, the card onto the background.
 */
#include "ui/gates/cover_card.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

// The page is returned without a parent, so the caller has to place it. Both labels stay empty
// until the caller fills them.
CoverCard makeCoverCard(AppIcons icon, const QString &bodyKey, QPushButton *button, int width)
{
    CoverCard card;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(16);
    column->addWidget(new AppIcon(icon, 80), 0, Qt::AlignHCenter);
    card.title = new QLabel;
    card.title->setAlignment(Qt::AlignCenter);
    card.title->setWordWrap(true);
    QFont font = card.title->font();
    font.setPixelSize(26);
    font.setBold(true);
    card.title->setFont(font);
    column->addWidget(card.title);
    card.body = new QLabel;
    card.body->setObjectName(bodyKey);
    card.body->setAlignment(Qt::AlignCenter);
    card.body->setWordWrap(true);
    column->addWidget(card.body);
    column->addWidget(button);
    auto *glass = new GlassCard(content, 28);
    glass->setFixedWidth(width);
    card.page = new ArtBackground(QStringLiteral("assets/backgrounds/loader_bg.png"), glass);
    return card;
}

} // namespace zarvo
