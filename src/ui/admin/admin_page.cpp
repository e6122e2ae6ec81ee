#include "ui/admin/admin_page.h"

#include <QVBoxLayout>

namespace zarvo {

AdminPage::AdminPage(AppIcons icon, const QString &title, std::vector<QWidget *> children, QWidget *trailing,
                     QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("admin.page"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's background shows through.
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("admin.pageContent"));
    content->setStyleSheet(QStringLiteral("QWidget#admin\\.pageContent { background: transparent; }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(0);
    m_title = new SectionTitle(icon, title, trailing);
    layout->addWidget(m_title);
    layout->addSpacing(18);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (QWidget *child : children)
        m_column->addWidget(child);
    layout->addLayout(m_column);
    layout->addStretch(1);
    setWidget(content);
}

} // namespace zarvo
