#pragma once

#include <QPushButton>

namespace zarvo {

// An app bar's back arrow: an icon-only text button pointing to the start side, with "Back" as its tooltip and
// accessible name. It follows the language, the layout direction and the theme by itself.
class BackButton : public QPushButton {
public:
    explicit BackButton(const QString &key, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
};

} // namespace zarvo
