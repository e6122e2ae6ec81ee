#include "ui/widgets/icon_text_button.h"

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
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(picture);
    auto *label = new QLabel;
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
        label->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name()));
    }
}

} // namespace zarvo
