/*
 * Sets up a till for screen tests: a database with a small restaurant, a fake back office, two
 * fake network printers, and an AppScope whose clock, tickers and credential store the test
 * controls. Controls are found by object name, and clicks, keys, scans and pasted text reach them
 * through real Qt events. The key helpers move one manual clock and stamp the keys from it, so the
 * pace of typing is data and not the speed of the machine. The long tables near the end play
 * scanned and typed amounts into a given money form and check what it shows and saves.
 */
#include "support/screen_fixture.h"

#include "support/artefacts.h"
#include "support/drawn_before_press.h"
#include "support/manual_ticker.h"

#include "base/sha1.h"
#include "data/master_data_repository.h"
#include "domain/money.h"
#include "l10n/app_language.h"
#include "net/http_client.h"
#include "printing/recipes.h"
#include "printing/sends_in_flight.h"
#include "sell/pos_settings.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/scan_routing.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

using namespace std::chrono_literals;

namespace zarvo::test {

namespace {

// The pause that type(), pressEnter() and pressKey() put on the clock before a key: the pace of a
// person, far from the few milliseconds between a scanner's keys.
constexpr auto kTypingGap = 200ms;

// The snapshot holds each model's records under a "data" key, not as a bare array. The records are
// taken by value and moved, so a caller that passes a named Json keeps its own copy.
Json entry(Json records)
{
    return Json{{"data", std::move(records)}};
}

// The master data that the constructor saves. Ids tie the records together: products name
// categories 1 to 3 and taxes 1 and 2, tables name floors 1 and 2, and the config names the three
// payment methods. employee() and product() look rows up by these ids too, so a renumbering here
// has to be followed through the other records and the tests.
Json restaurant()
{
    Json snapshot = Json::object();
    snapshot["res.company"] = entry(Json::array({{{"id", 1}, {"name", "Café Nour"}, {"vat", "300000000000003"}}}));
    snapshot["res.currency"] = entry(Json::array({{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}));
    snapshot["res.users"] = entry(Json::array({{{"id", 2}, {"name", "Administrator"}, {"role", "manager"}}}));
    snapshot["pos.config"] = entry(Json::array(
        {{{"id", 1}, {"name", "Main bar"}, {"payment_method_ids", {1, 2, 3}}, {"module_pos_restaurant", true}}}));
    // One tax comes on top of the price and the other is already inside it, so a basket with a
    // burger and a bottle of water has both kinds at once.
    snapshot["account.tax"] = entry(Json::array({{{"id", 1},
                                                  {"name", "VAT 15%"},
                                                  {"amount", 15},
                                                  {"amount_type", "percent"},
                                                  {"price_include", false},
                                                  {"sequence", 1}},
                                                 {{"id", 2},
                                                  {"name", "Incl. 10%"},
                                                  {"amount", 10},
                                                  {"amount_type", "percent"},
                                                  {"price_include", true},
                                                  {"sequence", 2}}}));
    Json methods = Json::array();
    // The type follows from the two flags, cash first: Cash gives "cash", Customer account gives
    // "pay_later", and Card, with neither flag, gives "bank". The sequence repeats the id, so the
    // listed order is also the order by sequence.
    for (const auto &[id, name, cash, account] :
         {std::tuple{1, "Cash", true, false}, std::tuple{2, "Card", false, false},
          std::tuple{3, "Customer account", false, true}})
        methods.push_back({{"id", id},
                           {"name", name},
                           {"is_cash_count", cash},
                           {"split_transactions", account},
                           {"type", cash ? "cash" : (account ? "pay_later" : "bank")},
                           {"sequence", id}});
    snapshot["pos.payment.method"] = entry(methods);
    snapshot["pos.category"] = entry(Json::array({{{"id", 1}, {"name", "Drinks"}, {"sequence", 1}},
                                                  {{"id", 2}, {"name", "Mains"}, {"sequence", 2}},
                                                  {{"id", 3}, {"name", "Desserts"}, {"sequence", 3}}}));
    // A product's id is its place in this list, counted from 1: Espresso is 1, Burger 8, Ice cream
    // 20. The constructor's recipes are keyed by those ids, so new products belong at the end; a
    // row put in the middle would hand the burger's recipe to another dish. A tax of 0 means no
    // tax and becomes an empty list below.
    const struct {
        const char *name;
        double price;
        int category;
        int tax;
    } products[] = {
        {"Espresso", 2.5, 1, 0},
        {"Cappuccino", 3.5, 1, 0},
        {"Latte", 3.8, 1, 0},
        {"Mint tea", 2.0, 1, 0},
        {"Orange juice", 4.0, 1, 2},
        {"Water", 1.5, 1, 2},
        {"Lemonade", 3.0, 1, 2},
        {"Burger", 12.0, 2, 1},
        {"Chicken shawarma", 9.5, 2, 1},
        {"Falafel plate", 8.0, 2, 1},
        {"Grilled halloumi", 10.0, 2, 1},
        {"Caesar salad", 9.0, 2, 1},
        {"Lentil soup", 6.0, 2, 1},
        {"Fries", 4.5, 2, 1},
        {"Hummus", 5.0, 2, 1},
        {"Kunafa", 7.0, 3, 1},
        {"Baklava", 6.5, 3, 1},
        {"Um Ali", 6.0, 3, 1},
        {"Cheesecake", 7.5, 3, 1},
        {"Ice cream", 4.0, 3, 1},
    };
    Json productRecords = Json::array();
    int id = 0;
    for (const auto &product : products) {
        ++id;
        // The barcode ends in the id padded to two digits, which gives 13 digits in all: product 8
        // gets 6291000000008 and product 20 gets 6291000000020. From id 100 on the text would grow
        // to 14 digits.
        productRecords.push_back(
            {{"id", id},
             {"product_tmpl_id", id},
             {"display_name", product.name},
             {"lst_price", product.price},
             {"barcode", QStringLiteral("62910000000%1").arg(id, 2, 10, QLatin1Char('0')).toStdString()},
             {"pos_categ_ids", {product.category}},
             {"taxes_id", product.tax ? Json::array({product.tax}) : Json::array()}});
    }
    // Unlike the products of the list, this one has no barcode, no category and no tax, and its
    // price is 0. Its id lies well past the counted ones, so the list can grow without running
    // into it.
    productRecords.push_back({{"id", 99},
                              {"product_tmpl_id", 99},
                              {"display_name", "Service charge"},
                              {"lst_price", 0.0},
                              {"pos_categ_ids", Json::array()},
                              {"taxes_id", Json::array()}});
    snapshot["product.product"] = entry(productRecords);
    snapshot["restaurant.floor"] = entry(Json::array(
        {{{"id", 1}, {"name", "Main hall"}, {"sequence", 1}}, {{"id", 2}, {"name", "Terrace"}, {"sequence", 2}}}));
    Json tables = Json::array();
    for (int number = 1; number <= 10; ++number) {
        // Tables 1 to 6 stand in the hall in two rows of three, and 7 to 10 in one row on the
        // terrace. Table 5 has column 4 % 3 = 1 and row 4 / 3 = 1, so it lies at 200, 190. Steps
        // of 160 and 150 against a size of 110 by 100 leave 50 between neighbours, so no table
        // covers another.
        const bool hall = number <= 6;
        const int column = hall ? (number - 1) % 3 : (number - 7);
        const int row = hall ? (number - 1) / 3 : 0;
        tables.push_back({{"id", number},
                          {"floor_id", hall ? 1 : 2},
                          {"table_number", number},
                          {"seats", number % 2 ? 4 : 2},
                          {"shape", number % 3 ? "square" : "round"},
                          {"position_h", 40 + column * 160},
                          {"position_v", 40 + row * 150},
                          {"width", 110},
                          {"height", 100}});
    }
    snapshot["restaurant.table"] = entry(tables);
    // PINs and badges are stored as the SHA-1 of their text in hex, so a test types "1111" while
    // the record holds only the hash. A null pointer gives a JSON null: the employee has no PIN or
    // badge, which is not the same as the hash of an empty text.
    const auto employee = [](std::int64_t id, const char *name, const char *role, const char *pin, const char *badge) {
        Json record = {{"id", id}, {"name", name}, {"_role", role}};
        record["_pin"] = pin ? Json(sha1Hex(QString::fromLatin1(pin)).toStdString()) : Json(nullptr);
        record["_barcode"] = badge ? Json(sha1Hex(QString::fromLatin1(badge)).toStdString()) : Json(nullptr);
        return record;
    };
    snapshot["hr.employee"] = entry(Json::array({employee(101, "Amal", "cashier", "1111", nullptr),
                                                 employee(102, "Badr", "cashier", "2222", nullptr),
                                                 employee(103, "Majid", "manager", "9999", "MGR-BADGE-0103"),
                                                 employee(104, "Walid", "waiter", "3333", nullptr)}));
    return snapshot;
}

// Tells the controls that must carry a key and an accessible name from labels, frames and dialogs,
// for TearDown() and expectKeysAndNames(). Subclasses count as well, so check boxes and tool
// buttons pass as buttons. A null widget gives false.
bool actsOnInput(QWidget *widget)
{
    return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
           qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget);
}

} // namespace

namespace {

// Takes down the text of every snack bar as it shows.
class SnackWatch : public QObject {
public:
    // The list is shared with the fixture, so its texts can still be read after the bars, or this
    // watcher, are gone.
    explicit SnackWatch(std::shared_ptr<QStringList> shown) : m_shown(std::move(shown)) {}

protected:
    // Installed on the application, so it sees the events of widgets in whichever window they are.
    // The accessible name is read at the moment of the Show event: a bar has to have its text
    // before it is shown. The result is false so that the bar still gets the event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("snackBar")) {
            if (auto *bar = qobject_cast<QWidget *>(watched))
                m_shown->append(bar->accessibleName());
        }
        return false;
    }

private:
    std::shared_ptr<QStringList> m_shown;
};

} // namespace

// The order matters. Assets, language and theme are set before any widget exists; the fakes come
// before the database rows that hold their addresses and ports; and the scope is built last, over
// a database that already has its master data, settings, profile and printers. What needs the
// scope, such as the cashier for closing dialogs, follows it.
ScreenFixture::ScreenFixture()
{
    setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
    AppLanguage::apply(QStringLiteral("en"));
    applyAppTheme(AppThemeChoice::sunshine);

    m_database = std::make_unique<AppDatabase>(QDir(m_dir.path()).filePath(AppDatabase::fileName()));
    m_backOffice = std::make_unique<FakeBackOffice>();
    m_receiptPrinter = std::make_unique<FakeNetworkPrinter>();
    m_kitchenPrinter = std::make_unique<FakeNetworkPrinter>();

    AppDatabase &store = db();
    MasterDataRepository(store, m_clock.function()).saveSnapshot(restaurant(), [](const QString &, int, int) {});
    PosSettings::save(store, Json{{"service_charge", true},
                                  {"service_charge_percent", 10},
                                  {"service_charge_product_id", kServiceChargeId},
                                  {"discount", true}});
    // Keyed by product id as text: 1 is Espresso, 2 Cappuccino and 8 Burger. The two coffees share
    // component 501, so one of each needs 18 + 18 = 36 g of beans, which lets a test see amounts
    // of one component added up over several products.
    Recipes::save(store,
                  Json{{"1", {{{"component_id", 501}, {"name", "Coffee beans"}, {"quantity", 18}, {"uom", "g"}}}},
                       {"2",
                        {{{"component_id", 501}, {"name", "Coffee beans"}, {"quantity", 18}, {"uom", "g"}},
                         {{"component_id", 502}, {"name", "Milk"}, {"quantity", 0.15}, {"uom", "L"}}}},
                       {"8",
                        {{{"component_id", 503}, {"name", "Beef patty"}, {"quantity", 1}, {"uom", "pc"}},
                         {{"component_id", 504}, {"name", "Bun"}, {"quantity", 1}, {"uom", "pc"}}}}});

    // Signed in to the fake back office: the profile names it and the token was issued by it.
    const QString server = OdooApi::normalizeBaseUrl(backOffice().address());
    store.saveProfile(ServerProfilesCompanion::insert(
        server, QStringLiteral("admin"), 2, QStringLiteral("Administrator"), QStringLiteral("Café Nour"),
        QStringLiteral("17.0"), std::optional(kConfigId), std::optional(QStringLiteral("Main bar")), {},
        std::optional(m_clock.now()), std::optional<std::int64_t>(1)));
    // The same normalized address as in the profile, so that the two agree when compared as text.
    store.setValue(AuthService::tokenServerKey(), server);

    // Both printers are on loopback and differ in name, role, port and cash drawer. The port is
    // the one the fake printer listens on, so the fakes must exist before their rows are written.
    // Only the counter's printer has a drawer.
    const auto addPrinter = [&store](const QString &name, const QString &role, quint16 port, bool drawer) {
        store.insert(LocalPrintersCompanion::insert(
            name, {}, role, QStringLiteral("network"), std::optional(QStringLiteral("127.0.0.1")), std::int64_t(port),
            std::nullopt, std::int64_t(80), QStringLiteral("raster"), drawer, QStringLiteral("[]"), true, true));
    };
    addPrinter(QStringLiteral("Counter"), QStringLiteral("receipt"), m_receiptPrinter->port(), true);
    addPrinter(QStringLiteral("Kitchen"), QStringLiteral("kitchen"), m_kitchenPrinter->port(), false);

    AppScope::Overrides overrides;
    // The scope owns the store, and m_credentials only points into it, so that pointer is good no
    // longer than the scope. It is null until this runs, which is why the constructor asks for the
    // store right after making the scope. The token is the one the fake back office accepts, so
    // the till starts signed in.
    overrides.credentialStore = [this] {
        auto credentials = std::make_unique<FakeCredentialStore>();
        credentials->token = backOffice().credentials().deviceToken;
        m_credentials = credentials.get();
        return credentials;
    };
    overrides.clock = m_clock.function();
    // The test's own maker is looked up at each call, not when the scope is built, so a test may
    // set it later. With no maker, or when it gives null for a printer, the program's usual
    // transport is used and talks to the fake printer over the network.
    overrides.printerTransports = [this](const LocalPrinter &printer) {
        std::unique_ptr<PrinterTransport> transport = m_printerTransports ? m_printerTransports(printer) : nullptr;
        return transport ? std::move(transport) : transportFor(printer);
    };
    // The scope's tickers tick only through fireScopeTimer(), which finds them by the role and
    // state noted here. The state is shared, so an entry can still be read after the scope has
    // destroyed its ticker.
    overrides.tickers = [made = m_scopeTimers](ScopeTimer role) {
        auto ticker = std::make_unique<ManualTicker>();
        made->emplace_back(role, ticker->state());
        return ticker;
    };
    overrides.assetDir = QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");
    overrides.hostName = [] { return QStringLiteral("till-1"); };
    overrides.ipv4Addresses = [] { return QStringList{QStringLiteral("192.168.1.20")}; };
    // The waiter service listens on loopback only.
    overrides.waiterAddress = QHostAddress(QHostAddress::LocalHost);
    overrides.appVersion = [] { return QStringLiteral("1.0.0+1"); };
    overrides.osDescription = [] { return QStringLiteral("linux test"); };
    m_scope = std::make_unique<AppScope>(m_platform, store, std::move(overrides));
    // The credential store is made at its first use.
    scope().credentialStore();

    // It works on the scope's cashier, so it is made after the scope and has to be destroyed
    // before it.
    m_closeOnLock = std::make_unique<CloseDialogsOnLock>(cashier());
    // A static setting, shared by the whole process: the listener now measures the time between
    // keys on the test's clock. The destructor takes it away again.
    ScanListener::setClock(m_clock.function());
    m_snackWatch = std::make_unique<SnackWatch>(m_snacksShown);
    qApp->installEventFilter(m_snackWatch.get());

    // "/auth/verify" checks the accounts the test adds, behind the device token like every other endpoint.
    addAccount(QStringLiteral("admin"), Account{QStringLiteral("secret"), QStringLiteral("Administrator"), true, {}});
    // The checks go in order: a wrong device token gets status 401, then a refusal set by
    // refuseAccountChecks() beats even a right password, and only then are login and password
    // compared. Refusals after the token come with status 200 and an "error" object. The accounts
    // are read when the request arrives, so those added later by a test count too.
    backOffice().on(QStringLiteral("/auth/verify"), [this](const RecordedRequest &request) {
        const auto refuse = [](int status, const char *code, const char *message) {
            return HttpResponse::json(status, Json{{"error", {{"code", code}, {"message", message}}}});
        };
        if (request.header("authorization") != "Bearer " + backOffice().credentials().deviceToken.toUtf8())
            return refuse(401, "invalid_token", "Invalid or revoked device token");
        if (!m_refusalCode.isEmpty())
            return refuse(200, m_refusalCode.toUtf8().constData(), m_refusalMessage.toUtf8().constData());
        const Json body = request.json();
        const QString login = QString::fromStdString(body.value("login", ""));
        const auto account = m_accounts.find(login);
        if (account == m_accounts.end() || body.value("password", "") != account->second.password.toStdString())
            return refuse(200, "invalid_credentials", "Wrong login or password");
        Json answer = {{"user", {{"id", 7}, {"name", account->second.name.toStdString()}}},
                       {"is_manager", account->second.manager}};
        // The key is present even for an account without an employee, with null as its value.
        answer["employee_id"] = account->second.employeeId ? Json(*account->second.employeeId) : Json(nullptr);
        return HttpResponse::json(200, answer);
    });
}

// Takes the till down from the outside in: first the network work that may still resume into the
// services, then dialogs and the host screen, then the scope, and last the settings shared by the
// process. A wait that runs out is reported as a failure but does not stop the rest, and since
// GoogleTest destroys the fixture within the test, it counts for that test.
ScreenFixture::~ScreenFixture()
{
    // Requests still on their way (a probe, an account check a closed screen gave up on) end before the services
    // and the back office go, so nothing is left suspended.
    if (m_backOffice)
        m_backOffice->releaseAnswers();
    EXPECT_TRUE(waitUntil([] { return httpRequestsInFlight() == 0; }, std::chrono::seconds(20)))
        << "requests still waiting for the back office when the test ended";
    // Print jobs end once their printer has closed its side, a little after it has the bytes.
    EXPECT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }, std::chrono::seconds(20)))
        << "print jobs still under way when the test ended";
    // Screens and dialogs go before the services they use.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The host is left out because m_host owns it; deleteLater() on it as well would make two
        // owners.
        if (qobject_cast<QDialog *>(window) && window != m_host.get())
            window->deleteLater();
    }
    // hostScreen() made the scope a child of the host, and a QObject deletes its children. Without
    // this line the reset of m_host would delete the scope, and m_scope would then delete it a
    // second time.
    if (m_scope)
        m_scope->setParent(nullptr);
    m_host.reset();
    // Deletes the dialogs marked above right now. Left to the event loop, they would die only
    // after the scope, and their destructors could then reach services that are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_closeOnLock.reset();
    m_scope.reset();
    m_snackWatch.reset();
    // An empty function takes this test's clock away from the listener. The language and theme are
    // also shared by the process, so they go back to what the constructor sets and the next test
    // does not depend on this one.
    ScanListener::setClock({});
    AppLanguage::apply(QStringLiteral("en"));
    applyAppTheme(AppThemeChoice::sunshine);
}

void ScreenFixture::TearDown()
{
    // Holds the widgets that findReached() and waitForDialog() gave out. A QPointer turns null
    // when its widget is deleted, so controls of screens closed during the test are skipped, and
    // the dialogs drop out through actsOnInput().
    for (const QPointer<QWidget> &widget : m_reached) {
        if (!widget || !actsOnInput(widget))
            continue;
        EXPECT_FALSE(widget->objectName().isEmpty()) << "a control without a key";
        EXPECT_FALSE(widget->accessibleName().isEmpty())
            << widget->objectName().toStdString() << " has no accessible name";
    }
}

ApprovalServices ScreenFixture::approvalServices()
{
    return ApprovalServices::of(scope());
}

Employee ScreenFixture::employee(std::int64_t id)
{
    return db().selectSingle<Employee>(Query().eq(QStringLiteral("id"), id));
}

// The employees who can work at the till, by name. Of the four in restaurant() it gives Amal, Badr
// and Majid, and leaves out Walid, the waiter.
std::vector<Employee> ScreenFixture::tillEmployees()
{
    std::vector<Employee> result;
    for (Employee &row : db().select<Employee>(Query().orderBy(QStringLiteral("name")))) {
        if (row.role != QLatin1String("waiter"))
            result.push_back(std::move(row));
    }
    return result;
}

Product ScreenFixture::product(std::int64_t id)
{
    return db().selectSingle<Product>(Query().eq(QStringLiteral("id"), id));
}

// Puts the employee straight into the till's cashier: no PIN is typed and no sign-in screen is
// needed.
void ScreenFixture::signIn(std::int64_t employeeId)
{
    cashier().set(employee(employeeId));
}

// Starts the session in the name of the given employee, whoever is signed in. The manager flag
// comes from the role in the database row, so of restaurant()'s employees it is true for 103 only.
// The config id is the one in the saved profile.
LocalSession ScreenFixture::openSession(std::int64_t employeeId, double openingCash)
{
    const Employee who = employee(employeeId);
    return sell().startSession(Cashier{who.id, who.name, who.role == QLatin1String("manager")}, kConfigId, std::nullopt,
                               openingCash);
}

void ScreenFixture::setPolicies(const Policies &policies)
{
    db().setValue(Policies::key(), policies.toJson());
}

void ScreenFixture::setTillSettings(const Json &changes)
{
    // Starts from the saved settings and replaces only the keys given, so changes of {"discount":
    // false} leave the service charge as it was. Calls therefore add up.
    Json settings = PosSettings::load(db()).toJson();
    for (const auto &[key, value] : changes.items())
        settings[key] = value;
    PosSettings::save(db(), settings);
}

// A login that is already there gets the new account, so a test can change the password or rights
// of the constructor's "admin".
void ScreenFixture::addAccount(const QString &login, Account account)
{
    m_accounts[login] = std::move(account);
}

// While the code is not empty, account checks with a valid device token are refused with it, right
// password or not. An empty code brings the normal check back.
void ScreenFixture::refuseAccountChecks(const QString &code, const QString &message)
{
    m_refusalCode = code;
    m_refusalMessage = message;
}

void ScreenFixture::stopBackOffice()
{
    backOffice().server().close();
}

// Ticks the running timers of one role that were started with exactly this interval, and gives how
// many ticked; 0 tells a test that no such timer runs. Two timers of one role are told apart by
// their intervals. Each state is looked at only when its turn comes, so a timer stopped by an
// earlier tick of the same call is not fired.
int ScreenFixture::fireScopeTimer(ScopeTimer role, std::chrono::milliseconds interval)
{
    // Copied first: a tick may make new timers.
    const auto made = *m_scopeTimers;
    int fired = 0;
    for (const auto &[madeFor, state] : made)
        if (madeFor == role && state->active && state->interval == interval && ManualTicker::fire(*state))
            ++fired;
    return fired;
}

// Makes the host at the first call and gives the same one afterwards. It is activated explicitly
// because key events go to the active window, and frontWindow() falls back on this one. From then
// on the scope is the host's child, which the destructor has to undo first.
QWidget &ScreenFixture::hostScreen()
{
    if (!m_host) {
        m_host = std::make_unique<QWidget>();
        m_host->setObjectName(QStringLiteral("host"));
        m_host->resize(1024, 700);
        // Screens and dialogs on it find the till through AppScope::of, as in the program's window.
        scope().setParent(m_host.get());
        m_host->show();
        QApplication::setActiveWindow(m_host.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    }
    return *m_host;
}

// Looks through the visible windows for the one visible widget with this object name, the window
// itself included. Null means either that there is none or that there are several to choose from,
// so a test cannot act on the wrong one by chance.
QWidget *ScreenFixture::findWidget(const QString &key) const
{
    std::vector<QWidget *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (window->objectName() == key)
            found.push_back(window);
        // A dialog is a child of the screen below it: each widget counts in its own window only.
        for (QWidget *child : window->findChildren<QWidget *>(key)) {
            if (child->isVisible() && child->window() == window)
                found.push_back(child);
        }
    }
    // With a "save" button on the host and another in the modal dialog over it, the dialog's is
    // taken. Two in the dialog itself stay two and give null, and so do two in windows with no
    // modal dialog open. When none of the found ones is in the modal window, the list becomes
    // empty.
    if (found.size() > 1) {
        // The front window wins over the ones behind it.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            std::vector<QWidget *> inFront;
            for (QWidget *widget : found) {
                if (widget->window() == modal)
                    inFront.push_back(widget);
            }
            found = inFront;
        }
    }
    if (found.size() != 1)
        return nullptr;
    return found.front();
}

// findWidget() for controls the test is about to use: a miss is a test failure, and a hit is
// remembered for the checks in TearDown(). Callers still have to handle null, since the failure
// does not end the test.
QWidget *ScreenFixture::findReached(const QString &key)
{
    // Controls added to a shown screen appear on the next turn of the event loop.
    QCoreApplication::processEvents();
    QWidget *widget = findWidget(key);
    if (!widget) {
        QStringList windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // Lists the windows with the number of their children of this name, hidden ones
            // included: "host(0)" points to a wrong key, "host(2)" to two widgets sharing one, and
            // "host(1)" to one that is probably hidden.
            if (window->isVisible())
                windows << window->objectName() + QLatin1Char('(') +
                               QString::number(window->findChildren<QWidget *>(key).size()) + QLatin1Char(')');
        }
        ADD_FAILURE() << "no single shown control with the key " << key.toStdString() << " in "
                      << windows.join(u", "_qs).toStdString();
        return nullptr;
    }
    m_reached.emplace_back(widget);
    return widget;
}

// Asks without failing the test and without remembering the widget, so it also suits checks that
// something is absent. Two visible widgets with the key give false, just as none does. Although
// const, it turns the event loop, and pending work may run.
bool ScreenFixture::shown(const QString &key) const
{
    QCoreApplication::processEvents();
    return findWidget(key) != nullptr;
}

// A missing control is a test failure and also gives false, so an expectation that a control is
// disabled cannot pass quietly when the control is not there.
bool ScreenFixture::enabled(const QString &key)
{
    QWidget *widget = findReached(key);
    return widget && widget->isEnabled();
}

// A button's text comes with its "&" marks, as set. A widget of another kind gives an empty text,
// and so does a missing one, whose failure findReached() has already reported; qobject_cast takes
// null and gives null.
QString ScreenFixture::textOf(const QString &key)
{
    QWidget *widget = findReached(key);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentText();
    return {};
}

void ScreenFixture::click(const QString &key)
{
    QWidget *widget = findReached(key);
    if (!widget)
        return;
    // Qt lets a disabled widget swallow a click without a word, so the test would go on and fail
    // somewhere else. It is reported here and the click is not sent.
    if (!widget->isEnabled()) {
        ADD_FAILURE() << key.toStdString() << " is disabled";
        return;
    }
    EXPECT_TRUE(waitUntilDrawn(widget)) << key.toStdString() << " is never drawn";
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Sends one half of a keystroke, its press or its release, with a given time stamp. A newline
// becomes Return with the text "\r", as a keyboard gives it; other ASCII characters get their Qt
// key, so a tab is the Tab key; the rest have an unknown key and only their text. Presses and
// releases are separate calls so that strokes() can let keys overlap.
void ScreenFixture::keyInto(QWindow *window, QChar character, bool press, std::uint64_t timestampMs, bool autoRepeat)
{
    int key = Qt::Key_unknown;
    QString text(character);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (character == u'\n') {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
    } else if (character.unicode() < 128) {
        key = QTest::asciiToKey(char(character.unicode()));
        if (character.isUpper())
            modifiers = Qt::ShiftModifier;
    }
    // A key can close a dialog and delete its window, between Shift and its letter as well. What
    // was still to come for that window is then dropped.
    const QPointer<QWindow> alive(window);
    const auto send = [&](QEvent::Type type, int code, Qt::KeyboardModifiers held, const QString &typed, bool repeat) {
        if (!alive)
            return;
        // As the window system does: a press may be a shortcut first.
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, timestampMs, code, held, typed, repeat))
            return;
        QKeyEvent event(type, code, held, typed, repeat);
        // A QKeyEvent made by hand has no time of its own. Without the stamp, code that tells a
        // scanner from a person by the time between keys would find no time between them.
        event.setTimestamp(timestampMs);
        QCoreApplication::sendEvent(window, &event);
        // What the key set going runs before the next key, as in a test's key click.
        QCoreApplication::processEvents();
    };
    // Shift encloses the character, as on a keyboard: for "A" the press sends Shift and then A,
    // and the release sends A and then Shift.
    if (press) {
        if (modifiers & Qt::ShiftModifier)
            send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, QString(), false);
        send(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    } else {
        send(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        if (modifiers & Qt::ShiftModifier)
            send(QEvent::KeyRelease, Qt::Key_Shift, modifiers, QString(), false);
    }
}

// A whole keystroke at the clock's present time, with press and release at one stamp. The clock is
// not moved, so callers advance it before each key. The press may close the window; its release is
// then left out.
void ScreenFixture::keyInto(QWindow *window, QChar character)
{
    const auto now = std::uint64_t(m_clock.now().microsSinceEpoch() / 1000);
    const QPointer<QWindow> alive(window);
    keyInto(window, character, true, now);
    if (alive)
        keyInto(window, character, false, now);
}

QString ScreenFixture::keyText(Qt::Key key)
{
    // A code of 0 means that the key has no text. Turned into a character it would be a text of
    // length one holding a NUL, which a field could take for typing.
    const char ascii = QTest::keyToAscii(key);
    return ascii ? QString(QChar::fromLatin1(ascii)) : QString();
}

// Clicks a key that may have no character, with its modifiers and text given by the caller. The
// stamp is read from the clock for each event, so the repeats of a held key are apart in time. A
// repeat is a further press marked as such; there is a single release, at the end.
void ScreenFixture::keyClickAt(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text,
                               int repeats)
{
    const QPointer<QWindow> alive(window);
    const auto send = [&](QEvent::Type type, bool repeat) {
        if (!alive)
            return;
        const auto now = std::uint64_t(m_clock.now().microsSinceEpoch() / 1000);
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, now, key, modifiers, text, repeat))
            return;
        QKeyEvent event(type, key, modifiers, text, repeat);
        event.setTimestamp(now);
        QCoreApplication::sendEvent(window, &event);
        QCoreApplication::processEvents();
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        // The first repeat comes half a second after the press and the others 33 ms apart. With
        // three repeats the presses fall at 0, 500, 533 and 566 ms, and the release at 566 ms.
        m_clock.advance(i == 0 ? 500ms : 33ms);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
}

// Plays keys at their own times, counted from the clock's present time. Presses and releases are
// laid out as separate events and sorted, so a key may go down before the one before it is up:
// keys down at 0 and 20 ms, each held for 30, give down, down, up, up. Waits of at least
// `realFrom` pass in real time; the others only move the clock.
void ScreenFixture::strokes(const std::vector<Keystroke> &keys, std::optional<std::chrono::milliseconds> realFrom)
{
    struct Timed {
        std::int64_t atMicros;
        std::size_t stroke;
        bool press;
        bool autoRepeat = false;
    };
    const std::int64_t start = m_clock.now().microsSinceEpoch();
    std::vector<Timed> events;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        events.push_back({start + std::chrono::microseconds(keys[i].down).count(), i, true});
        events.push_back({start + std::chrono::microseconds(keys[i].up).count(), i, false});
    }
    // In time order; at one time, in the order the keys came.
    std::stable_sort(events.begin(), events.end(),
                     [](const Timed &a, const Timed &b) { return a.atMicros < b.atMicros; });
    // A release and a press of the same character at the same instant are what a held key looks
    // like when it repeats, so both are marked as auto-repeat. The "00" in a scannerKeys() code is
    // such a pair, because each key there goes up just as the next goes down. personKeys()
    // releases a key early before an equal one to stay out of this.
    for (std::size_t i = 1; i < events.size(); ++i) {
        Timed &before = events[i - 1];
        Timed &after = events[i];
        if (!before.press && after.press && before.atMicros == after.atMicros &&
            keys[before.stroke].character == keys[after.stroke].character) {
            before.autoRepeat = true;
            after.autoRepeat = true;
        }
    }
    for (const Timed &event : events) {
        // Measured from where the clock stands now and not from the previous event, so time the
        // program was busy is taken off the wait. It can be negative, for a key that was due
        // meanwhile.
        const std::int64_t wait = event.atMicros - m_clock.now().microsSinceEpoch();
        if (realFrom && wait >= std::chrono::microseconds(*realFrom).count())
            passInRealTime(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(wait)));
        // The clock moves only forward here. A key that was due while the program was busy arrives
        // late, yet it keeps the stamp of the moment it was pressed.
        if (event.atMicros > m_clock.now().microsSinceEpoch())
            m_clock.set(DateTime::utc(event.atMicros));
        keyInto(frontWindow(), keys[event.stroke].character, event.press, std::uint64_t(event.atMicros / 1000),
                event.autoRepeat);
        // The program is busy with this key: the clock goes on before the next key is delivered.
        // With a key at 10 ms that takes 600, the next one is stamped 20 ms but arrives when the
        // clock shows 610.
        if (event.press)
            m_clock.advance(keys[event.stroke].busy);
    }
}

// Runs the event loop for the given time and lets the test's clock follow it. Moving the clock
// alone would not fire a QTimer, which runs on real time, so stalls that a field's own timers
// should notice go through here. The test really waits this long.
void ScreenFixture::passInRealTime(std::chrono::milliseconds duration)
{
    const std::int64_t from = m_clock.now().microsSinceEpoch();
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5ms);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Capped at the duration, so that a late tick of the timer does not carry the clock too
        // far: it ends exactly `duration` after where it began.
        const auto passed = std::min<std::chrono::microseconds>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start), duration);
        m_clock.set(DateTime::utc(from + passed.count()));
        if (passed >= duration)
            loop.quit();
    });
    tick.start();
    loop.exec();
}

// Enters text as an input method does, such as an on-screen keyboard: straight to the focused
// widget, with no key press at all. The clock is not moved, so a caller that wants a pace advances
// it between calls.
void ScreenFixture::commit(const QString &text)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused) {
        ADD_FAILURE() << "no control has the keyboard for the input method's " << text.toStdString();
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(focused, &event);
    QCoreApplication::processEvents();
}

// Lays out a code as a scanner sends it, the first key one gap from now and each key released as
// the next goes down. "12" with a newline as suffix at 10 ms goes down at 10, 20 and 30 ms. A
// pause of 50 ms at place 1 moves the 2 to 70 and what follows with it. Places count from 0, and a
// `pauseAt` of -1 matches none.
std::vector<ScreenFixture::Keystroke> ScreenFixture::scannerKeys(const QString &code, std::chrono::milliseconds gap,
                                                                 int pauseAt, std::chrono::milliseconds pauseFor,
                                                                 const QString &suffix)
{
    std::vector<Keystroke> keys;
    std::chrono::milliseconds at = gap;
    const QString typed = code + suffix;
    for (int i = 0; i < typed.size(); ++i) {
        if (i == pauseAt)
            at += pauseFor;
        keys.push_back({typed.at(i), at, at + gap});
        at += gap;
    }
    return keys;
}

// Lays out typing from the gaps between presses, one for each character; the first counts from the
// start. A list of another length fails the test, and only the characters that have a gap are
// typed. Keys are held for 30 ms, so a different key that follows sooner overlaps, as in fast
// typing.
std::vector<ScreenFixture::Keystroke> ScreenFixture::personKeys(const QString &typed, const std::vector<int> &gaps)
{
    EXPECT_EQ(std::size_t(typed.size()), gaps.size()) << typed.toStdString();
    std::vector<Keystroke> keys;
    int at = 0;
    for (qsizetype i = 0; i < typed.size() && std::size_t(i) < gaps.size(); ++i) {
        at += gaps[std::size_t(i)];
        const bool sameNext =
            i + 1 < typed.size() && std::size_t(i + 1) < gaps.size() && typed.at(i + 1) == typed.at(i);
        // An equal key has to come up before it can go down again. In "25000" with 3 ms between
        // its zeros, a zero at 204 ms is released at 206 and the next pressed at 207. The
        // millisecond between them also keeps strokes() from marking the pair as auto-repeat.
        const int held = sameNext ? std::min(30, gaps[std::size_t(i + 1)] - 1) : 30;
        keys.push_back({typed.at(i), std::chrono::milliseconds(at), std::chrono::milliseconds(at + std::max(held, 1))});
    }
    return keys;
}

// Types at a person's pace into the control with this key. Nothing is cleared first: given focus
// for this reason, a plain QLineEdit does not select its text, so the characters are added to what
// is there. Five characters move the clock on by a second.
void ScreenFixture::type(const QString &key, const QString &text)
{
    QWidget *widget = findReached(key);
    if (!widget)
        return;
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::OtherFocusReason);
    QWindow *window = widget->window()->windowHandle();
    for (const QChar ch : text) {
        m_clock.advance(kTypingGap);
        keyInto(window, ch);
    }
}

// Return goes to the window, which hands it to its focused widget, so the control gets the focus
// first.
void ScreenFixture::pressEnter(const QString &key)
{
    QWidget *widget = findReached(key);
    if (!widget)
        return;
    widget->setFocus(Qt::OtherFocusReason);
    m_clock.advance(kTypingGap);
    keyClickAt(widget->window()->windowHandle(), Qt::Key_Return);
}

// Where a keyboard's keys would go: the modal dialog if there is one, else the active window, else
// the host, which is made if need be. Menus and other popups are not looked for.
QWindow *ScreenFixture::frontWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal->windowHandle();
    if (QWidget *active = QApplication::activeWindow())
        return active->windowHandle();
    return hostScreen().windowHandle();
}

void ScreenFixture::pressEscape()
{
    pressKey(Qt::Key_Escape);
}

void ScreenFixture::pressKey(Qt::Key key)
{
    m_clock.advance(kTypingGap);
    keyClickAt(frontWindow(), key);
}

// For keys with modifiers, and for keys held down: `repeats` counts the presses after the first.
// The text is the character the window system would send along.
void ScreenFixture::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text, int repeats)
{
    m_clock.advance(kTypingGap);
    keyClickAt(frontWindow(), key, modifiers, text, repeats);
}

// The ways a scanned code and a person's corrections can meet in an amount field. Each entry has a
// name for the failure message, the keys to play, and in `left` the state that runMoneyEdits()
// must then find. The actions run after this function has returned, so they copy the amount, the
// code and the helper lambdas; a captured reference to one of these locals would dangle.
std::vector<ScreenFixture::MoneyEdit> ScreenFixture::moneyEdits(const QString &amount)
{
    const QString code = u"6281006282001"_qs;
    // A code typed 10 ms a key with stalls before the characters at the given places, then `suffix`.
    const auto stalled = [this](const QString &typed, std::vector<std::pair<int, std::chrono::milliseconds>> stalls,
                                const QString &suffix) {
        std::vector<Keystroke> keys = scannerKeys(typed, 10ms, -1, 0ms, suffix);
        for (const auto &[place, stall] : stalls)
            for (std::size_t i = std::size_t(place); i < keys.size(); ++i) {
                // The stall moves this key and those after it, so stalls add up. In "1234567.89"
                // at 10 ms, a stall of 1200 ms at place 9 moves the last digit from 100 to 1300 ms
                // while the 8 stays at 90. Stalls of 80 ms at places 2, 4 and 6 make the digits
                // from place 6 on 240 ms late.
                keys[i].down += stall;
                keys[i].up += stall;
            }
        // A stall of a second or more passes in real time: the field's own timers run through it.
        strokes(keys, 1s);
    };
    // A short code typed `gap` a key with CR+LF, its LF `lag` after its CR (a busy till).
    const auto lagging = [this](const QString &typed, std::chrono::milliseconds gap, std::chrono::milliseconds lag) {
        // The suffix gives the CR, and the LF is added by hand. For "4001" at 5 ms the CR goes
        // down at 25 ms and, with a lag of 40, the LF at 65. Both are newline characters; the lag
        // leaves time between the CR's release and the LF, so strokes() does not take the LF for
        // an auto-repeat.
        std::vector<Keystroke> keys = scannerKeys(typed, gap, -1, 0ms, u"\n"_qs);
        const std::chrono::milliseconds cr = keys.back().down;
        keys.push_back({u'\n', cr + lag, cr + lag + gap});
        strokes(keys);
    };
    // The person looks at the screen before acting.
    const auto look = [this] { m_clock.advance(1s); };
    // A key event carries the text it is given, so the control character that comes with Ctrl is
    // passed as well. It is the letter's place in the alphabet: A is 1, V 22, X 24, Y 25 and Z 26,
    // which is 1a in hex.
    const auto selectAll = [this] { pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs); };
    const auto undo = [this] { pressKey(Qt::Key_Z, Qt::ControlModifier, u"\x1a"_qs); };
    const auto redo = [this] { pressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u"\x1a"_qs); };
    const auto redoY = [this] { pressKey(Qt::Key_Y, Qt::ControlModifier, u"\x19"_qs); };
    // An entry of the field's context menu, chosen with the mouse.
    const auto fromMenu = [this](const char *entry) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        chooseFromContextMenu(focused->objectName(), QString::fromLatin1(entry));
    };
    // A scan with its CR, then one Backspace and the rest selected.
    const auto scanBackspaceSelectAll = [=, this] {
        scan(code);
        look();
        pressKey(Qt::Key_Backspace);
        selectAll();
    };
    return {
        {"a scan with its CR, one Backspace, Ctrl+A, Ctrl+Z",
         [=] {
             // What is left of the code, and what undo brings back of it, must still be known for
             // a scan and be refused.
             scanBackspaceSelectAll();
             undo();
         },
         Left::scan},
        {"a scan with its CR, one Backspace, Ctrl+A, Ctrl+Shift+Z, Ctrl+Z",
         [=] {
             scanBackspaceSelectAll();
             redo();
             undo();
         },
         Left::scan},
        {"a scan with its CR, one Backspace, Ctrl+A, Ctrl+Y, Ctrl+Z",
         [=] {
             scanBackspaceSelectAll();
             redoY();
             undo();
         },
         Left::scan},
        {"a scan with its CR, one Backspace, Ctrl+A, Undo then Redo from the context menu",
         [=] {
             scanBackspaceSelectAll();
             fromMenu("&Undo");
             fromMenu("&Redo");
         },
         Left::scan},
        {"a scan with its CR, Ctrl+A, Backspace, Redo then Undo from the context menu",
         [=, this] {
             // Here the person has emptied the field. Neither Redo nor Undo may bring the code
             // back after that, so the field must be found empty, ready for the amount.
             scan(code);
             look();
             selectAll();
             pressKey(Qt::Key_Backspace);
             fromMenu("&Redo");
             fromMenu("&Undo");
         },
         Left::nothing},
        {"a scan, Ctrl+A, Ctrl+X, then Ctrl+V",
         [=, this] {
             // Cutting and pasting must not turn a scanned code into an amount of the person's
             // own. It is refused as before, but with the sentence for pasted text.
             scan(code);
             look();
             selectAll();
             pressKey(Qt::Key_X, Qt::ControlModifier, u"\x18"_qs);
             pressKey(Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
         },
         Left::pasted},
        {"a scan, Ctrl+A, then Cut and Paste from the context menu",
         [=, this] {
             scan(code);
             look();
             selectAll();
             fromMenu("Cu&t");
             fromMenu("&Paste");
         },
         Left::pasted},
        {"1234567.89 at 10 ms and its CR", [=] { stalled(u"1234567.89"_qs, {}, u"\n"_qs); }, Left::scan},
        {"12.3456789 at 10 ms and CR+LF", [=] { stalled(u"12.3456789"_qs, {}, u"\n\n"_qs); }, Left::scan},
        {"1234567.89 at 10 ms and Tab", [=] { stalled(u"1234567.89"_qs, {}, u"\t"_qs); }, Left::scan},
        {"12.3456789 at 10 ms, no suffix", [=] { stalled(u"12.3456789"_qs, {}, {}); }, Left::scan},
        {"1234567.89 with a stall of 1.2 s before its 9, CR",
         [=] {
             stalled(u"1234567.89"_qs, {{9, 1200ms}}, u"\n"_qs);
         },
         Left::scan},
        {"an EAN-8 with a stall of 1.1 s before its 7th digit, CR",
         [=] {
             stalled(u"96385074"_qs, {{6, 1100ms}}, u"\n"_qs);
         },
         Left::scan},
        {"an EAN-8 with a stall of 1.2 s before its 7th digit, Tab",
         [=] {
             stalled(u"96385074"_qs, {{6, 1200ms}}, u"\t"_qs);
         },
         Left::scan},
        {"13 digits with a stall of 1.5 s before the 10th, CR+LF",
         [=] {
             stalled(code, {{9, 1500ms}}, u"\n\n"_qs);
         },
         Left::scan},
        {"a lone first digit, a stall of 1.3 s, the rest, no suffix",
         [=] {
             stalled(u"96385074"_qs, {{1, 1300ms}}, {});
         },
         Left::scan},
        {"a short code with a point, 12.345 at 10 ms, and its CR", [=] { stalled(u"12.345"_qs, {}, u"\n"_qs); },
         Left::scan},
        {"a short code with a point, 12.345 at 10 ms, and Tab", [=] { stalled(u"12.345"_qs, {}, u"\t"_qs); },
         Left::scan},
        {"a short code with a point, 12.345 at 40 ms, and its CR",
         [=, this] { strokes(scannerKeys(u"12.345"_qs, 40ms)); }, Left::doubt},
        {"a short code with a point, 12.345 at 40 ms, and Tab",
         [=, this] { strokes(scannerKeys(u"12.345"_qs, 40ms, -1, 0ms, u"\t"_qs)); }, Left::doubt},
        {"4006000000000 at 5 ms and its CR", [=, this] { strokes(scannerKeys(u"4006000000000"_qs, 5ms)); }, Left::scan},
        {"10000000 at 20 ms and its CR", [=, this] { strokes(scannerKeys(u"10000000"_qs, 20ms)); }, Left::scan},
        {"4001 at 5 ms, its LF 40 ms after its CR", [=] { lagging(u"4001"_qs, 5ms, 40ms); }, Left::scan},
        {"98765 at 20 ms, its LF 150 ms after its CR", [=] { lagging(u"98765"_qs, 20ms, 150ms); }, Left::scan},
        {"12.3456 at 15 ms, its LF 80 ms after its CR", [=] { lagging(u"12.3456"_qs, 15ms, 80ms); }, Left::scan},
        {"1234.567 at 10 ms, its LF 300 ms after its CR", [=] { lagging(u"1234.567"_qs, 10ms, 300ms); }, Left::scan},
        {"an EAN-8 with a stall of 1.1 s after its first digit, Tab",
         [=] {
             stalled(u"96385074"_qs, {{1, 1100ms}}, u"\t"_qs);
         },
         Left::scan},
        {"an EAN-8 with a stall of 1.2 s after its second digit, CR",
         [=] {
             stalled(u"96385074"_qs, {{2, 1200ms}}, u"\n"_qs);
         },
         Left::scan},
        {"13 digits with a stall of 1.4 s after the third, CR+LF",
         [=] {
             stalled(code, {{3, 1400ms}}, u"\n\n"_qs);
         },
         Left::scan},
        {"13 digits committed one per input-method event 10 ms apart, then Enter",
         [=, this] {
             // The digits arrive at a scanner's pace but as input-method text, so there are no key
             // presses to judge them by. The refusal expected is the one for text that came too
             // fast. Only the Enter after them is a key.
             for (const QChar character : u"5901234123457"_qs) {
                 m_clock.advance(10ms);
                 commit(QString(character));
             }
             keys(u"\n"_qs, 10ms);
         },
         Left::fast},
        {"1234567.89 at 10 ms with its CR, then Ctrl+A, Ctrl+X and Ctrl+V",
         [=, this] {
             stalled(u"1234567.89"_qs, {}, u"\n"_qs);
             look();
             selectAll();
             pressKey(Qt::Key_X, Qt::ControlModifier, u"\x18"_qs);
             pressKey(Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
         },
         Left::pasted},
        {"the program busy for 1.2 s after the code's fifth key, its timers due before the keys that waited",
         [=, this] {
             const std::vector<Keystroke> keys = scannerKeys(code, 10ms);
             std::vector<Keystroke> first(keys.begin(), keys.begin() + 5);
             first.back().busy = 1200ms;
             strokes(first);
             // The field's keys settle (the stall moved the scanner's clock on) before the keys typed meanwhile
             // reach the program.
             const auto *field = qobject_cast<const QLineEdit *>(QApplication::focusWidget());
             ASSERT_NE(field, nullptr);
             EXPECT_TRUE(waitUntil([field] { return amountState(field) != AmountState::typing; }, 10s));
             // The fifth key goes down at 50 ms and keeps the program busy for 1200, so the clock
             // stands at 1250 when the rest is played. strokes() counts from there: the sixth key,
             // made for 60 ms, gets 60 - 1250 = -1190 and so keeps the stamp of the moment it was
             // scanned, although it arrives late.
             const std::chrono::milliseconds resumed = first.back().down + first.back().busy;
             std::vector<Keystroke> rest(keys.begin() + 5, keys.end());
             for (Keystroke &key : rest) {
                 key.down -= resumed;
                 key.up -= resumed;
             }
             strokes(rest);
         },
         Left::scan},
        {"an EAN-8 at 10 ms with three stalls of 80 ms and its CR",
         [=] {
             stalled(u"96385074"_qs, {{2, 80ms}, {4, 80ms}, {6, 80ms}}, u"\n"_qs);
         },
         Left::scan},
        {"a lone first digit, a stall of 300 ms, the rest and CR",
         [=] {
             stalled(u"5901234123457"_qs, {{1, 300ms}}, u"\n"_qs);
         },
         Left::scan},
        {"a lone digit between two stalls of 450 ms, no suffix",
         [=] {
             stalled(u"5901234123457"_qs, {{6, 450ms}, {7, 450ms}}, {});
         },
         Left::scan},
        {"stalls of 60, 250 and 600 ms, the last before the last digit, CR+LF",
         [=] {
             stalled(u"96385074"_qs, {{2, 60ms}, {5, 250ms}, {7, 600ms}}, u"\n\n"_qs);
         },
         Left::scan},
        {"the program busy for 600 ms after the code's first key",
         [=, this] {
             std::vector<Keystroke> keys = scannerKeys(code, 10ms);
             // After the first key at 10 ms the clock stands at 610, and the others arrive
             // together with their stamps from 20 ms on. Judged by their stamps they are still 10
             // ms apart.
             keys.front().busy = 600ms;
             strokes(keys);
         },
         Left::scan},
        {"15, a scan, one Backspace too many, Ctrl+Z, Ctrl+Shift+Z",
         [=, this] {
             keys(u"15"_qs);
             look();
             scan(code);
             look();
             // The loop runs 14 times for a code of 13 digits, so the last Backspace reaches past
             // the code into the person's own 15.
             for (qsizetype i = 0; i <= code.size(); ++i)
                 pressKey(Qt::Key_Backspace);
             pressKey(Qt::Key_Z, Qt::ControlModifier, u"\x1a"_qs);
             pressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u"\x1a"_qs);
         },
         Left::scan},
        {"a scan, the field emptied (Ctrl+A, Backspace), then Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y",
         [=, this] {
             scan(code);
             look();
             selectAll();
             pressKey(Qt::Key_Backspace);
             pressKey(Qt::Key_Z, Qt::ControlModifier, u"\x1a"_qs);
             pressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u"\x1a"_qs);
             pressKey(Qt::Key_Y, Qt::ControlModifier, u"\x19"_qs);
         },
         Left::nothing},
        {"a code ending in 1, then Ctrl+A and the amount typed over it 0.2 s later, rolled",
         [=, this] {
             stalled(u"59012341"_qs, {}, {});
             selectAll();
             // The first key comes 150 ms after Ctrl+A and the next ones 45 and 110 ms apart in
             // turn, as when fingers roll over the keys. Typed over the selected code, the amount
             // is the person's and must not be taken for more of the scan.
             std::vector<int> gaps{150};
             for (qsizetype i = 1; i < amount.size(); ++i)
                 gaps.push_back(i % 2 ? 45 : 110);
             strokes(personKeys(amount, gaps));
         },
         Left::theirs},
        {"a scan, then Ctrl+A and the amount pasted over it",
         [=, this] {
             scan(code);
             QGuiApplication::clipboard()->setText(amount);
             selectAll();
             pressKey(Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
         },
         Left::theirs},
        {"12 typed and selected, then a scan over it",
         [=, this] {
             keys(u"12"_qs);
             selectAll();
             look();
             scan(code);
         },
         Left::scan},
        {"a scan, then Delete from its start up to its last digit",
         [=, this] {
             scan(code);
             look();
             pressKey(Qt::Key_Home);
             // Twelve Deletes for 13 digits leave the last one. A single digit would look like an
             // ordinary amount, but it came from the scanner and must still be refused.
             for (qsizetype i = 1; i < code.size(); ++i)
                 pressKey(Qt::Key_Delete, Qt::NoModifier, u"\x7f"_qs);
         },
         Left::scan},
        {"a scan, then Delete held at its start until the field is empty",
         [=, this] {
             scan(code);
             look();
             pressKey(Qt::Key_Home);
             // 18 repeats after the first press make 19 Deletes for 13 digits, so the last ones
             // fall on an empty field. With nothing of the code left, the field has to take an
             // amount again.
             pressKey(Qt::Key_Delete, Qt::NoModifier, u"\x7f"_qs, int(code.size()) + 5);
         },
         Left::nothing},
        {"a held Delete in the empty field, then the amount",
         [=, this] {
             // The repeats come only 33 ms apart but type nothing, so they must not count as fast
             // keys against the amount that follows.
             pressKey(Qt::Key_Delete, Qt::NoModifier, u"\x7f"_qs, 20);
             look();
             keys(amount);
         },
         Left::theirs},
    };
}

// Amounts typed with a keypad's 00 or 000 key, which sends its zeros as fast as a scanner, and
// which must be saved all the same. Each list has one gap for each character, the Enter included.
// For "25000000" the presses fall at 0, 175, 220, 224, 228, 319, 322 and 327 ms, and the Enter at
// 477.
std::vector<ScreenFixture::PersonsAmount> ScreenFixture::zerosKeyAmounts()
{
    // The zeros of one press come 3 to 5 ms apart.
    return {
        {"2, 5, the 000 key 45 ms after it and again 91 ms later",
         u"25000000\n"_qs,
         {0, 175, 45, 4, 4, 91, 3, 5, 150},
         25000000.0},
        {"1, the 000 key 40 ms after it, again 45 ms later, the point and the 00 key, fast",
         u"1000000.00\n"_qs,
         {0, 40, 3, 3, 45, 4, 4, 70, 60, 5, 120},
         1000000.0},
        {"2, the 000 key 30 ms after it, again 47 ms later, then 0, fast",
         u"20000000\n"_qs,
         {0, 30, 5, 5, 47, 3, 3, 65, 90},
         20000000.0},
        {"3, the 000 key 42 ms after it", u"3000\n"_qs, {0, 42, 4, 4, 200}, 3000.0},
        {"25, the 000 key 44 ms after it", u"25000\n"_qs, {0, 160, 44, 3, 3, 180}, 25000.0},
        {"1, the 000 key 40 ms after it, Enter 60 ms later", u"1000\n"_qs, {0, 40, 5, 5, 60}, 1000.0},
        {"75, the 00 key 35 ms after it, .5 at a normal pace", u"7500.5\n"_qs, {0, 220, 35, 4, 180, 200, 250}, 7500.5},
        {"1, the 00 key 30 ms after it", u"100\n"_qs, {0, 30, 3, 240}, 100.0},
        {"12, the 000 key 38 ms after it, fast", u"12000\n"_qs, {0, 60, 38, 4, 4, 70}, 12000.0},
        {"1, the 00 key 47 ms after it, Enter 55 ms later", u"100\n"_qs, {0, 47, 5, 55}, 100.0},
        {"1, the 000 key 15 ms after it", u"1000\n"_qs, {0, 15, 4, 4, 200}, 1000.0},
        {"4, the 000 key 19 ms after it", u"4000\n"_qs, {0, 19, 3, 5, 180}, 4000.0},
    };
}

// Types each amount up to `most`, the highest the form takes, and checks that it is saved as
// typed. form.open() has to leave the field focused, since the keys go to whatever has the focus
// in the front window, and form.saved() has to be empty until this round saves. The field is
// cleared first, and a second goes by so that the clearing keys stand apart from the typing.
void ScreenFixture::runPersonsAmounts(const MoneyForm &form, const std::vector<PersonsAmount> &amounts, double most)
{
    int typed = 0;
    for (const PersonsAmount &amount : amounts) {
        if (amount.amount > most)
            continue;
        SCOPED_TRACE(amount.name);
        ++typed;
        form.open();
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        m_clock.advance(1s);
        strokes(personKeys(amount.keys, amount.gaps));
        QCoreApplication::processEvents();
        // A large amount is saved once the person taps yes on the question.
        const bool large = isLargeAmount(amount.amount);
        // Answers the question about a large amount, and does nothing for other amounts. The value
        // must still be unsaved when the question is up, or the question would come too late to
        // prevent anything.
        const auto confirmLarge = [&] {
            if (!large)
                return;
            if (!waitForDialog(u"money.large"_qs))
                return;
            EXPECT_EQ(form.saved(), std::nullopt) << "a large amount was saved before the person's tap";
            click(u"money.large.confirm"_qs);
            EXPECT_TRUE(waitForDialogGone(u"money.large"_qs));
            // The form saves on the tap, on the next turn and as its own save goes.
            waitUntil([&] { return form.saved().has_value(); });
        };
        // Without a save of its own, the form is saved by the typed Enter, so the question must
        // appear now and its absence is a failure. Where there is a save, the Enter may have
        // brought up the question or done nothing, so it is answered only if it is shown;
        // otherwise it comes after form.save() below.
        if (!form.save)
            confirmLarge();
        // The form's Enter may save it.
        if (large && form.save && shown(u"money.large"_qs))
            confirmLarge();
        // A form that has no other save must have saved by now, so an empty result fails here. One
        // that has a save and has not used it yet goes on: its field must hold the text without
        // the Enter, with no note and no button to clear it.
        if (const std::optional<double> saved = form.saved(); saved || !form.save) {
            EXPECT_EQ(saved, std::optional(amount.amount)) << "not saved as typed by the person's own Enter";
            continue;
        }
        EXPECT_EQ(textOf(form.field), amount.keys.trimmed());
        EXPECT_EQ(noteOf(form.field), QString()) << "the person's amount was held or refused";
        EXPECT_FALSE(shown(form.field + u".clear"_qs));
        m_clock.advance(1s);
        form.save();
        confirmLarge();
        EXPECT_EQ(form.saved(), std::optional(amount.amount));
    }
    // If `most` is below all the amounts, each is skipped and the loop would pass without testing
    // anything.
    EXPECT_GT(typed, 0) << "no amount was typed";
}

// Scanned codes made of one digit and zeros, paced much like a keypad's zeros key, so the pace
// alone may not tell them from a large amount. In the first, the presses fall at 0, 27, 32 and 36
// ms, then after the stall at 2114, 2117, 2121 and 2147, and the Enter at 2238.
std::vector<ScreenFixture::LargeCode> ScreenFixture::largeCodes()
{
    return {
        {"70000000: 27, 5, 4, a 2,078 ms stall, 3, 4, 26 ms, CR 91 ms late",
         u"70000000\n"_qs,
         {0, 27, 5, 4, 2078, 3, 4, 26, 91},
         70000000.0},
        {"100000 with no stall: 3, 22, 29, 25, 10 ms, CR 187 ms late",
         u"100000\n"_qs,
         {0, 3, 22, 29, 25, 10, 187},
         100000.0},
        {"100000 with no stall, CR 187 ms late and LF", u"100000\n\n"_qs, {0, 3, 22, 29, 25, 10, 187, 4}, 100000.0},
        {"10000000: a 2,499 ms stall", u"10000000\n"_qs, {0, 27, 5, 4, 2499, 3, 4, 26, 90}, 10000000.0},
        {"4000000000: a 418 ms stall", u"4000000000\n"_qs, {0, 25, 4, 3, 418, 4, 3, 24, 4, 5, 120}, 4000000000.0},
        {"20000000: a 1,500 ms stall, Tab 95 ms late", u"20000000\t"_qs, {0, 27, 5, 4, 1500, 3, 4, 26, 95}, 20000000.0},
    };
}

// The texts of the question, its labels before its buttons, or an empty text when it is not shown.
// The invisible direction marks around amounts are taken out, since they would keep a plain text
// from being found in it.
QString ScreenFixture::largeQuestionText()
{
    QString texts;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == u"money.large"_qs)
            for (const QLabel *label : window->findChildren<QLabel *>())
                texts += label->text() + u'\n';
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == u"money.large"_qs)
            for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
                texts += button->text() + u'\n';
    return texts.remove(QRegularExpression(u"[\u200e\u200f\u2066-\u2069]"_qs));
}

// Plays each large code into the form and checks that it is not saved without the person's say.
// Either the field holds it, and is cleared and retyped, or the question comes up and is answered.
// `most` is the highest amount the form takes. Gives how often the question was asked; codes that
// the field held are not counted, so a caller can tell whether the question was tested at all.
int ScreenFixture::runLargeCodes(const MoneyForm &form, double most)
{
    const QString question = u"money.large"_qs;
    // The person's save: their Enter, or the form's own button.
    const auto personsSave = [&] {
        m_clock.advance(1s);
        if (form.save)
            form.save();
        else
            keys(u"\n"_qs);
        QCoreApplication::processEvents();
    };
    const auto typeOver = [&](const QString &amount) {
        m_clock.advance(1s);
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        keys(amount);
    };
    int asked = 0;
    bool confirmed = false;
    int round = 0;
    for (const LargeCode &code : largeCodes()) {
        SCOPED_TRACE(code.name);
        // The person's own amount of this round, unlike the one before.
        const double theirs = 150 + round++;
        form.open();
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        m_clock.advance(1s);
        // Stalls of a second or more, here those of 1500, 2078 and 2499 ms, pass in real time, so
        // that the field's timers run out in the middle of the code. The stall of 418 ms only
        // moves the clock.
        strokes(personKeys(code.keys, code.gaps), 1000ms);
        // Long enough for an edit that waits on a stalled code's rest to end.
        m_clock.advance(6s);
        // Moving the clock fires no QTimer. This turns the event loop for a moment, so that timers
        // due in real time can run and find the clock six seconds on.
        passInRealTime(150ms);
        EXPECT_EQ(form.saved(), std::nullopt) << "a code was saved by its own keys";
        const QString digits = QString(code.keys).remove(u'\n').remove(u'\t');
        if (!shown(question))
            personsSave();
        const auto *field = find<QLineEdit>(form.field);
        if (field && amountState(field) == AmountState::held) {
            // The guard held it by its keys alone: refused as any held code is.
            EXPECT_EQ(form.saved(), std::nullopt) << "a held code was saved";
            click(form.field + u".clear"_qs);
            keys(QString::number(theirs));
            personsSave();
            EXPECT_EQ(form.saved(), std::optional(theirs));
            continue;
        }
        if (!waitForDialog(question))
            continue;
        ++asked;
        const QString shownAmount = money(code.amount, QString());
        EXPECT_TRUE(largeQuestionText().contains(shownAmount)) << largeQuestionText().toStdString();
        EXPECT_TRUE(largeQuestionText().contains(u"scanner's code"_qs)) << largeQuestionText().toStdString();
        // Keys right after it and later answer nothing and reach no field.
        keys(u"\n\t\n5"_qs, 10ms);
        m_clock.advance(1500ms);
        keys(u"\n\t"_qs, 10ms);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(question)) << "a key answered the question";
        EXPECT_EQ(form.saved(), std::nullopt) << "a code was saved without the person's tap";
        // The first code that the form can take is confirmed and must be saved. The codes after
        // it, and those above `most`, are declined, so one run tests both answers.
        if (!confirmed && code.amount <= most) {
            confirmed = true;
            click(question + u".confirm"_qs);
            EXPECT_TRUE(waitForDialogGone(question));
            // The form saves on the tap, on the next turn and as its own save goes.
            std::optional<double> saved;
            waitUntil([&] { return (saved = form.saved()).has_value(); });
            EXPECT_EQ(saved, std::optional(code.amount)) << "not saved on the person's tap";
            continue;
        }
        // Declining must lose nothing: the digits stay in the field without their Enter or Tab,
        // and an ordinary amount typed over them is saved with no further question.
        click(question + u".cancel"_qs);
        EXPECT_TRUE(waitForDialogGone(question));
        QCoreApplication::processEvents();
        EXPECT_EQ(form.saved(), std::nullopt) << "a code was saved when the person said no";
        EXPECT_EQ(textOf(form.field), digits) << "the field did not keep the text to correct";
        // The person corrects it: their amount, typed over the code, is saved.
        typeOver(QString::number(theirs));
        personsSave();
        EXPECT_FALSE(shown(question));
        EXPECT_EQ(form.saved(), std::optional(theirs));
    }
    // One cent below 100000, the smallest of the large codes, and typed at a person's pace: no
    // question may appear. It is left out for a form that does not take so much.
    if (99999.99 <= most) {
        SCOPED_TRACE("a person's 99,999.99 and Enter");
        form.open();
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        m_clock.advance(1s);
        strokes(personKeys(u"99999.99\n"_qs, {0, 180, 170, 200, 190, 160, 210, 180, 200}));
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown(question));
        if (form.save && !form.saved())
            personsSave();
        EXPECT_FALSE(shown(question));
        const std::optional<double> saved = form.saved();
        EXPECT_TRUE(saved.has_value()) << "the person's 99,999.99 was not saved";
        EXPECT_NEAR(saved.value_or(0), 99999.99, 0.001);
    }
    return asked;
}

// Plays each entry of moneyEdits(), checks the field, and then gets the person's amount saved. The
// result pairs each name with the number of actions this took. For an amount of "12.50", a held
// scan costs 7: one click to clear, five keys and the save. A field left empty costs 6, and one
// that already holds the amount costs 1.
std::vector<std::pair<std::string, int>> ScreenFixture::runMoneyEdits(const MoneyForm &form)
{
    const QString &amount = form.amount;
    const auto save = [&] {
        m_clock.advance(1s);
        if (form.save)
            form.save();
        else
            keys(u"\n"_qs);
    };
    std::vector<std::pair<std::string, int>> actions;
    for (const MoneyEdit &edit : moneyEdits(amount)) {
        SCOPED_TRACE(edit.name);
        form.open();
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        m_clock.advance(1s);
        edit.act();
        QCoreApplication::processEvents();
        int count = 0;
        if (edit.left == Left::scan || edit.left == Left::pasted || edit.left == Left::fast) {
            const QString sentence = edit.left == Left::scan     ? heldSentence()
                                     : edit.left == Left::pasted ? pastedSentence()
                                                                 : fastSentence();
            EXPECT_EQ(noteOf(form.field), sentence);
            EXPECT_TRUE(shown(form.field + u".clear"_qs));
            // Enter pressed twice more, a second apart, and then the form's own save: none of them
            // may save the code, and the sentence must still be there afterwards.
            for (int enter = 0; enter < 2; ++enter) {
                m_clock.advance(1s);
                keys(u"\n"_qs);
            }
            save();
            EXPECT_EQ(form.saved(), std::nullopt) << "a code was saved";
            EXPECT_EQ(noteOf(form.field), sentence) << "a refusal without its sentence";
            click(form.field + u".clear"_qs);
            ++count;
        }
        // A code at 40 ms a key could also be fast typing. It is not saved on its own Enter or
        // Tab, but there is no button to clear it: selecting the text and typing over it is
        // enough, and counts as one action more than the keys.
        if (edit.left == Left::doubt) {
            // The scanner's own Enter or Tab saved nothing and said why; the person types their amount over it.
            EXPECT_EQ(form.saved(), std::nullopt) << "a code was saved";
            EXPECT_EQ(noteOf(form.field), paceSentence());
            EXPECT_FALSE(shown(form.field + u".clear"_qs));
            m_clock.advance(1s);
            pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
            keys(amount);
            count += 1 + int(amount.size());
        }
        // Reached with the field cleared by the click above, or with an entry whose own keys
        // emptied it. In both cases nothing of the code may remain, as the amount would be added
        // to it.
        if (edit.left != Left::theirs && edit.left != Left::doubt) {
            EXPECT_EQ(textOf(form.field), QString());
            m_clock.advance(1s);
            keys(amount);
            count += int(amount.size());
        }
        EXPECT_EQ(textOf(form.field), amount);
        EXPECT_EQ(noteOf(form.field), QString());
        save();
        ++count;
        EXPECT_EQ(form.saved(), std::optional(amount.toDouble()));
        actions.emplace_back(edit.name, count);
    }
    return actions;
}

// Opens a control's context menu with the right button and clicks one entry. A missing menu or
// entry fails the test. The entry is given with its "&" mark, as it stands in the action's text.
void ScreenFixture::chooseFromContextMenu(const QString &key, const QString &entry)
{
    QWidget *widget = findReached(key);
    if (!widget)
        return;
    m_clock.advance(kTypingGap);
    // The person scrolls the field into sight first.
    for (QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(ancestor))
            scroll->ensureWidgetVisible(widget);
    // Through the window, as the window system delivers a right click: the window makes the context menu event.
    QTest::mouseClick(widget->window()->windowHandle(), Qt::RightButton, {},
                      widget->mapTo(widget->window(), widget->rect().center()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) {
        ADD_FAILURE() << "no context menu on " << key.toStdString();
        return;
    }
    QAction *chosen = nullptr;
    // Compared by its beginning, because QLineEdit can put the shortcut after the name, as in
    // "&Undo", a tab and "Ctrl+Z".
    for (QAction *action : menu->actions())
        if (action->text().startsWith(entry))
            chosen = action;
    if (!chosen)
        ADD_FAILURE() << "no " << entry.toStdString() << " in the context menu";
    else
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    QCoreApplication::processEvents();
    // A click on a disabled entry, such as Redo with nothing to redo, leaves the menu open, and an
    // open menu takes the keys meant for the field. The pointer is used only if it is still the
    // active popup, since a closed menu may have been deleted.
    if (QApplication::activePopupWidget() == menu)
        QTest::keyClick(menu, Qt::Key_Escape);
    QCoreApplication::processEvents();
}

// The sentence shown under a field, found by the field's key with ".note" added, or an empty text
// when none is shown. Direction marks are removed so that it can be compared with the plain
// sentence.
QString ScreenFixture::noteOf(const QString &key)
{
    const QString note = key + u".note"_qs;
    return shown(note) ? textOf(note).remove(QRegularExpression(u"[\u200e\u200f\u2066-\u2069]"_qs)) : QString();
}

// The newline stands for the Enter that a scanner sends after the code.
void ScreenFixture::scan(const QString &code, std::chrono::milliseconds gap)
{
    keys(code + u'\n', gap);
}

// Sends each character a gap after the one before, down and up at one stamp. For keys that
// overlap, stall or arrive late, strokes() is the one to use.
void ScreenFixture::keys(const QString &text, std::chrono::milliseconds gap)
{
    for (const QChar ch : text) {
        // Each key goes to whichever window is in front as it is pressed: an Enter may close a dialog.
        QWindow *window = frontWindow();
        m_clock.advance(gap);
        keyInto(window, ch);
    }
}

// Waits up to ten seconds for a visible window of this name. On a miss the test fails and the
// result is null, so callers check it before they go on.
QDialog *ScreenFixture::waitForDialog(const QString &key)
{
    QDialog *dialog = nullptr;
    waitUntil(
        [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->objectName() == key)
                    dialog = qobject_cast<QDialog *>(window);
            }
            return dialog != nullptr;
        },
        10s);
    if (!dialog)
        ADD_FAILURE() << "no dialog " << key.toStdString() << " was shown";
    else
        m_reached.emplace_back(dialog);
    return dialog;
}

// A hidden dialog counts as gone, even before it is deleted. Running out of time only gives false
// and reports nothing, so callers have to check the result.
bool ScreenFixture::waitForDialogGone(const QString &key)
{
    return waitUntil(
        [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->objectName() == key)
                    return false;
            }
            return true;
        },
        10s);
}

// The text of a bar that is on screen now, or an empty one. Only direct children of a window are
// looked at. For a bar that may already have gone, the list kept by SnackWatch is the one to read.
QString ScreenFixture::snackText()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QFrame *bar : window->findChildren<QFrame *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly)) {
            if (bar->isVisible())
                return bar->accessibleName();
        }
    }
    return {};
}

void ScreenFixture::expectLeftToRight(QWidget *widget, const QString &what)
{
    ASSERT_NE(widget, nullptr);
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        text = edit->text();
    // Text can also be kept left to right inside a right-to-left widget by the invisible mark it
    // starts with: U+2066 opens an isolate and U+202A an embedding. For widgets other than labels
    // and line edits the text stays empty, so only the layout direction counts.
    const bool isolated = text.startsWith(QChar(0x2066)) || text.startsWith(QChar(0x202A));
    EXPECT_TRUE(widget->layoutDirection() == Qt::LeftToRight || isolated)
        << (what.isEmpty() ? widget->objectName() : what).toStdString() << " does not read left to right";
}

// Checks the visible controls below `root`, whether or not the test has used them, while
// TearDown() looks only at those it reached. `root` itself is not among its children and is not
// checked. The count at the end keeps an empty or hidden screen from passing.
void ScreenFixture::expectKeysAndNames(QWidget *root)
{
    ASSERT_NE(root, nullptr);
    int controls = 0;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !actsOnInput(widget))
            continue;
        ++controls;
        EXPECT_FALSE(widget->objectName().isEmpty())
            << "a control without a key in " << root->objectName().toStdString();
        EXPECT_FALSE(widget->accessibleName().isEmpty())
            << widget->objectName().toStdString() << " has no accessible name";
    }
    EXPECT_GT(controls, 0) << "no control shown in " << root->objectName().toStdString();
}

void ScreenFixture::setLanguage(const QString &code)
{
    AppLanguage::apply(code);
}

void ScreenFixture::setDarkTheme(bool dark)
{
    applyAppTheme(dark ? AppThemeChoice::midnight : AppThemeChoice::sunshine);
}

// Saves four pictures of a screen, English and Arabic, each light and dark, under names such as
// "pay_ar_dark" for the name "pay". `show` is called anew for each one and gives the widget to
// picture.
void ScreenFixture::saveScreens(const QString &name, const std::function<QWidget *()> &show)
{
    for (const char *language : {"en", "ar"}) {
        for (const bool dark : {false, true}) {
            // Set before `show` runs, so that a screen made by it is built in this language and
            // theme. If it gives null, the function ends here and then, and the destructor puts
            // both back.
            setLanguage(QString::fromLatin1(language));
            setDarkTheme(dark);
            QWidget *widget = show();
            ASSERT_NE(widget, nullptr);
            QCoreApplication::processEvents();
            const QString file =
                QStringLiteral("%1_%2_%3")
                    .arg(name, QString::fromLatin1(language), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(keepArtefact(widget->grab().toImage(), QStringLiteral("screens"), file)) << file.toStdString();
        }
    }
    setLanguage(QStringLiteral("en"));
    setDarkTheme(false);
}

} // namespace zarvo::test
