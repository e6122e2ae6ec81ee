#pragma once

#include "ui/admin/admin_section.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace zarvo {

class AppScope;
class ArtBackground;

// The manager's screen: a rail of sections at the start side (left in English, right in Arabic) and, beside it,
// the page of the current section, made anew each time its section becomes current (so the old page's state,
// unsaved edits included, goes with it). Tapping the current entry again keeps the page. The rail follows the
// till's mode: in retail mode it lists neither the floors nor the waiters; a page of those that is on screen when
// the mode changes stays until another entry is chosen, with no entry drawn selected. "Back to selling", Escape and
// Alt+Left close the panel's page on the navigator that shows it, back to the till home. A page with unsaved work
// (`UnsavedWork`) is not left, by those, by another entry or by closing the program's window, before the manager has
// chosen to save it, discard it or stay. The current entry is scrolled into view whenever its page opens.
class AdminPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRailWidth = 250;
    static constexpr int kFadeMs = 180;

    AdminPanel(AppScope &scope, AdminSection first = AdminSection::dashboard, QWidget *parent = nullptr);

    AdminSection current() const { return m_current; }
    // The page on screen.
    QWidget *page() const { return m_page; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(AdminSection section);
    // Runs `then` once the page may go: at once without unsaved work, else after the question (and the save).
    void whenLeft(std::function<void()> then);
    void buildRail();
    void showPage();
    void showBackground();
    // Scrolls the rail so that the current entry shows whole.
    void revealCurrentEntry();

    AppScope &m_scope;
    AdminSection m_current;
    bool m_retail = false;
    ArtBackground *m_lightBackground = nullptr;
    ArtBackground *m_darkBackground = nullptr;
    QWidget *m_rail = nullptr;
    QVBoxLayout *m_entries = nullptr;
    QScrollArea *m_entriesScroll = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_back = nullptr;
    std::map<AdminSection, QPushButton *> m_entryButtons;
    QWidget *m_pageArea = nullptr;
    QWidget *m_page = nullptr;
    // The old page's picture, fading out over the new page.
    QPointer<QWidget> m_fading;
    bool m_asking = false;
    // The window whose closing waits for unsaved work.
    QPointer<QWidget> m_window;
};

} // namespace zarvo
