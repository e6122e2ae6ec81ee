/*
 * Shows the till's approval records as a live list inside an admin page frame. The constructor
 * builds the fixed frame once and then hands over to the rebuild, which runs again whenever the
 * watched records change or the language does. A rebuild throws away the whole body and creates it
 * anew from the current records, so no row has to be updated in place. The two static text
 * builders use nothing but the record and the localisation passed to them.
 */
#include "ui/admin/approvals_page.h"

#include "admin/approval_label.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/staff_rows.h"
#include "ui/approval/approval_details.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zarvo {

namespace rows = staff_rows;

namespace {

// The upload state: a cloud with a check in green once uploaded, a cloud with an arrow in blue-grey before.
QLabel *syncMark(const QString &key, bool synced, const QString &tip)
{
    // The mark is a text glyph, so the tip doubles as the accessible name; a screen reader would
    // otherwise have just the symbols to go by.
    auto *mark = new QLabel(synced ? QStringLiteral("\u2601\u2713") : QStringLiteral("\u2601\u2191"));
    mark->setObjectName(key);
    mark->setToolTip(tip);
    mark->setAccessibleName(tip);
    mark->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 20px; font-weight: 700; }")
                            .arg(synced ? QStringLiteral("#43A047") : QStringLiteral("#78909C")));
    return mark;
}

} // namespace

ApprovalsPage::ApprovalsPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_records(scope.sellService().watchApprovals())
{
    setObjectName(QStringLiteral("approvals"));
    // Rebuilds empty and refill this inner column alone; the page frame and its heading stay in
    // place.
    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(14);
    // The title is left empty because the rebuild at the end of the constructor sets it in the
    // active language.
    m_page = new AdminPage(AppIcons::lock, QString(), {m_body});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    connect(m_records.get(), &LiveBase::changed, this, &ApprovalsPage::rebuild);
    // Fills the page at once instead of waiting for the first change signal.
    rebuild();
}

QString ApprovalsPage::title(const AppLocalizations &l10n, const ApprovalLog &record)
{
    QString text = approvalLabel(l10n, record.action);
    // The order name may be absent or present but empty; both leave the action's text alone,
    // without a dangling separator.
    if (record.orderName && !record.orderName->isEmpty())
        text += rows::separator() + ltr(*record.orderName);
    return text;
}

QString ApprovalsPage::subtitle(const AppLocalizations &l10n, const ApprovalLog &record)
{
    // Each part its own isolate, so that a detail and a name of either script neither run together nor swap places.
    QStringList parts;
    // The timestamp is converted to the till's local time and kept left to right, so that its
    // digits hold their order inside an Arabic line.
    parts << ltr(record.createdAt.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (!record.detail.isEmpty())
        parts << isolated(approval_details::shown(record.detail));
    // When one person both asked and approved, the name appears once: Sara and Sara gives "Sara",
    // while approver Omar and requester Sara give "Omar for Sara".
    if (record.requestedBy != record.approvedBy)
        parts << isolated(isolated(record.approvedBy) + l10n.text(u" for "_qs, u" لصالح "_qs) +
                          isolated(record.requestedBy));
    else
        parts << isolated(record.approvedBy);
    // Right to left in Arabic although the line starts with the time.
    return (l10n.isEnglish() ? QString() : QString(QChar(0x200F))) + parts.join(rows::separator());
}

void ApprovalsPage::changeEvent(QEvent *event)
{
    // Texts are fixed into the labels when they are made, so a new language needs a full rebuild.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void ApprovalsPage::rebuild()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(u"Approvals"_qs, u"الموافقات"_qs));
    // Taking an item out of the layout passes its ownership to this loop, which must delete it.
    // The widget is separate from its item: it is hidden immediately and destroyed later by the
    // event loop, so old rows do not show beside the new ones.
    while (QLayoutItem *item = m_bodyColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_bodyColumn->addWidget(rows::intro(l10n.text(
        u"Every supervisor approval and sensitive action on this till. The list is also sent to the back office (Point of Sale › Reporting › Desktop Approvals)."_qs,
        u"كل موافقات المشرفين والإجراءات الحساسة على هذا الجهاز، وتُرسل أيضًا إلى لوحة التحكم (نقطة البيع › التقارير › موافقات سطح المكتب)."_qs)));
    // Set by the call below to the card's inner column, which then receives the rows.
    QVBoxLayout *column = nullptr;
    GlassCard *card = rows::listCard(QStringLiteral("approvals.list"), column);
    // Works on a copy of the list. A read error and a list that has not arrived yet both count as
    // empty here and lead to the "No approvals yet" line.
    const std::vector<ApprovalLog> records =
        m_records->hasError() || !m_records->current() ? std::vector<ApprovalLog>{} : *m_records->current();
    if (records.empty())
        column->addWidget(rows::emptyLine(QStringLiteral("approvals.none"),
                                          l10n.text(u"No approvals yet."_qs, u"لا توجد موافقات بعد."_qs)));
    const QString syncedTip = l10n.text(u"Uploaded"_qs, u"مرفوع"_qs);
    const QString pendingTip = l10n.text(u"Waiting to upload"_qs, u"بانتظار الرفع"_qs);
    for (const ApprovalLog &record : records) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("approval.") + record.action);
        // Several rows can share an object name, since it is built from the action; the uuid
        // property tells them apart.
        row->setProperty("uuid", record.uuid);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(14);
        line->addWidget(new AppIcon(AppIcons::lock, 28));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *heading = rows::boldTitle(title(l10n, record));
        heading->setObjectName(QStringLiteral("approval.title"));
        texts->addWidget(heading);
        QLabel *detail = rows::subtitle(subtitle(l10n, record));
        detail->setObjectName(QStringLiteral("approval.subtitle"));
        detail->setWordWrap(true);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        // Just the exact state "synced" earns the green mark; any other value is shown as waiting
        // to upload.
        const bool synced = record.syncState == u"synced";
        line->addWidget(syncMark(QStringLiteral("approval.sync"), synced, synced ? syncedTip : pendingTip));
        column->addWidget(row);
    }
    m_bodyColumn->addWidget(card);
}

} // namespace zarvo
