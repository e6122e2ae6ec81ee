/*
 * Shows this till's printers as cards and runs the actions behind their buttons. Two live values,
 * the printer list and the admin snapshot, both lead to refresh(), which throws the old cards away
 * and builds new ones from what the values hold now. Buttons start coroutines through startAction.
 * Saving and deleting go to the printer repository and leave the cards alone, so the list is
 * redrawn when the live value reports the change. After a co_await the page may be gone, so the
 * code there checks a QPointer before it uses a member.
 */
#include "ui/admin/printers_page.h"

#include "l10n/app_localizations.h"
#include "printing/printer_repository.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/printer_dialog.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/screen_flow.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace zarvo {

namespace {

// Compared with LocalPrinter::role. A role that is neither of these gets the receipt caption and
// the printer icon, but no part about automatic printing.
const QString kKitchen = QStringLiteral("kitchen");
const QString kReceipt = QStringLiteral("receipt");
const QString kSeparator = QStringLiteral("  ·  ");

// Shared by the constructor and changeEvent(), so the title reads the same after a language change
// as on a fresh page.
QString printersTitle(const AppLocalizations &l10n)
{
    return l10n.text(u"Printers"_qs, u"الطابعات"_qs);
}

QLabel *boldLabel(const QString &text, int pixelSize)
{
    // Made without a parent: the layout it is added to places it under a widget, which then owns
    // it.
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A round button around its icon alone.
void compactIconButton(QPushButton *button)
{
    // With min-height at 0 the fixed size below decides alone. Padding of 8 on both sides leaves
    // at most 24 of the 40 pixels, enough for the 20 pixel glyphs of the cards.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 8px; min-height: 0; }"));
    button->setFixedSize(40, 40);
}

} // namespace

PrintersPage::PrintersPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_printers(scope.printers().watchAll()), m_data(adminDataProvider(scope).data())
{
    setObjectName(QStringLiteral("printers"));
    // The page itself is still being built, so the language is looked up through the parent, or
    // through the scope when there is none. Later methods ask with the page.
    const AppLocalizations &l10n = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : &scope);
    auto *add =
        makeButton(ButtonKind::filled, QStringLiteral("printers.add"), l10n.text(u"Add printer"_qs, u"إضافة طابعة"_qs));
    add->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLineGlyph(add, LineGlyph::plus, 18);
    // No printer means a new one; the cards call the same edit() with theirs.
    connect(add, &QPushButton::clicked, this, [this] { startAction(this, edit(std::nullopt)); });

    m_note =
        new QLabel(l10n.text(u"Printers are saved on this computer only."_qs, u"تُحفظ الطابعات على هذا الجهاز فقط."_qs));
    m_note->setObjectName(QStringLiteral("printers.note"));
    m_note->setWordWrap(true);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("printers.list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 14, 0, 0);
    m_listLayout->setSpacing(12);

    m_page = new AdminPage(AppIcons::printer, printersTitle(l10n), {m_note, m_list}, add);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // Either value can change alone: a renamed category alters a kitchen card though no printer
    // changed. The direct call draws what is already loaded, without waiting for a signal. It has
    // to come after m_listLayout is made, because refresh() empties that layout first.
    connect(m_printers.get(), &LiveBase::changed, this, &PrintersPage::refresh);
    connect(m_data.get(), &LiveBase::changed, this, &PrintersPage::refresh);
    refresh();
}

// Collects the parts in a fixed order, drops the empty ones and joins the rest. In English, a
// kitchen printer on the network with host "kds", port 9100, paper 80 and the categories Hot and
// Cold gives "Kitchen / bar tickets  ·  kds:9100  ·  80 mm  ·  Hot, Cold".
QString PrintersPage::summaryLine(const AppLocalizations &l10n, const LocalPrinter &printer,
                                  const std::vector<PosCategory> &categories)
{
    const bool kitchen = printer.role == kKitchen;
    const bool english = l10n.isEnglish();
    // Host, port and paper width keep their left-to-right order inside an Arabic line. An empty
    // text is returned bare, so that it still counts as empty when the parts are cleaned up below.
    const auto island = [english](const QString &text) { return english || text.isEmpty() ? text : ltr(text); };
    QStringList parts;
    parts << (kitchen ? l10n.text(u"Kitchen / bar tickets"_qs, u"تذاكر المطبخ / البار"_qs)
                      : l10n.text(u"Receipts & bills"_qs, u"الإيصالات والفواتير"_qs));
    if (printer.connection == QLatin1String("network"))
        parts << island(printer.host.value_or(QString()) + u':' + QString::number(printer.port));
    else
        parts << printer.windowsPrinterName.value_or(QString());
    parts << island(QString::number(printer.paperWidth) + QStringLiteral(" mm"));
    if (printer.role == kReceipt && printer.autoPrint)
        parts << l10n.text(u"Print automatically after payment"_qs, u"الطباعة تلقائيًا بعد الدفع"_qs);
    if (kitchen) {
        std::set<std::int64_t> chosen;
        // Reading the ids can throw on what the printer has stored. The card is then drawn without
        // its categories and the reason is logged; otherwise one bad printer would stop the whole
        // list from being drawn.
        try {
            const std::vector<std::int64_t> ids = PrinterRepository::categoryIdsOf(printer);
            chosen.insert(ids.begin(), ids.end());
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Printer categories:" << failure.what();
        }
        QStringList names;
        // Walks the known categories, not the ids, so the names follow the order of the snapshot
        // and an id without a category is passed over. With Hot as 3 and Cold as 7, the ids 7, 3
        // and 9 give "Hot, Cold".
        for (const PosCategory &category : categories) {
            if (chosen.contains(category.id))
                names << category.name;
        }
        parts << names.join(u", "_qs);
    }
    // An unset Windows printer name, or a kitchen printer with no known category, leaves an empty
    // text here, which would put two separators side by side.
    parts.removeAll(QString());
    // In Arabic the line reads right to left even when a part starts with Latin text.
    return (english ? QString() : QString(QChar(0x200F))) + parts.join(kSeparator);
}

QString PrintersPage::lastJobFileName(const QString &printerName)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name = printerName;
    // Replaces in place, one character for one: "Bar/1" becomes "Bar_1", and the file
    // "zarvo-pos-Bar_1-last-job.bin".
    for (QChar &ch : name) {
        if (forbidden.contains(ch) || ch.category() == QChar::Other_Control)
            ch = u'_';
    }
    return QStringLiteral("zarvo-pos-") + name + QStringLiteral("-last-job.bin");
}

// Empty until the admin snapshot has arrived. Returned by value, so the cards and the printer
// dialog do not depend on a snapshot that may be replaced meanwhile.
std::vector<PosCategory> PrintersPage::categories() const
{
    return m_data->current() ? m_data->current()->categories : std::vector<PosCategory>();
}

// Empties the list, then shows one of four states: the error text, nothing while the printers are
// still loading, the empty card, or a card for each printer.
void PrintersPage::refresh()
{
    // Cards go on the next turn of the event loop: one of their buttons may be the one being clicked.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        // Taking an item out of the layout leaves its widget a visible child of m_list. Without
        // hide() the old card could still be painted among the new ones until the deferred
        // deletion.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it frees the layout's entry and not
        // the widget, which deleteLater() takes care of.
        delete item;
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Asked first, so a failure is shown even when a list is held as well.
    if (m_printers->hasError()) {
        auto *failure = new QLabel(m_printers->errorText());
        failure->setObjectName(QStringLiteral("printers.failure"));
        failure->setWordWrap(true);
        m_listLayout->addWidget(failure);
        return;
    }
    // No value yet is different from an empty list: the page stays blank instead of saying that
    // there are no printers.
    if (!m_printers->current())
        return;
    const std::vector<LocalPrinter> &printers = *m_printers->current();
    if (printers.empty()) {
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(12);
        column->addWidget(new AppIcon(AppIcons::printer, 64), 0, Qt::AlignHCenter);
        auto *text = new QLabel(l10n.text(u"No printers yet. Add this computer's receipt printer and your kitchen "
                                          "printers."_qs,
                                          u"لا توجد طابعات بعد. أضف طابعة الإيصالات لهذا الجهاز وطابعات المطبخ."_qs));
        text->setObjectName(QStringLiteral("printers.empty"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        m_listLayout->addWidget(new GlassCard(inner, 24));
        return;
    }
    // Fetched once for all the cards, because each call copies the list.
    const std::vector<PosCategory> known = categories();
    for (const LocalPrinter &printer : printers)
        m_listLayout->addWidget(card(printer, known));
}

// Builds one card from the printer and the categories as they are now; it never updates itself, as
// refresh() makes a new one. The button handlers capture the printer by value, because the
// reference points into the live list, which can be replaced while the card is still on screen.
// Object names end in the printer's id, which keeps them apart between cards.
QWidget *PrintersPage::card(const LocalPrinter &printer, const std::vector<PosCategory> &categories)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString id = QString::number(printer.id);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new AppIcon(printer.role == kKitchen ? AppIcons::chef : AppIcons::printer, 40), 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    QLabel *name = boldLabel(printer.name, 16);
    name->setObjectName(QStringLiteral("printers.name.") + id);
    // A Latin name stands at the start side too, like the summary under it.
    name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (l10n.isEnglish() ? Qt::AlignLeft : Qt::AlignRight));
    text->addWidget(name);
    auto *summary = new QLabel(summaryLine(l10n, printer, categories));
    summary->setObjectName(QStringLiteral("printers.summary.") + id);
    summary->setWordWrap(true);
    summary->setProperty("kind", QStringLiteral("hint"));
    QFont summaryFont = summary->font();
    summaryFont.setPixelSize(13);
    summary->setFont(summaryFont);
    text->addWidget(summary);
    // The text column takes all the spare width, so long summaries wrap and the buttons stay at
    // the end of the row.
    row->addLayout(text, 1);

    QPushButton *test = makeButton(ButtonKind::outlined, QStringLiteral("printers.test.") + id,
                                   l10n.text(u"Test print"_qs, u"طباعة تجريبية"_qs));
    connect(test, &QPushButton::clicked, this, [this, printer] { startAction(this, testPrint(printer)); });
    row->addWidget(test, 0, Qt::AlignVCenter);

    const QString editText = l10n.text(u"Edit printer"_qs, u"تعديل الطابعة"_qs);
    // The button has no text, only a glyph, so the accessible name and the tooltip have to carry
    // its meaning.
    QPushButton *editButton = makeButton(ButtonKind::text, QStringLiteral("printers.edit.") + id, QString());
    editButton->setAccessibleName(editText);
    editButton->setToolTip(editText);
    setLineGlyph(editButton, LineGlyph::edit, 20);
    compactIconButton(editButton);
    connect(editButton, &QPushButton::clicked, this, [this, printer] { startAction(this, edit(printer)); });
    row->addWidget(editButton, 0, Qt::AlignVCenter);

    const QString moreText = l10n.text(u"More"_qs, u"المزيد"_qs);
    QPushButton *more = makeButton(ButtonKind::text, QStringLiteral("printers.more.") + id, QString());
    more->setAccessibleName(moreText);
    more->setToolTip(moreText);
    setLineGlyph(more, LineGlyph::more, 20);
    compactIconButton(more);
    // The button goes along because showMenu() places the menu by it. The pointer is valid here,
    // since the button itself sends this signal.
    connect(more, &QPushButton::clicked, this, [this, printer, more] { showMenu(printer, more); });
    row->addWidget(more, 0, Qt::AlignVCenter);

    auto *frame = new GlassCard(inner, 16);
    frame->setObjectName(QStringLiteral("printers.card.") + id);
    return frame;
}

// Opens the menu and returns at once. The chosen action runs later from its signal, so the
// handlers hold their own copy of the printer; the card behind the reference may have been rebuilt
// by then.
void PrintersPage::showMenu(const LocalPrinter &printer, QWidget *button)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString id = QString::number(printer.id);
    // Shown without a nested event loop; gone once closed.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("printers.menu.") + id);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *save = menu->addAction(l10n.text(u"Save last job (diagnostics)"_qs, u"حفظ آخر مهمة طباعة (للتشخيص)"_qs));
    save->setObjectName(QStringLiteral("printers.saveJob.") + id);
    QAction *remove = menu->addAction(l10n.text(u"Delete"_qs, u"حذف"_qs));
    remove->setObjectName(QStringLiteral("printers.delete.") + id);
    connect(save, &QAction::triggered, this, [this, printer] { startAction(this, saveLastJob(printer)); });
    // The local QAction named remove hides the method of that name, so the call needs this->.
    connect(remove, &QAction::triggered, this, [this, printer] { startAction(this, this->remove(printer)); });
    // The menu hangs below the button with their outer edges in line. Left to right, a 40 pixel
    // button at x 900 ends at 940, and a menu 180 wide starts at 760. Right to left, the button's
    // left edge is taken and nothing is subtracted.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QPoint at = button->mapToGlobal(QPoint(rightToLeft ? 0 : button->width(), button->height()));
    if (!rightToLeft)
        at.rx() -= menu->sizeHint().width();
    menu->popup(at);
}

// Asks with the printer dialog, then saves what it returns; without a printer the dialog starts a
// new one. The printer comes by value, here and in the coroutines below: the lambda that starts
// them belongs to a button's connection and can go with the card during the wait, while a
// parameter lives in the coroutine's own frame.
QCoro::Task<> PrintersPage::edit(std::optional<LocalPrinter> printer)
{
    QPointer<PrintersPage> self(this);
    QCoro::Task<std::optional<LocalPrintersCompanion>> asking =
        PrinterDialog::ask(this, m_scope, printer, categories());
    const std::optional<LocalPrintersCompanion> record = co_await std::move(asking);
    // No record means there is nothing to save. The page is checked too, because m_scope is
    // reached through it.
    if (!record || !self)
        co_return;
    // The list follows the store; no message.
    m_scope.printers().save(*record);
}

QCoro::Task<> PrintersPage::testPrint(LocalPrinter printer)
{
    QPointer<PrintersPage> self(this);
    // The success text is put together before the wait, while the page surely exists, and in the
    // same language as the test page that is sent.
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString success = l10n.text(u"Test page sent to "_qs, u"أُرسلت صفحة تجريبية إلى "_qs) + printer.name + u'.';
    QCoro::Task<PrintReport> printing = m_scope.printService().testPrint(printer, l10n.localeName());
    const PrintReport report = co_await std::move(printing);
    // The print job has run by now; only its report is dropped when the page is no longer shown.
    if (!stillShown(self))
        co_return;
    showPrintReport(this, report, success);
}

QCoro::Task<> PrintersPage::saveLastJob(LocalPrinter printer)
{
    QPointer<PrintersPage> self(this);
    const std::map<std::int64_t, QByteArray> &jobs = m_scope.printService().lastJobs();
    // Jobs are kept by printer id. A printer without one in the map ends here, with no message.
    const auto job = jobs.find(printer.id);
    if (job == jobs.end())
        co_return;
    // Copied, because jobs refers to the print service's own map, which can change while the file
    // is being saved.
    const QByteArray bytes = job->second;
    QCoro::Task<std::optional<QString>> saving = m_scope.saveFile()(lastJobFileName(printer.name), bytes);
    const std::optional<QString> path = co_await std::move(saving);
    // Without a path no file was saved, so there is nothing to announce.
    if (!path || !stillShown(self))
        co_return;
    showSnack(this, AppLocalizations::of(this).text(u"Saved: "_qs, u"حُفظ: "_qs) + *path);
}

QCoro::Task<> PrintersPage::remove(LocalPrinter printer)
{
    QPointer<PrintersPage> self(this);
    // The dialog gets a function that makes its texts for a given language, not finished strings.
    // The name is copied into it, so it needs neither the page nor this coroutine's parameter.
    QPointer<QDialog> dialog = makeConfirmDialog(
        this, QStringLiteral("printers.confirmDelete"),
        [name = printer.name](const AppLocalizations &texts) {
            const QString deleteText = texts.text(u"Delete"_qs, u"حذف"_qs);
            return ConfirmTexts{deleteText,
                                texts.text(u"Delete the printer "_qs, u"حذف الطابعة "_qs) + name +
                                    texts.text(u"?"_qs, u"؟"_qs),
                                deleteText,
                                {}};
        },
        true);
    QCoro::Task<std::optional<int>> asking = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    // The dialog may already have gone together with the page, so the pointer is checked before it
    // is deleted.
    if (dialog)
        dialog->deleteLater();
    // An empty answer is not equal to Accepted either, so a dialog that ends without an answer
    // deletes nothing.
    if (answer != QDialog::Accepted || !self)
        co_return;
    m_scope.printers().remove(printer.id);
}

void PrintersPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only icons change here: no widget is made or deleted while the application walks its widgets.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        repaintLineGlyphs(this);
    // Title, note and add button get their new texts in place. The cards hold many translated
    // parts, so refresh() rebuilds them.
    if (event->type() == QEvent::LanguageChange) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        m_page->sectionTitle()->titleLabel()->setText(printersTitle(l10n));
        m_note->setText(
            l10n.text(u"Printers are saved on this computer only."_qs, u"تُحفظ الطابعات على هذا الجهاز فقط."_qs));
        // The button is no member and is found by the object name the constructor gave it. The two
        // names must stay the same, or the button keeps its old language.
        if (auto *add = m_page->findChild<QPushButton *>(QStringLiteral("printers.add"))) {
            add->setText(l10n.text(u"Add printer"_qs, u"إضافة طابعة"_qs));
            add->setAccessibleName(add->text());
        }
        refresh();
    }
}

} // namespace zarvo
