/*
 * Drives the admin waiters page through its widgets and checks the result in three places: what
 * the page shows, the settings notifier and the database. A test puts the settings or employees it
 * starts from in place, calls open(), then types and clicks by widget key. Starting and stopping
 * the service shows on the page only after a while, so those checks poll with waitUntil. The QR
 * codes are judged independently of the encoder: zbarScan has an external reader decode the
 * picture, and penaltyOf rescores the matrix that rowsOf turns into text.
 */
#include "admin_staff/staff_fixture.h"
#include "l10n/app_localizations.h"

#include "waiter/waiter_service.h"

#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace zarvo::test {
namespace {

// A loopback port nobody listens on right now.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, which releases the port for the
    // service under test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The penalty score of a symbol written as rows of '1' (dark) and '0', counted the textbook way over strings.
int penaltyOf(const QStringList &rows)
{
    // The symbol must be square: n serves as both the row and the column count.
    const int n = int(rows.size());
    // Rows come first and the columns are appended as further strings, so the run and pattern
    // rules below cover both directions in one loop.
    QStringList lines = rows;
    for (int c = 0; c < n; ++c) {
        QString column;
        for (int r = 0; r < n; ++r)
            column += rows[r][c];
        lines << column;
    }
    int score = 0;
    for (const QString &line : lines) {
        // A run of five scores 3 and each further module adds 1, so a run of seven scores 5.
        for (const QRegularExpressionMatch &run : QRegularExpression(u"0{5,}|1{5,}"_qs).globalMatch(line))
            score += 3 + int(run.capturedLength()) - 5;
        // Four light modules on each side stand in for the quiet zone, so a pattern touching the
        // edge counts too: a row starting 1011101 becomes 00001011101 and matches.
        const QString padded = u"0000"_qs + line + u"0000"_qs;
        for (int i = 0; i + 11 <= padded.size(); ++i) {
            const QStringView window = QStringView(padded).mid(i, 11);
            if (window == u"00001011101" || window == u"10111010000")
                score += 40;
        }
        // A pattern with light on both sides was counted twice above.
        for (int i = 0; i + 15 <= padded.size(); ++i)
            if (QStringView(padded).mid(i, 15) == u"000010111010000")
                score -= 40;
    }
    int dark = 0;
    for (int r = 0; r < n; ++r) {
        dark += int(rows[r].count(u'1'));
        // Blocks may overlap: a uniform 3 by 3 area holds four of them and scores 12.
        for (int c = 0; c + 1 < n && r + 1 < n; ++c) {
            const QChar m = rows[r][c];
            if (rows[r][c + 1] == m && rows[r + 1][c] == m && rows[r + 1][c + 1] == m)
                score += 3;
        }
    }
    // Each full 5 percent away from an even split costs 10: a dark share of 57 gives 10, 62 gives
    // 20, and 54 gives nothing.
    const double share = double(dark) / (n * n) * 100;
    return score + int(std::abs(share - 50) / 5) * 10;
}

QStringList rowsOf(const QrMatrix &matrix)
{
    QStringList rows;
    for (int r = 0; r < matrix.side; ++r) {
        QString row;
        for (int c = 0; c < matrix.side; ++c)
            row += matrix.dark(r, c) ? u'1' : u'0';
        rows << row;
    }
    return rows;
}

// What a phone's camera reads from the picture (zbarimg), with a quiet zone around the code.
QString zbarScan(const QImage &code, const QString &name)
{
    // One folder serves all calls until the program ends, so callers pass distinct names to keep
    // their pictures apart.
    static QTemporaryDir dir;
    QImage framed(code.width() + 80, code.height() + 80, QImage::Format_RGB32);
    framed.fill(Qt::white);
    // The temporary painter ends with this statement, so the picture is complete before it is
    // saved.
    QPainter(&framed).drawImage(40, 40, code);
    const QString path = dir.filePath(name + u".png"_qs);
    framed.save(path);
    QProcess zbar;
    zbar.start(u"zbarimg"_qs, {u"--raw"_qs, u"-q"_qs, path});
    zbar.waitForFinished(30000);
    // The reader ends its output with a newline, hence the trim. If it can't start or finds no
    // code, the result is empty and the caller's comparison fails.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

class WaitersPageTest : public StaffFixture {
protected:
    void SetUp() override { signIn(kManager); }
    // Runs before the StaffFixture destructor, so the page goes while the scope it was given still
    // exists. If the host has already deleted the page, the QPointer is null and the delete does
    // nothing.
    ~WaitersPageTest() override { delete m_page.data(); }

    WaitersPage &open(QStringList addresses = {u"192.168.1.20"_qs})
    {
        QWidget &host = hostScreen();
        // The lambda keeps its own copy of the addresses, since the page may ask for them after
        // open() has returned.
        m_page = new WaitersPage(
            scope(), [addresses] { return addresses; }, &host);
        m_page->setGeometry(host.rect());
        m_page->show();
        QCoreApplication::processEvents();
        return *m_page;
    }
    void typePort(const QString &text)
    {
        // Cleared first so that the typed text replaces the old port; with an empty text this
        // alone leaves the field blank.
        find<QLineEdit>(u"waiter.port"_qs)->clear();
        type(u"waiter.port"_qs, text);
    }
    const WaiterSettings &settings() { return scope().waiterSettings().state(); }
    // Strips the Unicode directional isolates around inserted values, so tests can compare with
    // plain text.
    QString status() { return textOf(u"waiter.status"_qs).remove(QChar(0x2066)).remove(QChar(0x2069)); }

    QPointer<WaitersPage> m_page;
};

TEST_F(WaitersPageTest, PortMustLieFrom1024To65535AndTakesDigitsOnly)
{
    open();
    EXPECT_EQ(textOf(u"waiter.port"_qs), u"8780"_qs);
    struct Case {
        QString typed;
        bool accepted;
    };
    const Case cases[] = {
        {u"1023"_qs, false}, {u"65536"_qs, false}, {u"1024"_qs, true}, {u"65535"_qs, true}, {u""_qs, false}};
    // Holds the last accepted port, which a refused entry must leave in place: 8780 through the
    // first two cases, then 1024, then 65535, which the empty entry keeps.
    int port = settings().port;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typePort(c.typed);
        click(u"waiter.port.save"_qs);
        if (c.accepted) {
            port = c.typed.toInt();
            EXPECT_FALSE(shown(u"waiter.port.error"_qs));
        } else {
            EXPECT_EQ(textOf(u"waiter.port.error"_qs), u"1024 to 65535"_qs);
        }
        EXPECT_EQ(settings().port, port);
        EXPECT_EQ(WaiterSettingsNotifier::read(db()).port, port);
    }
    // Enter saves too; letters, blanks and signs cannot be typed.
    typePort(u"8a 8-0+1"_qs);
    EXPECT_EQ(textOf(u"waiter.port"_qs), u"8801"_qs);
    pressEnter(u"waiter.port"_qs);
    EXPECT_EQ(settings().port, 8801);

    // The field follows the stored port.
    scope().waiterSettings().update(std::nullopt, 9100);
    EXPECT_EQ(textOf(u"waiter.port"_qs), u"9100"_qs);
}

TEST_F(WaitersPageTest, StatusFollowsTheServiceAndAPortInUseIsReported)
{
    // Stays listening for the whole test, so the service can't bind the first port it is given.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    scope().waiterSettings().update(std::nullopt, int(squatter.serverPort()));
    open();
    EXPECT_EQ(status(), u"Off"_qs);
    EXPECT_TRUE(enabled(u"waiter.enabled"_qs));
    EXPECT_TRUE(enabled(u"waiter.kitchen"_qs));
    EXPECT_FALSE(shown(u"waiter.address.192.168.1.20"_qs));

    click(u"waiter.enabled"_qs);
    EXPECT_TRUE(settings().enabled);
    EXPECT_TRUE(waitUntil([this] { return status().startsWith(u"Could not start: "_qs); }));
    // A reason must follow the prefix.
    EXPECT_GT(status().size(), QString(u"Could not start: "_qs).size());
    EXPECT_FALSE(shown(u"waiter.address.192.168.1.20"_qs));

    // The service is still enabled here, so saving a free port alone must bring it up, without
    // switching it off and on.
    const quint16 port = freePort();
    typePort(QString::number(port));
    click(u"waiter.port.save"_qs);
    EXPECT_TRUE(waitUntil([&] { return status() == u"Running on port "_qs + QString::number(port); }));
    EXPECT_TRUE(shown(u"waiter.address.192.168.1.20"_qs));
    EXPECT_EQ(textOf(u"waiter.url.192.168.1.20"_qs), QStringLiteral("http://192.168.1.20:%1/").arg(port));

    click(u"waiter.kitchen"_qs);
    EXPECT_TRUE(settings().autoKitchen);
    EXPECT_TRUE(WaiterSettingsNotifier::read(db()).autoKitchen);

    click(u"waiter.enabled"_qs);
    EXPECT_TRUE(waitUntil([this] { return status() == u"Off"_qs; }));
    EXPECT_FALSE(shown(u"waiter.address.192.168.1.20"_qs));
}

TEST_F(WaitersPageTest, OneScannableCodePerAddressWithTheLowestPenaltyMask)
{
    const quint16 port = freePort();
    scope().waiterSettings().update(true, int(port));
    open({u"192.168.1.20"_qs, u"10.0.0.5"_qs});
    // The code for the last address is awaited, as codes appear only once the service runs.
    EXPECT_TRUE(waitUntil([this] { return shown(u"waiter.qr.10.0.0.5"_qs); }));
    for (const QString &address : {u"192.168.1.20"_qs, u"10.0.0.5"_qs}) {
        SCOPED_TRACE(address.toStdString());
        const QString url = QStringLiteral("http://%1:%2/").arg(address).arg(port);
        auto *view = dynamic_cast<QrView *>(find<QWidget>(u"waiter.qr."_qs + address));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text(), url);
        EXPECT_EQ(view->size(), QSize(200, 200));
        EXPECT_EQ(zbarScan(view->grab().toImage(), address), url);

        const QrMatrix &chosen = view->matrix();
        const int chosenPenalty = penaltyOf(rowsOf(chosen));
        for (int mask = 0; mask < 8; ++mask) {
            const QrMatrix other = encodeQr(url, mask);
            EXPECT_EQ(other.side, chosen.side);
            const int penalty = penaltyOf(rowsOf(other));
            // Ties go to the lowest mask number: if mask 3 was chosen with 400, masks 0 to 2 must
            // score above 400, while 4 to 7 may equal it.
            EXPECT_TRUE(penalty > chosenPenalty || (penalty == chosenPenalty && mask >= chosen.mask))
                << "mask " << mask << " scores " << penalty << ", the chosen " << chosen.mask << " " << chosenPenalty;
        }
    }
    // Each of the eight masks still reads back (the format information names the mask applied).
    for (int mask = 0; mask < 8; ++mask) {
        const QrMatrix matrix = encodeQr(u"http://10.0.0.5:8790/"_qs, mask);
        // Each module is drawn as 6 by 6 pixels; zbarScan adds the light margin.
        QImage image(matrix.side * 6, matrix.side * 6, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int r = 0; r < matrix.side; ++r)
            for (int c = 0; c < matrix.side; ++c)
                if (matrix.dark(r, c))
                    painter.fillRect(c * 6, r * 6, 6, 6, Qt::black);
        // The painter is still in scope, so it is ended explicitly before the image is read.
        painter.end();
        EXPECT_EQ(zbarScan(image, QStringLiteral("mask%1").arg(mask)), u"http://10.0.0.5:8790/"_qs) << mask;
    }
}

TEST_F(WaitersPageTest, NoNetworkAndTheWaitersList)
{
    scope().waiterSettings().update(true, int(freePort()));
    // Yara has no PIN, in contrast to waiter 104, who is already in the fixture's data.
    db().insert(EmployeesCompanion::insert(u"Yara"_qs, std::int64_t(106), std::nullopt, std::nullopt, std::nullopt,
                                           u"waiter"_qs));
    // An explicit empty list, not the default address: the service runs but has nowhere to be
    // reached.
    open({});
    EXPECT_TRUE(waitUntil([this] { return shown(u"waiter.noNetwork"_qs); }));
    EXPECT_EQ(textOf(u"waiter.noNetwork"_qs), u"This computer is not on a network."_qs);
    EXPECT_EQ(textOf(u"waiter.104.state"_qs), u"PIN set"_qs);
    EXPECT_EQ(textOf(u"waiter.106.state"_qs), u"No PIN: can't sign in on the waiter page"_qs);
    // The waiter service lets managers sign in, but they are not waiters.
    EXPECT_FALSE(shown(QStringLiteral("waiter.%1").arg(kManager)));
    EXPECT_FALSE(shown(QStringLiteral("waiter.%1").arg(kCashierA)));

    // Removes both waiters while the page is open, so the list must follow the table by itself.
    db().remove<Employee>(Query().eq(u"role"_qs, u"waiter"_qs));
    EXPECT_TRUE(waitUntil([this] { return shown(u"waiter.none"_qs); }));
    EXPECT_EQ(textOf(u"waiter.none"_qs),
              u"No waiters yet. Add employees with the Waiter role and a PIN in Employees."_qs);
}

TEST(WaiterStatusLine, EachCase)
{
    QWidget context;
    AppLocalizations::installOn(context, u"en"_qs);
    const WaiterSettings off{true, false, 8780, false};
    const WaiterSettings on{true, true, 8780, false};
    // The switched-off setting wins even over a status that still carries a port.
    EXPECT_EQ(WaitersPage::statusText(&context, off, WaiterStatus{8780, std::nullopt}), u"Off"_qs);
    EXPECT_EQ(WaitersPage::statusText(&context, on, std::nullopt), u"Starting…"_qs);
    // A status with neither port nor error reads the same as no status at all.
    EXPECT_EQ(WaitersPage::statusText(&context, on, WaiterStatus{}), u"Starting…"_qs);
    EXPECT_EQ(WaitersPage::statusText(&context, on, WaiterStatus{std::nullopt, u"busy"_qs}),
              u"Could not start: busy"_qs);
}

} // namespace
} // namespace zarvo::test
