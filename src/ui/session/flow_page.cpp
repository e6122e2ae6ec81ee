#include "ui/session/flow_page.h"

#include "ui/widgets/navigator.h"

#include <QVBoxLayout>

namespace zarvo {

FlowPage::FlowPage(QWidget *first, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("flowPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inner = new Navigator(
        [](QWidget *owner) {
            auto *empty = new QWidget(owner);
            empty->setObjectName(QStringLiteral("flowPage.start"));
            return empty;
        },
        this);
    layout->addWidget(m_inner);
    m_inner->push(first);
    connect(m_inner, &Navigator::pagesChanged, this, &FlowPage::onPagesChanged);
}

void FlowPage::onPagesChanged()
{
    if (m_leaving || m_inner->depth() > 1 || m_checkQueued)
        return;
    // Looked at again on the next turn: a screen that puts another in its place (pop, then push) passes through
    // the empty route without ending the flow.
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &FlowPage::leaveIfOver, Qt::QueuedConnection);
}

void FlowPage::leaveIfOver()
{
    m_checkQueued = false;
    if (m_leaving || m_inner->depth() > 1)
        return;
    m_leaving = true;
    if (Navigator *outer = Navigator::of(this); outer && outer->top() == this)
        outer->pop();
    else
        deleteLater();
}

QCoro::Task<> runFlow(QWidget *context, QWidget *first)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete first;
        co_return;
    }
    QCoro::Task<> shown = navigator->pushAndWait(new FlowPage(first));
    co_await std::move(shown);
}

} // namespace zarvo
