/*
 * Shows a fixed confirmation that the till can be used. The constructor builds the card with empty
 * labels and calls retranslate() to fill them; a language change runs the same method again. The
 * configuration's name is kept from construction, so a renamed configuration shows only on a new
 * screen.
 */
#include "ui/gates/till_ready_screen.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/common_controls.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zarvo {

TillReadyScreen::TillReadyScreen(QString configName, QWidget *parent)
    : QWidget(parent), m_configName(std::move(configName))
{
    setObjectName(QStringLiteral("sell.placeholder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(14);
    column->addWidget(new AppIcon(AppIcons::check, 72), 0, Qt::AlignHCenter);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("sell.placeholder.title"));
    m_title->setAlignment(Qt::AlignCenter);
    // Works on a copy of the label's font, so the family stays and only size and weight change.
    QFont font = m_title->font();
    font.setPixelSize(28);
    font.setBold(true);
    m_title->setFont(font);
    column->addWidget(m_title);
    m_detail = new QLabel;
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    auto *card = new GlassCard(content, 32);
    card->setFixedWidth(440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ArtBackground(QStringLiteral("assets/backgrounds/loader_bg.png"), card));
    retranslate();
}

void TillReadyScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_title->setText(l10n.text(QStringLiteral("The till is ready"), QStringLiteral("الكاشير جاهز")));
    const QString loaded = l10n.text(QStringLiteral("Menu, tables and prices are saved on this computer."),
                                     QStringLiteral("القائمة والطاولات والأسعار محفوظة على هذا الجهاز."));
    // With the name "Main" the text is "Main", a line break and the sentence; with no name it is
    // the sentence alone, without an empty first line.
    m_detail->setText(m_configName.isEmpty() ? loaded : m_configName + QLatin1Char('\n') + loaded);
}

void TillReadyScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace zarvo
