#include "ui/payment/page_stack.h"

#include "ui/widgets/navigator.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace zarvo {

void replacePage(QWidget *page, QWidget *next)
{
    Navigator *navigator = Navigator::of(page);
    if (!navigator) {
        delete next;
        return;
    }
    if (navigator->top() == page) {
        // The page leaves on the next turn, so it may replace itself from its own button.
        navigator->pop();
        navigator->push(next);
    } else {
        navigator->push(next);
        page->hide();
        page->deleteLater();
    }
}

void popToFirstPage(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(page))
        navigator->popToFirst();
}

void whenInFrontAgain(QWidget *page, std::function<void()> action)
{
    Navigator *navigator = Navigator::of(page);
    if (!navigator)
        return;
    const QPointer<Navigator> watched(navigator);
    const auto inFront = [watched, page] {
        QWidget *top = watched ? watched->top() : nullptr;
        return top && (top == page || top->isAncestorOf(page));
    };
    // Deferred: the navigator is still changing its pages while it tells of the change.
    const auto run = [page, inFront, action] {
        QTimer::singleShot(0, page, [inFront, action] {
            if (inFront())
                action();
        });
    };
    if (inFront()) {
        run();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(navigator, &Navigator::pagesChanged, page, [inFront, run, connection] {
        if (!inFront())
            return;
        QObject::disconnect(*connection);
        run();
    });
}

} // namespace zarvo
