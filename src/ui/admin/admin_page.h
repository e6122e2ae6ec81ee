#pragma once

#include "ui/widgets/common_controls.h"

#include <QScrollArea>
#include <QString>

#include <vector>

class QVBoxLayout;

namespace zarvo {

// The frame of every admin page: a vertically scrolling column holding the section's title row (icon, title and
// the trailing control at the end), an 18-pixel gap, then the page's children in their order.
class AdminPage : public QScrollArea {
    Q_OBJECT

public:
    AdminPage(AppIcons icon, const QString &title, std::vector<QWidget *> children, QWidget *trailing = nullptr,
              QWidget *parent = nullptr);

    SectionTitle *sectionTitle() const { return m_title; }
    // The column under the title; pages that change their content later add to it.
    QVBoxLayout *column() const { return m_column; }

private:
    SectionTitle *m_title;
    QVBoxLayout *m_column;
};

} // namespace zarvo
