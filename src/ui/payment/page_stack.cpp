#include "ui/payment/page_stack.h"

#include "ui/widgets/navigator.h"

#include <QWidget>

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

} // namespace zarvo
