#include "ui/widgets/navigator.h"

#include <QCoroFuture>
#include <QFuture>
#include <QKeySequence>
#include <QPromise>
#include <QShortcut>
#include <QStackedLayout>

#include <memory>

namespace zarvo {

Navigator::Navigator(const PageFactory &home, QWidget *parent) : QWidget(parent), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("navigator"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (home)
        push(home(this));
}

Navigator::~Navigator()
{
    // The pages go while the stack still exists: each one's end is heard by whoever waits on it.
    while (!m_pages.empty()) {
        QPointer<QWidget> page = m_pages.back();
        m_pages.pop_back();
        if (page) {
            disconnect(page, nullptr, this, nullptr);
            release(page);
            delete page.data();
        }
    }
    while (!m_waiters.empty())
        release(m_waiters.begin()->first);
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

QWidget *Navigator::top() const
{
    return m_pages.empty() ? nullptr : m_pages.back().data();
}

void Navigator::push(QWidget *page)
{
    if (!page)
        return;
    m_pages.emplace_back(page);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // A page that goes away by itself leaves the stack too.
    connect(page, &QObject::destroyed, this, [this, page] {
        release(page);
        std::erase_if(m_pages, [](const QPointer<QWidget> &p) { return p.isNull(); });
        if (QWidget *shown = top())
            m_stack->setCurrentWidget(shown);
        Q_EMIT pagesChanged();
    });
    Q_EMIT pagesChanged();
}

QCoro::Task<> Navigator::pushAndWait(QWidget *page)
{
    // Resumed from the event loop after the page is gone, never from inside its destruction.
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    QFuture<void> done = closed->future();
    m_waiters.emplace(page, closed);
    push(page);
    co_await done;
}

void Navigator::release(QWidget *page)
{
    const auto waiter = m_waiters.find(page);
    if (waiter == m_waiters.end())
        return;
    const std::shared_ptr<QPromise<void>> closed = waiter->second;
    m_waiters.erase(waiter);
    closed->finish();
}

void Navigator::remove(QWidget *page)
{
    if (!page)
        return;
    // It has left the stack: its end, later, is nothing the navigator needs to hear (the navigator may be gone by
    // then, the page being its child until its deferred deletion).
    disconnect(page, nullptr, this, nullptr);
    release(page);
    m_stack->removeWidget(page);
    page->hide();
    page->deleteLater();
}

void Navigator::pop()
{
    if (!canPop())
        return;
    QWidget *page = m_pages.back();
    m_pages.pop_back();
    m_stack->setCurrentWidget(top());
    remove(page);
    Q_EMIT pagesChanged();
}

void Navigator::popToFirst()
{
    if (!canPop())
        return;
    while (m_pages.size() > 1) {
        QWidget *page = m_pages.back();
        m_pages.pop_back();
        remove(page);
    }
    m_stack->setCurrentWidget(top());
    Q_EMIT pagesChanged();
}

void Navigator::leave(QWidget *page)
{
    Navigator *navigator = of(page);
    if (navigator && navigator->top() == page)
        navigator->pop();
}

void addBackKeys(QWidget *page, std::function<void()> back)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(back));
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto *shortcut = new QShortcut(keys, page);
        // A window shortcut counts only while the page is visible, so only the page in front hears it.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, [shared] { (*shared)(); });
    }
}

} // namespace zarvo
