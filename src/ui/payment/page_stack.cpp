#include "ui/payment/page_stack.h"

#include <QLayout>
#include <QStackedWidget>
#include <QWidget>

namespace zarvo {

namespace {

QStackedWidget *stackOf(QWidget *page)
{
    return page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
}

} // namespace

void replacePage(QWidget *page, QWidget *next)
{
    if (QStackedWidget *stack = stackOf(page)) {
        const int index = stack->indexOf(page);
        stack->insertWidget(index, next);
        stack->setCurrentWidget(next);
        stack->removeWidget(page);
        page->hide();
        page->deleteLater();
        return;
    }
    QWidget *holder = page->parentWidget();
    if (holder && holder->layout()) {
        holder->layout()->replaceWidget(page, next);
    } else {
        next->setParent(holder);
        next->setGeometry(page->geometry());
    }
    next->show();
    page->hide();
    page->deleteLater();
}

void popToFirstPage(QWidget *page)
{
    QStackedWidget *stack = stackOf(page);
    if (!stack || stack->count() == 0)
        return;
    while (stack->count() > 1) {
        QWidget *top = stack->widget(stack->count() - 1);
        stack->removeWidget(top);
        top->hide();
        top->deleteLater();
    }
    stack->setCurrentIndex(0);
}

} // namespace zarvo
