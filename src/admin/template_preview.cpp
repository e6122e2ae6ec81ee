#include "admin/template_preview.h"

#include "data/app_database.h"
#include "data/sales_tables.h"
#include "printing/print_service.h"
#include "printing/receipt_data_builder.h"
#include "printing/receipt_labels.h"
#include "printing/receipt_template.h"
#include "printing/session_report_service.h"
#include "root/app_scope.h"

#include <QDebug>
#include <QPointer>
#include <QVariantList>

#include <algorithm>

namespace zarvo {

namespace {

const QString kSampleOrderName = QStringLiteral("Z1-00042");
const QString kSampleSoftDrink = QStringLiteral("Sparkling water");

QVariantMap item(const QString &qty, const QString &name, const QString &note)
{
    return {{QStringLiteral("qty"), qty}, {QStringLiteral("name"), name}, {QStringLiteral("note"), note}};
}

std::optional<LocalSession> newestSession(AppDatabase &database)
{
    return database.selectOptional<LocalSession>(Query().orderBy(QStringLiteral("opened_at"), true).limit(1));
}

} // namespace

QVariantMap sampleReceipt(QVariantMap base)
{
    base.insert(QStringLiteral("order"), QVariantMap{
                                             {QStringLiteral("name"), kSampleOrderName},
                                             {QStringLiteral("date"), QStringLiteral("2026-01-15 13:05")},
                                             {QStringLiteral("time"), QStringLiteral("13:05")},
                                             {QStringLiteral("table"), QStringLiteral("5")},
                                             {QStringLiteral("table_label"), QStringLiteral("Table 5")},
                                             {QStringLiteral("guests"), QStringLiteral("2")},
                                             {QStringLiteral("cashier"), QStringLiteral("Sara Haddad")},
                                             {QStringLiteral("subtotal"), QStringLiteral("33.20")},
                                             {QStringLiteral("tax"), QStringLiteral("4.98")},
                                             {QStringLiteral("total"), QStringLiteral("38.18")},
                                             {QStringLiteral("change"), QStringLiteral("11.82")},
                                         });
    const auto line = [](const QString &qty, const QString &name, const QString &total, const QString &note) {
        return QVariantMap{{QStringLiteral("qty"), qty},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("total"), total},
                           {QStringLiteral("discount"), QString()},
                           {QStringLiteral("note"), note}};
    };
    base.insert(QStringLiteral("lines"),
                QVariantList{line(QStringLiteral("2"), QStringLiteral("Bacon Burger"), QStringLiteral("35.65"),
                                  QStringLiteral("no onions")),
                             line(QStringLiteral("1"), kSampleSoftDrink, QStringLiteral("2.53"), QString())});
    base.insert(QStringLiteral("taxes"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("15%")},
                                                                  {QStringLiteral("amount"), QStringLiteral("4.98")}}});
    base.insert(QStringLiteral("payments"),
                QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Cash")},
                                         {QStringLiteral("amount"), QStringLiteral("50.00")}}});
    return base;
}

QVariantMap sampleKitchenTicket(QVariantMap base, const QString &languageCode)
{
    base.insert(QStringLiteral("printer"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Kitchen")}});
    base.insert(QStringLiteral("order"),
                QVariantMap{
                    {QStringLiteral("name"), kSampleOrderName},
                    {QStringLiteral("time"), QStringLiteral("13:05")},
                    {QStringLiteral("table_label"),
                     QString(ReceiptLabels::of(languageCode).text(u"table") + QStringLiteral(" 5"))},
                    {QStringLiteral("guests"), QStringLiteral("3")},
                    {QStringLiteral("cashier"), QStringLiteral("Sara")},
                });
    base.insert(QStringLiteral("added"),
                QVariantList{item(QStringLiteral("2"), QStringLiteral("Bacon Burger"), QStringLiteral("no onions")),
                             item(QStringLiteral("1"), QStringLiteral("شاورما دجاج"), QString())});
    base.insert(QStringLiteral("cancelled"), QVariantList{item(QStringLiteral("1"), kSampleSoftDrink, QString())});
    return base;
}

QVariantMap templatePreviewData(AppDatabase &database, TemplateRepository &templates, const Clock &clock,
                                TemplateKind kind, const QString &languageCode)
{
    const ReceiptDataBuilder builder(database, clock);
    const std::optional<QString> logo = templates.logoDataUri();
    switch (kind) {
    case TemplateKind::receipt: {
        const std::optional<LocalOrder> newest =
            database.selectOptional<LocalOrder>(Query()
                                                    .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                                    .orderBy(QStringLiteral("paid_at"), true)
                                                    .limit(1));
        if (newest)
            return builder.order(newest->uuid, languageCode, logo);
        return sampleReceipt(builder.common(languageCode, logo));
    }
    case TemplateKind::kitchen:
        return sampleKitchenTicket(builder.common(languageCode), languageCode);
    case TemplateKind::report: {
        const std::optional<LocalSession> session = newestSession(database);
        if (!session)
            return sampleReceipt(builder.common(languageCode));
        // A closed session prints its Z report, an open one the running X report.
        const SessionSummary summary = SessionReportService(database).summary(session->uuid);
        return builder.report(summary, languageCode, logo, session->state == u"closed");
    }
    case TemplateKind::statement:
        return builder.statement(std::nullopt, languageCode, logo);
    case TemplateKind::consumption: {
        const std::optional<LocalSession> session = newestSession(database);
        if (!session)
            return sampleReceipt(builder.common(languageCode));
        return builder.consumption(session->uuid, languageCode);
    }
    case TemplateKind::test: {
        QVariantMap data = builder.common(languageCode);
        data.insert(QStringLiteral("printer"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Front desk")},
                                                           {QStringLiteral("width"), QStringLiteral("80")},
                                                           {QStringLiteral("drawer"), false}});
        return data;
    }
    }
    return builder.common(languageCode);
}

QCoro::Task<TemplatePreview> computeTemplatePreview(AppDatabase &database, TemplateRepository &templates,
                                                    PrintService &printing, Clock clock, TemplateKind kind,
                                                    QString languageCode)
{
    TemplatePreview preview;
    preview.custom = templates.isCustom(kind);
    try {
        QVariantMap data = templatePreviewData(database, templates, clock, kind, languageCode);
        QCoro::Task<RenderedTicket> rendering = printing.render(kind, std::move(data), languageCode);
        RenderedTicket ticket = co_await std::move(rendering);
        preview.pages = std::move(ticket.pages);
    } catch (const TemplateException &error) {
        preview.error = error.message;
        preview.pages.clear();
    }
    co_return preview;
}

// ---- The previews of the scope --------------------------------------------------------------------------------

TemplatePreviews::TemplatePreviews(AppScope &scope) : QObject(&scope), m_scope(scope)
{
    setObjectName(QStringLiteral("admin.templatePreviews"));
}

void TemplatePreviews::bump()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

const TemplatePreviews::Member &TemplatePreviews::watch(TemplateKind kind, const QString &languageCode)
{
    const Key key{kind, languageCode};
    Member &member = m_members[key];
    if (member.revision != m_revision) {
        member.revision = m_revision;
        member.computing = true;
        const int generation = ++member.generation;
        ++m_computations;
        // Not awaited: the outcome arrives through previewChanged().
        compute(key, generation);
    }
    return member;
}

const TemplatePreviews::Member *TemplatePreviews::peek(TemplateKind kind, const QString &languageCode) const
{
    const auto found = m_members.find(Key{kind, languageCode});
    return found == m_members.end() ? nullptr : &found->second;
}

bool TemplatePreviews::busy() const
{
    return std::any_of(m_members.begin(), m_members.end(), [](const auto &entry) { return entry.second.computing; });
}

const std::optional<QByteArray> &TemplatePreviews::logo()
{
    if (m_logoRevision != m_revision) {
        m_logo = m_scope.templates().logo();
        m_logoRevision = m_revision;
    }
    return m_logo;
}

QCoro::Task<> TemplatePreviews::compute(Key key, int generation)
{
    QPointer<TemplatePreviews> self(this);
    std::optional<TemplatePreview> preview;
    std::exception_ptr failure;
    try {
        QCoro::Task<TemplatePreview> work = computeTemplatePreview(
            m_scope.database(), m_scope.templates(), m_scope.printService(), m_scope.clock(), key.first, key.second);
        preview = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing below may throw into the event loop: this task is never awaited.
    if (!self)
        co_return;
    const auto found = m_members.find(key);
    // A bump while this one ran started a newer computation: its outcome is the one to keep.
    if (found == m_members.end() || found->second.generation != generation)
        co_return;
    Member &member = found->second;
    member.computing = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            qWarning().noquote() << "Template preview failed:" << error.what();
        } catch (...) {
            qWarning().noquote() << "Template preview failed";
        }
        member.failure = failure;
        member.value.reset();
    } else {
        member.failure = nullptr;
        member.value = std::move(preview);
    }
    try {
        Q_EMIT previewChanged();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Template preview: a listener failed:" << error.what();
    }
}

TemplatePreviews &templatePreviews(AppScope &scope)
{
    if (auto *existing =
            scope.findChild<TemplatePreviews *>(QStringLiteral("admin.templatePreviews"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new TemplatePreviews(scope);
}

} // namespace zarvo
