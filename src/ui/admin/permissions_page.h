#pragma once

#include "sell/policies.h"
#include "ui/widgets/money_guard.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

#include <map>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AdminPage;
class AppScope;

// The permissions section of the admin panel: for each guarded till action whether a cashier may do it, needs a
// supervisor's approval or may not do it at all, and the two free limits. Every choice is stored at once, and a
// limit as the person ends its edit (Enter, Tab, leaving the field, the page or the panel), never while the field
// holds a scan or keys in doubt; always over the stored policies (the notifier reads them when it is made). A limit
// not stored as the page is left (the window closing included) is kept in the store until the page next shows it.
class PermissionsPage : public QWidget {
    Q_OBJECT

public:
    explicit PermissionsPage(AppScope &scope, QWidget *parent = nullptr);
    ~PermissionsPage() override;

    // How a stored limit fills its field: empty for 0, a whole number without decimals, else its shortest form.
    static QString limitText(double limit);
    // A typed limit: blanks ignored, a comma read as the point; empty or unreadable text is 0.
    static double typedLimit(const QString &text);

    // A limit that was not stored as the page was left: what the field showed, and why (none: a large amount the
    // person had not confirmed).
    struct Unstored {
        QString text;
        std::optional<Doubt> why;
    };
    // The store's key under which the limits left unstored are kept until the page next shows them, as JSON: by
    // field key, the text the field showed and why ("scan", "fastKeys", "pastedCode", "fastEnter", "enterTooSoon",
    // "unconfirmed").
    static QString unstoredKey() { return QStringLiteral("permissions.unstored_limits"); }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void showRules();
    void choose(PosAction action, Rule rule);
    void saveLimit(QLineEdit *field);
    // Stores the policies; false, said and logged, when the store cannot take them.
    bool store(const Policies &policies);
    void leave();
    void keepUnstored(const QHash<QString, Unstored> &unstored);
    QHash<QString, Unstored> takeUnstored();
    QString unstoredSentence(const Unstored &left, double stored) const;

    AppScope &m_scope;
    AdminPage *m_page;
    QWidget *m_body;
    std::map<PosAction, std::vector<std::pair<Rule, QPushButton *>>> m_segments;
    QLineEdit *m_discountFree = nullptr;
    QLineEdit *m_cashOutFree = nullptr;
};

} // namespace zarvo
