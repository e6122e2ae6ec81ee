#pragma once

#include "admin/qr_matrix.h"
#include "data/catalog_tables.h"
#include "data/live.h"
#include "ui/admin/admin_page.h"
#include "waiter/waiter_settings.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarvo {

class AppScope;

// A QR code of a text drawn in a square of `size` pixels on a white frame of 10 pixels. Neighbouring dark modules
// overlap by 0.3 px, so no hairline shows between them at fractional module sizes.
class QrView : public QWidget {
public:
    static constexpr int frame = 10;

    QrView(const QString &text, int size, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    const QrMatrix &matrix() const { return m_matrix; }
    // The code as painted, without the frame.
    QImage codeImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_size;
    QrMatrix m_matrix;
    // Painted once per matrix and device pixel ratio.
    QPixmap m_painted;
};

// The waiters section of the admin panel (restaurants only): switches the waiter service and its automatic kitchen
// send, sets the port, shows whether the service runs and, while it does, the addresses a phone opens as text and
// as QR codes, and lists the employees who work as waiters.
class WaitersPage : public QWidget, public UnsavedWork {
    Q_OBJECT

public:
    // `addresses` gives the computer's local IPv4 addresses (by default those of its network interfaces).
    explicit WaitersPage(AppScope &scope, std::function<QStringList()> addresses = {}, QWidget *parent = nullptr);

    // The status line under the first switch.
    static QString statusText(const QWidget *context, const WaiterSettings &settings,
                              const std::optional<WaiterStatus> &status);

    // A port typed but not saved.
    bool hasUnsavedWork() const override;
    QCoro::Task<bool> saveUnsavedWork() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void showSettings();
    void rebuildSections();
    void savePort();
    std::optional<WaiterStatus> status() const;

    AppScope &m_scope;
    std::function<QStringList()> m_addresses;
    LivePtr<WaiterStatus> m_status;
    LivePtr<std::vector<Employee>> m_employees;
    AdminPage *m_page;
    QWidget *m_body;
    QCheckBox *m_enabled = nullptr;
    QLabel *m_statusLine = nullptr;
    QCheckBox *m_kitchen = nullptr;
    QLineEdit *m_port = nullptr;
    QLabel *m_portError = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_sections = nullptr;
    QVBoxLayout *m_sectionsColumn = nullptr;
    int m_shownPort = -1;
};

} // namespace zarvo
