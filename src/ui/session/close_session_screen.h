#pragma once

#include "data/live.h"
#include "domain/decimal.h"
#include "printing/session_report_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarvo {

class AppScope;
class BlocksNotifier;
class Catalog;

// The live summary of a session, recomputed after writes to the sessions, orders, payments and cash moves: on the
// next turn of the event loop, once for all the writes made before it, and only when the session row or the sums
// of its paid orders and cash moves changed (a change of upload state alone changes nothing shown).
LivePtr<SessionSummary> watchSessionSummary(AppDatabase &database, const QString &sessionUuid);

// Ends a till session: the live summary (orders, totals, payment methods, the drawer), the counted cash with its
// difference from the expected cash, closing notes, the X report on demand, and "Close session & Z report": the
// close, the Z report, an upload pass and back to the first route. A close that open orders refuse raises the live
// block "open_orders" and shows `OpenOrdersBlockDialog`; once that dialog closes itself the close runs again with
// the same count, unless what the drawer should hold changed meanwhile (an order paid in cash, a cash move): then
// the screen clears the count and asks for it again, the notes kept. The raised block lives until a close succeeds
// or the screen goes away.
class CloseSessionScreen : public QWidget {
public:
    CloseSessionScreen(AppScope &scope, QString sessionUuid, QWidget *parent = nullptr);
    ~CloseSessionScreen() override;

    const QString &sessionUuid() const { return m_sessionUuid; }
    bool busy() const { return m_busy; }

    // The counted-cash text read as an amount: blanks around it ignored, "," read as "."; none when it is not a
    // number.
    static std::optional<Decimal> countedValue(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void redraw();
    void redrawCounted();
    void startClose();
    QCoro::Task<> close();
    // One attempt: gives true when the screen is done with the press (closed, or refused for good).
    QCoro::Task<bool> tryClose(double counted, QString notes, bool afterDialog);
    // The expected cash changed while the open-orders dialog was open: asks for the count again, notes kept.
    void countAgain();
    void printX();
    void setError(const QString &text);

    AppScope &m_scope;
    QString m_sessionUuid;
    QPointer<BlocksNotifier> m_blocks;
    bool m_busy = false;
    bool m_printingX = false;
    bool m_reported = false;
    QString m_error;

    LivePtr<SessionSummary> m_summary;
    LivePtr<Catalog> m_catalog;

    QWidget *m_loading = nullptr;
    QWidget *m_body = nullptr;
    // The count, the notes and the close, under the scrolling figures.
    QWidget *m_footer = nullptr;
    QGridLayout *m_stats = nullptr;
    QVBoxLayout *m_drawer = nullptr;
    QLabel *m_expected = nullptr;
    QLineEdit *m_counted = nullptr;
    QLabel *m_difference = nullptr;
    QLineEdit *m_notes = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_xReport = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace zarvo
