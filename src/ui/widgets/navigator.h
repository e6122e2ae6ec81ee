#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <QPromise>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QStackedLayout;

namespace zarvo {

// The page stack of the window: the home route at the bottom, every other screen pushed above it. Only the
// top page shows. Pages that leave the stack are deleted on the next turn of the event loop, so a page may
// close itself from its own button.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(QWidget *parent)>;

    // Makes the home route at once.
    explicit Navigator(const PageFactory &home, QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator a widget is shown in, else null.
    static Navigator *of(const QWidget *widget);

    int depth() const { return static_cast<int>(m_pages.size()); }
    QWidget *top() const;
    bool canPop() const { return depth() > 1; }

    void push(QWidget *page);
    // Pushes the page and resolves once it has left the stack (popped, or the navigator discarded).
    QCoro::Task<> pushAndWait(QWidget *page);
    // Closes the top page; the home route stays.
    void pop();
    // Closes every page above the home route.
    void popToFirst();
    // The page's way back: closes it when it is the top page of its navigator, else does nothing.
    static void leave(QWidget *page);

Q_SIGNALS:
    void pagesChanged();

private:
    void remove(QWidget *page);
    // Tells whoever waits on the page that it has left.
    void release(QWidget *page);

    QStackedLayout *m_stack;
    std::vector<QPointer<QWidget>> m_pages;
    std::map<QWidget *, std::shared_ptr<QPromise<void>>> m_waiters;
};

// The keyboard's back action for a page (Escape, and Alt+Left as on a desktop), heard while the page shows in the
// active window; a dialog above the page keeps its own Escape.
void addBackKeys(QWidget *page, std::function<void()> back);

} // namespace zarvo
