/*
 * Builds a push button whose icon and bold label are child widgets in a centred row. The label
 * starts empty, so setIconButtonText has to follow to give it text and colour.
 */
#include "ui/widgets/icon_text_button.h"

#include "ui/widgets/app_style.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zarvo {

QPushButton *makeIconTextButton(ButtonKind kind, const QString &key, AppIcons icon, QWidget *parent)
{
    QPushButton *button = makeButton(kind, key, QString(), parent);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    row->addStretch(1);
    auto *picture = new AppIcon(icon, 22);
    // Presses and hovering go straight to the button, as if the icon were not there.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(picture);
    auto *label = new QLabel;
    // setIconButtonText finds the label by this name; on a button without it, only the accessible
    // name is set.
    label->setObjectName(QStringLiteral("label"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    if (kind == ButtonKind::filled)
        font.setPixelSize(16);
    label->setFont(font);
    row->addWidget(label);
    row->addStretch(1);
    return button;
}

void setIconButtonText(QPushButton *button, const QString &text, const QColor &textColor)
{
    button->setAccessibleName(text);
    if (auto *label = button->findChild<QLabel *>(QStringLiteral("label"))) {
        label->setText(text);
        // The label is disabled with its button and then fades as the button's own text would.
        const QColor faded = disabledInk(appThemeInForce());
        // name() carries no alpha, so the faded ink is written channel by channel to keep its own.
        // Both colours are fixed at this call.
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; } QLabel:disabled { color: rgba(%2, %3, %4, %5); }")
                                 .arg(textColor.name())
                                 .arg(faded.red())
                                 .arg(faded.green())
                                 .arg(faded.blue())
                                 .arg(faded.alpha()));
    }
}

} // namespace zarvo
