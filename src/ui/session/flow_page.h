#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zarvo {

class Navigator;

// A page with a navigator of its own, for a flow of screens started from a dialog that must come back to that
// dialog: the order screen opened from the open-orders dialog, then its payment and receipt screens. Its own first
// route is empty and `first` is pushed above it, so the first screen's back navigation and the receipt screen's
// way back to the first route both end on that empty route; the page then leaves the navigator that shows it.
class FlowPage : public QWidget {
public:
    explicit FlowPage(QWidget *first, QWidget *parent = nullptr);

    Navigator &inner() const { return *m_inner; }

private:
    void onPagesChanged();
    void leaveIfOver();

    Navigator *m_inner;
    bool m_leaving = false;
    bool m_checkQueued = false;
};

// Pushes a flow page holding `first` on the context's navigator and completes once the flow is over (the page
// left). Without a navigator `first` is deleted and nothing happens.
QCoro::Task<> runFlow(QWidget *context, QWidget *first);

} // namespace zarvo
