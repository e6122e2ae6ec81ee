#include "screens/window_look.h"

#include "data/master_tables.h"
#include "ui/admin/admin_section.h"
#include "ui/admin/credit_page.h"
#include "ui/admin/employee_dialog.h"
#include "ui/admin/key_capture_dialog.h"
#include "ui/admin/master_form_dialog.h"
#include "ui/admin/orders_page.h"
#include "ui/admin/printer_dialog.h"
#include "ui/admin/product_dialog.h"
#include "ui/admin/receipts_page.h"
#include "ui/admin/template_guide.h"
#include "ui/approval/forgot_pin_dialog.h"
#include "ui/approval/supervisor_approval_dialog.h"
#include "ui/floor/move_table_dialog.h"
#include "ui/floor/split_bill_dialog.h"
#include "ui/home/sync_chip.h"
#include "ui/order/order_panel.h"
#include "ui/payment/customer_picker.h"
#include "ui/session/open_orders_dialog.h"
#include "ui/session/session_bar.h"
#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"
#include "ui/widgets/dialog_flow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <map>
#include <set>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::LookCase;
using test::waitUntil;

// Whether a person can act on the widget.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QTextEdit *>(widget);
}

// Every admin page and every dialog, in the two smallest windows the till is used in, in English (Sunshine) and
// Arabic (Midnight): each control lies inside the window, or inside a scroll area that reaches it, and is cut by
// nothing that holds it. Pictures are kept under the test artefacts (reach/).
class Reach : public test::WindowLook {
protected:
    Reach() : WindowLook(QStringLiteral("reach")) {}

    void SetUp() override
    {
        WindowLook::SetUp();
        m_session = openSession(kManager);
        startHome();
    }

    // The nearest scroll area that holds the widget, below `top`; null when none.
    static QAbstractScrollArea *scrollAreaOf(QWidget *widget, QWidget *top)
    {
        for (QWidget *holder = widget->parentWidget(); holder && holder != top; holder = holder->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(holder))
                return area;
        }
        return nullptr;
    }

    // Every shown control under `root` can be reached: inside each widget that holds it up to the scroll area
    // that holds it (whose content it scrolls into view) or up to the window; a scroll area that holds it reaches
    // all of its content, and no scroll area runs on far past its last control.
    void expectAllInReach(QWidget *root, const QString &where)
    {
        int controls = 0;
        for (QWidget *control : root->findChildren<QWidget *>()) {
            if (!isControl(control) || !control->isVisibleTo(root) || !control->isVisible())
                continue;
            ++controls;
            const std::string name = where.toStdString() + " " + control->objectName().toStdString() + " (" +
                                     control->accessibleName().toStdString() + ") " + label().toStdString();
            // A button with a label is never narrower than its label needs.
            if (auto *button = qobject_cast<QPushButton *>(control); button && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width() - 2)
                    << name << " cut: " << button->width() << " of " << button->sizeHint().width();
            }
            QWidget *window = control->window();
            QAbstractScrollArea *area = scrollAreaOf(control, window);
            // Up to the scroll area's content, or to the window, nothing holding the control cuts it.
            QWidget *stop = area ? area->viewport() : window;
            for (QWidget *holder = control->parentWidget(); holder && holder != stop; holder = holder->parentWidget()) {
                const QRect place(control->mapTo(holder, QPoint(0, 0)), control->size());
                EXPECT_TRUE(holder->rect().adjusted(-1, -1, 1, 1).contains(place))
                    << name << " cut by " << holder->metaObject()->className() << " "
                    << holder->objectName().toStdString() << ": " << place.x() << "," << place.y() << " "
                    << place.width() << "x" << place.height() << " in " << holder->width() << "x" << holder->height();
            }
            if (area) {
                // Across: inside the viewport (no page scrolls sideways). Down: the scroll bar reaches it.
                const QRect inViewport(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
                const int scrolled = area->verticalScrollBar()->value();
                const int top = inViewport.top() + scrolled;
                const int bottom = inViewport.bottom() + scrolled;
                EXPECT_GE(inViewport.left(), -1) << name;
                EXPECT_LE(inViewport.right(), area->viewport()->width()) << name;
                EXPECT_GE(top, -1) << name;
                EXPECT_LE(bottom, area->viewport()->height() + area->verticalScrollBar()->maximum()) << name;
                // And the area itself shows whole in the window.
                const QRect areaPlace(area->mapTo(window, QPoint(0, 0)), area->size());
                EXPECT_TRUE(window->rect().contains(areaPlace)) << name << " in a scroll area past the window";
            } else {
                const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
                EXPECT_TRUE(window->rect().adjusted(-1, -1, 1, 1).contains(place))
                    << name << " past the window: " << place.x() << "," << place.y() << " " << place.width() << "x"
                    << place.height() << " in " << window->width() << "x" << window->height();
            }
        }
        EXPECT_GT(controls, 0) << where.toStdString();
    }

    // A page that scrolls ends a little after its last control, however wide the window.
    void expectNoRunOn(QScrollArea *page, const QString &where)
    {
        if (!page || !page->widget() || page->verticalScrollBar()->maximum() == 0)
            return;
        int lowest = 0;
        for (QWidget *child : page->widget()->findChildren<QWidget *>()) {
            if (!child->isVisible() || child->size().isEmpty())
                continue;
            lowest = std::max(lowest, child->mapTo(page->widget(), QPoint(0, child->height())).y());
        }
        EXPECT_LE(page->widget()->height() - lowest, 60)
            << where.toStdString() << " runs on past its content (" << label().toStdString() << ")";
    }

    // The admin panel, opened from the till home as a manager does.
    void openAdmin()
    {
        waitFor(u"sell.admin"_qs);
        click(u"sell.admin"_qs);
        waitFor(u"admin.back"_qs);
    }

public:
    // The windows shown now.
    static std::set<QWidget *> shownWindows()
    {
        std::set<QWidget *> shown;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                shown.insert(window);
        return shown;
    }

    // A dialog lies inside the till's window, centred on it, with every control in reach and its main action shown.
    void expectDialogFits(QDialog *dialog, const QString &name, const QString &primary)
    {
        const QRect window = hostScreen().geometry();
        const QRect frame = dialog->frameGeometry();
        const std::string where = name.toStdString() + " at " + std::to_string(frame.x()) + "," +
                                  std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                                  std::to_string(frame.height()) + " " + label().toStdString();
        EXPECT_TRUE(window.contains(frame)) << where;
        // Centred on the window.
        EXPECT_LE(std::abs(frame.center().x() - window.center().x()), 2) << where;
        EXPECT_LE(std::abs(frame.center().y() - window.center().y()), 2) << where;
        expectAllInReach(dialog, name);
        if (!primary.isEmpty()) {
            QWidget *action = find(primary);
            ASSERT_NE(action, nullptr) << primary.toStdString();
            EXPECT_TRUE(action->isVisible()) << primary.toStdString();
            EXPECT_EQ(action->window(), dialog) << primary.toStdString();
        }
    }

    // A draft on table 1 with two lines, and a paid takeaway sale, in the open session.
    LocalOrder draftWithLines()
    {
        const Cashier manager{kManager, QStringLiteral("Majid")};
        const LocalOrder draft = sell().draftFor(manager, m_session.uuid, {.tableId = 1});
        sell().addProduct(draft.uuid, product(kEspressoId));
        sell().addProduct(draft.uuid, product(kEspressoId + 2));
        return sell().order(draft.uuid);
    }
    LocalOrder paidSale()
    {
        const Cashier manager{kManager, QStringLiteral("Majid")};
        const LocalOrder draft = sell().draftFor(manager, m_session.uuid, {.newBill = true});
        sell().addProduct(draft.uuid, product(kEspressoId));
        for (const PaymentMethod &method : sell().paymentMethods(kConfigId))
            if (method.id == kCashMethodId)
                sell().addPayment(draft.uuid, method, sell().order(draft.uuid).amountTotal);
        return sell().validate(draft.uuid);
    }

    // What the dialogs' openers reach.
    QWidget &till() { return hostScreen(); }
    AppScope &appScope() { return scope(); }
    SellService &sales() { return sell(); }
    AppDatabase &store() { return db(); }
    const LocalSession &session() const { return m_session; }
    ApprovalServices services() { return approvalServices(); }
    std::vector<Employee> staff() { return tillEmployees(); }
    Employee someone() { return employee(kCashierA); }
    std::vector<PaymentMethod> methods() { return sell().paymentMethods(kConfigId); }

    LocalSession m_session;
};

TEST_P(Reach, EveryAdminPage)
{
    // A customer who owes for a sale, shown chosen on the customer accounts page.
    constexpr std::int64_t kCustomer = 601;
    db().insertOrReplace(
        MasterRecordsCompanion::insert(u"res.partner"_qs, kCustomer, uR"({"name": "Huda Al-Amin"})"_qs));
    const Cashier manager{kManager, QStringLiteral("Majid")};
    const LocalOrder sale = sell().draftFor(manager, m_session.uuid, {.newBill = true});
    sell().addProduct(sale.uuid, product(kEspressoId));
    sell().payOnAccount(sale.uuid, kCustomer, sell().order(sale.uuid).amountTotal);
    sell().validate(sale.uuid);
    openAdmin();
    const std::vector<AdminSection> sections = railSections(false);
    ASSERT_FALSE(sections.empty());
    for (const AdminSection section : sections) {
        const QString name = adminSectionName(section);
        SCOPED_TRACE(name.toStdString());
        click(u"admin.nav."_qs + name);
        // The page's data comes in on the next turns of the event loop.
        ASSERT_TRUE(waitUntil(
            [&] {
                settle();
                auto *page = find<QScrollArea>(u"admin.page"_qs);
                return page && page->isVisible();
            },
            10s));
        settle();
        if (section == AdminSection::credit) {
            click(u"credit.customer.%1"_qs.arg(kCustomer));
            settle();
            ASSERT_TRUE(shown(u"credit.receive"_qs));
        }
        QWidget *panel = find(u"admin.panel"_qs);
        ASSERT_NE(panel, nullptr);
        // The rail shows the current entry whole, however far down the rail it is.
        auto *rail = find<QScrollArea>(u"admin.railEntries"_qs);
        ASSERT_NE(rail, nullptr);
        QWidget *entry = find(u"admin.nav."_qs + name);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(
            rail->viewport()->rect().contains(QRect(entry->mapTo(rail->viewport(), QPoint(0, 0)), entry->size())))
            << name.toStdString() << " entry out of view (" << label().toStdString() << ")";
        // The old page's picture fades out over the new one: the picture is kept once it has gone.
        EXPECT_TRUE(waitUntil(
            [&] {
                settle();
                QWidget *area = find(u"admin.pageArea"_qs);
                for (QWidget *child : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    if (qobject_cast<QGraphicsOpacityEffect *>(child->graphicsEffect()))
                        return false;
                return true;
            },
            10s));
        keep(&hostScreen(), u"admin_"_qs + name);
        expectAllInReach(panel, name);
        expectNoRunOn(find<QScrollArea>(u"admin.page"_qs), name);
    }
}

TEST_P(Reach, EveryProductCanBeOpened)
{
    openAdmin();
    click(u"admin.nav.products"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"admin.product.1"_qs); }, 10s));
    settle();
    auto *page = find<QScrollArea>(u"admin.page"_qs);
    ASSERT_NE(page, nullptr);
    // The cards start right under the title, and at the end of the page the last card shows whole.
    QWidget *title = find(u"products.new"_qs);
    const auto cardsByTop = [&] {
        std::vector<std::pair<int, QWidget *>> cards;
        for (QWidget *card : page->widget()->findChildren<QWidget *>()) {
            if (card->objectName().startsWith(u"admin.product."_qs) && card->isVisible())
                cards.emplace_back(card->mapTo(page->widget(), QPoint(0, 0)).y(), card);
        }
        std::sort(cards.begin(), cards.end());
        return cards;
    };
    ASSERT_FALSE(cardsByTop().empty());
    const int titleBottom = title->mapTo(page->widget(), QPoint(0, title->height())).y();
    EXPECT_LE(cardsByTop().front().first - titleBottom, 40) << label().toStdString();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    settle();
    QWidget *last = cardsByTop().back().second;
    ASSERT_NE(last, nullptr);
    const QRect inViewport(last->mapTo(page->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(page->viewport()->rect().contains(inViewport))
        << label().toStdString() << " last card at " << inViewport.y() << "+" << inViewport.height() << " of "
        << page->viewport()->height();
    keep(&hostScreen(), u"admin_products_end"_qs);
}

TEST_P(Reach, TheOrderScreen)
{
    waitFor(u"table.1"_qs);
    click(u"table.1"_qs);
    waitFor(u"order.pay"_qs);
    click(u"order.category.all"_qs);
    settle();
    keep(&hostScreen(), u"order_all"_qs);
    // The title shows whole beside the order's actions.
    auto *title = find<QLabel>(u"order.title"_qs);
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
        << label().toStdString() << ": " << title->text().toStdString();
    // Every product tile lies inside the grid's viewport, clear of its scroll bar.
    auto *grid = find<QAbstractScrollArea>(u"order.grid"_qs);
    ASSERT_NE(grid, nullptr);
    int tiles = 0;
    for (QWidget *tile : grid->viewport()->findChildren<QWidget *>()) {
        if (!tile->isVisible() || !tile->objectName().startsWith(u"product."_qs))
            continue;
        ++tiles;
        const QRect place(tile->mapTo(grid, QPoint(0, 0)), tile->size());
        const QRect viewport(grid->viewport()->mapTo(grid, QPoint(0, 0)), grid->viewport()->size());
        EXPECT_GE(place.left(), viewport.left()) << tile->objectName().toStdString() << " " << label().toStdString();
        EXPECT_LE(place.right(), viewport.right()) << tile->objectName().toStdString() << " " << label().toStdString();
        if (grid->verticalScrollBar()->isVisible()) {
            const QRect bar(grid->verticalScrollBar()->mapTo(grid, QPoint(0, 0)), grid->verticalScrollBar()->size());
            // Clear of it by a gap.
            EXPECT_FALSE(place.intersects(bar.adjusted(-4, 0, 4, 0)))
                << tile->objectName().toStdString() << " " << label().toStdString() << " at " << place.x() << "+"
                << place.width() << ", bar at " << bar.x() << "+" << bar.width();
        }
    }
    EXPECT_GT(tiles, 0);
    expectAllInReach(find(u"order"_qs), u"order"_qs);
}

// Waits for the flow's end, whatever it gives.
template <class T> QCoro::Task<> ended(QCoro::Task<T> flow)
{
    co_await flow;
}

// A dialog the program shows, as its flow shows it over the till's window, and the control of its main action
// (empty where the dialog's action is a row or a tile of its own).
struct DialogCase {
    QString primary;
    std::function<QCoro::Task<>(Reach &)> open;
};

// Every dialog class of the program, by its class name, and how it is opened.
std::map<QString, DialogCase> dialogCases();

// The dialog classes the program's sources declare: every class that derives from QDialog.
std::set<QString> declaredDialogs()
{
    std::set<QString> names;
    const QString sources = QStringLiteral(ZARVO_TEST_SOURCE_DIR "/../src");
    const QRegularExpression declaration(QStringLiteral(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+QDialog\b)"));
    QDirIterator files(sources, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : declaration.globalMatch(text))
            names.insert(match.captured(1));
    }
    return names;
}

// Shows a dialog the way the program's flows do (window-modal, awaited) and waits for it to close.
QCoro::Task<> awaited(QDialog *dialog)
{
    QPointer<QDialog> shown(dialog);
    co_await awaitDialog(dialog);
    if (shown)
        shown->deleteLater();
}

std::map<QString, DialogCase> dialogCases()
{
    using Open = std::function<QCoro::Task<>(Reach &)>;
    std::map<QString, DialogCase> cases;
    const auto add = [&](const char *name, const char *primary, Open open) {
        cases.emplace(QString::fromLatin1(name), DialogCase{QString::fromLatin1(primary), std::move(open)});
    };
    // The admin panel's.
    add("ProductDialog", "product.save",
        [](Reach &r) { return showProductDialog(r.appScope(), &r.till(), std::nullopt, {}); });
    add("MasterFormDialog", "form.save", [](Reach &r) {
        return showMasterForm(
            r.appScope(), &r.till(), u"pos.category"_qs,
            [](const AppLocalizations &l10n) { return l10n.text(u"New category"_qs, u"فئة جديدة"_qs); },
            AppIcons::categories, {FieldSpec{u"name"_qs, u"Name"_qs, u"الاسم"_qs, true}}, std::nullopt, Json::object());
    });
    add("EmployeeDialog", "employee.save",
        [](Reach &r) { return showEmployeeDialog(&r.till(), r.appScope(), std::nullopt); });
    add("PrinterDialog", "printer.save",
        [](Reach &r) { return ended(PrinterDialog::ask(&r.till(), r.appScope(), std::nullopt, {})); });
    add("KeyCaptureDialog", "", [](Reach &r) { return ended(KeyCaptureDialog::ask(&r.till(), ShortcutAction::pay)); });
    add("TemplateEditorDialog", "template.save", [](Reach &r) {
        return awaited(new TemplateEditorDialog(r.appScope().templates(), TemplateKind::receipt,
                                                u"<receipt><text>{{company.name}}</text></receipt>"_qs, &r.till()));
    });
    add("TemplateGuideDialog", "templateGuide.close", [](Reach &r) -> QCoro::Task<> {
        showTemplateGuide(&r.till());
        co_return;
    });
    add("OrderDetailsDialog", "admin.order.close",
        [](Reach &r) { return awaited(new OrderDetailsDialog(r.appScope(), r.paidSale(), r.session(), &r.till())); });
    add("ReceivePaymentDialog", "credit.receive.confirm", [](Reach &r) {
        return awaited(new ReceivePaymentDialog(u"Huda Al-Amin"_qs, r.methods(), u"25"_qs, &r.till()));
    });
    // The till's.
    add("ForgotPinDialog", "forgot.submit",
        [](Reach &r) { return ended(ForgotPinDialog::ask(&r.till(), r.services(), r.someone(), r.staff(), false)); });
    add("SupervisorApprovalDialog", "approve.submit", [](Reach &r) {
        return ended(SupervisorApprovalDialog::ask(&r.till(), r.services(), u"Cash out"_qs, u"50"_qs));
    });
    add("MoveTableDialog", "", [](Reach &r) {
        const LocalOrder order = r.draftWithLines();
        return ended(MoveTableDialog::ask(&r.till(), r.session().uuid, order.tableId));
    });
    add("SplitBillDialog", "split.confirm", [](Reach &r) {
        const LocalOrder order = r.draftWithLines();
        return ended(SplitBillDialog::ask(&r.till(), r.sales().linesOf(order.uuid)));
    });
    add("LineEditDialog", "line.save", [](Reach &r) {
        const LocalOrder order = r.draftWithLines();
        return awaited(new LineEditDialog(r.sales().linesOf(order.uuid).front(), true, &r.till()));
    });
    add("CustomerPickerDialog", "customer.cancel", [](Reach &r) { return ended(pickCustomer(&r.till(), r.store())); });
    add("PendingUploadsDialog", "pending.close",
        [](Reach &r) { return awaited(new PendingUploadsDialog(r.appScope(), &r.till())); });
    add("OpenOrdersBlockDialog", "", [](Reach &r) {
        r.draftWithLines();
        return ended(OpenOrdersBlockDialog::ask(&r.till(), r.session().uuid));
    });
    add("ChangeCashierDialog", "",
        [](Reach &r) { return awaited(new ChangeCashierDialog(r.staff(), r.someone().id, &r.till())); });
    add("CashMoveDialog", "cash.save", [](Reach &r) { return ended(showCashMoveDialog(&r.till(), r.session().uuid)); });
    add("ConsumptionDialog", "consumption.print",
        [](Reach &r) { return showConsumptionDialog(&r.till(), r.session().uuid); });
    add("OrdersDialog", "", [](Reach &r) { return showOrdersDialog(&r.till(), r.session().uuid); });
    add("RefundDialog", "refund.cancel", [](Reach &r) {
        r.paidSale();
        return showRefundDialog(&r.till(), r.session());
    });
    return cases;
}

TEST(DialogCoverage, EveryDialogClassIsLookedAt)
{
    const std::set<QString> declared = declaredDialogs();
    // The sources were found: the program has dialogs.
    ASSERT_GE(declared.size(), 10u);
    const std::map<QString, DialogCase> cases = dialogCases();
    for (const QString &name : declared)
        EXPECT_TRUE(cases.count(name)) << name.toStdString() << " is shown nowhere in the reach test";
    for (const auto &[name, how] : cases)
        EXPECT_TRUE(declared.count(name)) << name.toStdString() << " is no longer declared";
}

TEST_P(Reach, EveryDialog)
{
    waitFor(u"table.1"_qs);
    const std::map<QString, DialogCase> cases = dialogCases();
    for (const auto &[name, how] : cases) {
        SCOPED_TRACE(name.toStdString());
        const std::set<QWidget *> before = shownWindows();
        QCoro::Task<> flow = how.open(*this);
        QDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QWidget *window : shownWindows())
                    if (!before.count(window) && (dialog = qobject_cast<QDialog *>(window)))
                        return true;
                return false;
            },
            10s))
            << name.toStdString() << " did not show";
        settle();
        keep(dialog, u"dialog_"_qs + name);
        expectDialogFits(dialog, name, how.primary);
        QPointer<QDialog> guard(dialog);
        dialog->reject();
        if (guard && guard->isVisible())
            guard->close();
        finish(std::move(flow));
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Reach,
                         ::testing::Values(LookCase{1366, 800, "en", false}, LookCase{1366, 800, "ar", true},
                                           LookCase{1366, 768, "en", false}, LookCase{1366, 768, "ar", true},
                                           LookCase{1024, 768, "en", false}, LookCase{1024, 768, "ar", true}),
                         test::lookName);

} // namespace
} // namespace zarvo
