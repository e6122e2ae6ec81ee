/*
 * Runs the master data load against a fake back office and a temporary store, and checks what a
 * run reports, what it leaves in the database and how it ends. follow() drives a LoadRun to its
 * end and collects its reports into a Followed, which the tests question by stage, outcome or
 * failure. The fixture stores a profile last loaded at kEarlier while its clock stands at
 * kLoadTime, so lastLoad() tells whether a run got as far as recording itself. Several tests
 * complete one load first and then check that a failed or cancelled one leaves masterData() as it
 * was.
 */
#include "sync/master_data_loader.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_data_repository.h"
#include "data/master_tables.h"
#include "sync/stale_sync_tracker.h"

#include "support/fake_back_office.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::runTask;

const DateTime kLoadTime = DateTime::fromStoredText(QStringLiteral("2026-03-10T12:00:00.000Z"));
const DateTime kEarlier = DateTime::fromStoredText(QStringLiteral("2026-03-01T08:00:00.000Z"));

// What one run reported and how it ended.
struct Followed {
    std::vector<LoadProgress> progress;
    ProgressRun::Outcome outcome = ProgressRun::Outcome::running;
    // Null unless the run failed; a cancelled run leaves it null as well.
    std::exception_ptr failure;

    // Merges neighbouring reports of one stage: downloading, downloading, saving gives
    // downloading, saving. A stage that came back later would appear a second time and so break
    // the comparison with the expected order.
    std::vector<LoadStage> stages() const
    {
        std::vector<LoadStage> seen;
        for (const LoadProgress &value : progress) {
            if (seen.empty() || seen.back() != value.stage)
                seen.push_back(value.stage);
        }
        return seen;
    }
    // Keeps the order of arrival, so front() and back() are the stage's first and last report.
    // Both need a stage that was reported at least once.
    std::vector<LoadProgress> of(LoadStage stage) const
    {
        std::vector<LoadProgress> found;
        for (const LoadProgress &value : progress) {
            if (value.stage == stage)
                found.push_back(value);
        }
        return found;
    }
    // Compares each report with the one before it. Equal values pass, and so does a run with fewer
    // than two reports, as the loop starts at the second.
    bool neverBackwards() const
    {
        for (size_t i = 1; i < progress.size(); ++i) {
            if (progress[i].overall() < progress[i - 1].overall())
                return false;
        }
        return true;
    }
    // The failure's text, for assertion messages.
    std::string why() const
    {
        // An exception_ptr cannot be read directly; throwing it again is the way to its text.
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            return e.what();
        }
        return "no failure";
    }
    // Gives a copy of the failure if it is an E or derived from it. No failure and a failure of
    // another type both end in the logic_error, which is why EXPECT_NO_THROW around this call
    // works as a check of the type.
    template <class E> E failureAs() const
    {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        throw std::logic_error("the load did not fail as expected");
    }
};

// Runs the load to its end; `onProgress` may act on the run while it goes (cancel it, for one).
Followed follow(std::unique_ptr<LoadRun> run,
                const std::function<void(LoadRun &, const LoadProgress &)> &onProgress = {})
{
    Followed followed;
    LoadRun *raw = run.get();
    // Connected before runTask turns the event loop, so that the first report, connecting, is
    // caught. The report is stored before the callback acts on it, so one that leads to a cancel
    // is still in the list.
    QObject::connect(raw, &LoadRun::progressed, raw, [&followed, raw, &onProgress](const LoadProgress &value) {
        followed.progress.push_back(value);
        if (onProgress)
            onProgress(*raw, value);
    });
    runTask(run->ended(), 60s);
    // Copied out here because the run is destroyed once this function returns.
    followed.outcome = run->outcome();
    followed.failure = run->failure();
    return followed;
}

// Answers "/ping", then sends the head of a "/load" answer and cuts the connection in the middle of the body.
class CuttingServer {
public:
    // Works on bare sockets because the break must fall inside the body: the head announces the
    // full length, half of it follows, and then the connection closes. The client can thus tell
    // that bytes are missing.
    CuttingServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Peeking leaves the bytes in the socket. A request may arrive in pieces, and
                    // the next readyRead then sees it from its start again, until the blank line
                    // that ends the headers is there.
                    const QByteArray head = socket->peek(socket->bytesAvailable());
                    if (!head.contains("\r\n\r\n"))
                        return;
                    if (head.startsWith("GET")) {
                        // The 11 is the length of {"ok":true} and has to change with that text.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                                      "Connection: close\r\n\r\n{\"ok\":true}");
                    } else {
                        const QByteArray body = toJsonBytes(FakeBackOffice::loadAnswer(1, 200));
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
                    }
                    socket->flush();
                    // Closes only after the pending bytes are written, so the half body still goes
                    // out.
                    socket->disconnectFromHost();
                    // The peek left the request in the buffer; were it to stay, another readyRead
                    // would find the same head and answer it again.
                    socket->readAll();
                });
                // Deleted later and not at once, because the socket is still emitting its signal
                // at this point.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which address() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

class MasterDataLoaderTest : public ::testing::Test {
protected:
    MasterDataLoaderTest()
    {
        // Twenty pictures fit into one "/images" request. Tests that need several batches raise
        // the number to 250.
        m_fake.setLoadProducts(20);
        db().saveProfile(ServerProfilesCompanion::insert(OdooApi::normalizeBaseUrl(m_fake.address()), "admin", 2,
                                                         "Administrator", QStringLiteral("Demo Company"),
                                                         QStringLiteral("17.0"), std::optional<std::int64_t>(1),
                                                         std::optional<QString>(QStringLiteral("Restaurant")),
                                                         std::optional<std::int64_t>(), std::optional(kEarlier)));
    }

    AppDatabase &db() { return m_store.db(); }
    OdooApi api() const { return OdooApi(m_fake.address(), QStringLiteral("device-token-1")); }
    // Gives a new loader at each call. A run can outlive it: in "run = loader().run(1)" the loader
    // is gone at the end of the statement, before the load has done its work, so the run cannot
    // lean on it.
    MasterDataLoader loader() { return MasterDataLoader(api(), db(), m_clock.function()); }
    Followed load(std::int64_t configId = 1) { return follow(loader().run(configId)); }
    // A load that must complete.
    Followed loadDone()
    {
        Followed followed = load();
        // An ASSERT needs a function that returns void, so a failed load is reported here and the
        // test goes on.
        EXPECT_EQ(followed.outcome, ProgressRun::Outcome::done) << followed.why();
        return followed;
    }

    std::int64_t count(const QString &table)
    {
        // The table name is joined into the text because SQL takes no bound parameter in its
        // place.
        return db().rawSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).at(0).read<std::int64_t>("n");
    }
    // The local master data in a comparable form.
    QStringList masterData()
    {
        // Both queries are sorted, so lists taken before and after a load can be compared row by
        // row. Products give only their name, while the records give their whole stored text,
        // which also shows changes in other values.
        QStringList rows;
        for (const Product &product : db().select<Product>(Query().orderBy("id")))
            rows << product.displayName;
        for (const MasterRecord &record : db().select<MasterRecord>(Query().orderBy("model").orderBy("id")))
            rows << record.model + QLatin1Char(':') + record.data;
        return rows;
    }
    // Needs a stored profile, as the optional is read without a check. A test that clears the
    // profile must not call it.
    std::optional<DateTime> lastLoad() { return db().getProfile()->lastLoadAt; }

    test::TempStore m_store;
    FakeBackOffice m_fake;
    test::ManualClock m_clock{kLoadTime.microsSinceEpoch()};
};

TEST(LoadProgress, OverallFillsTheStageBands)
{
    struct Case {
        LoadProgress progress;
        double overall;
    };
    // The values fit these bands: downloading 0.05 to 0.45, saving 0.45 to 0.75, images 0.75 to 1.
    // Without a fraction a stage stands at the start of its band. Saving at 0.5 gives 0.45 + 0.5 *
    // 0.3 = 0.6, and images at 0.4 gives 0.75 + 0.4 * 0.25 = 0.85.
    const std::vector<Case> cases = {
        {{LoadStage::connecting, std::nullopt, ""}, 0.0},
        {{LoadStage::downloading, std::nullopt, "12 KB"}, 0.05},
        {{LoadStage::downloading, 1.0, ""}, 0.45},
        {{LoadStage::saving, 0.5, "product.product"}, 0.6},
        {{LoadStage::images, std::nullopt, ""}, 0.75},
        {{LoadStage::images, 0.4, "100 / 250"}, 0.85},
        {{LoadStage::done, 1.0, ""}, 1.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.progress.overall(), c.overall, 1e-12) << int(c.progress.stage);
}

TEST(LoadProgress, SizeLabels)
{
    EXPECT_EQ(MasterDataLoader::sizeLabel(0), QStringLiteral("0 KB"));
    EXPECT_EQ(MasterDataLoader::sizeLabel(512 * 1024), QStringLiteral("512 KB"));
    // One byte short of a megabyte is 1023.999 KB and rounds to 1024 KB: the unit changes with the
    // byte count, not with the rounded number.
    EXPECT_EQ(MasterDataLoader::sizeLabel(1048575), QStringLiteral("1024 KB"));
    EXPECT_EQ(MasterDataLoader::sizeLabel(1048576), QStringLiteral("1.0 MB"));
    // 3565158 / 1048576 is just under 3.4 and is rounded to one decimal.
    EXPECT_EQ(MasterDataLoader::sizeLabel(3565158), QStringLiteral("3.4 MB"));
}

TEST_F(MasterDataLoaderTest, ALoadWritesEverythingAndReportsEachStageInOrder)
{
    // A count other than zero, so that the zero checked at the end proves a reset.
    db().setValue(StaleSyncState::ticksKey(), "900");
    m_fake.setProductPictures(true);
    m_fake.setLoadProducts(250);

    const Followed followed = load();
    ASSERT_EQ(followed.outcome, ProgressRun::Outcome::done);
    EXPECT_EQ(followed.stages(), (std::vector{LoadStage::connecting, LoadStage::downloading, LoadStage::saving,
                                              LoadStage::images, LoadStage::done}));
    EXPECT_TRUE(followed.neverBackwards());
    EXPECT_EQ(followed.progress.front(), (LoadProgress{LoadStage::connecting, std::nullopt, ""}));
    EXPECT_EQ(followed.progress.back(), (LoadProgress{LoadStage::done, 1.0, ""}));
    EXPECT_EQ(followed.of(LoadStage::downloading).back().fraction, 1.0);
    EXPECT_TRUE(followed.of(LoadStage::downloading).back().label.endsWith(" KB"));
    const std::vector<LoadProgress> saving = followed.of(LoadStage::saving);
    // Saving opens at 0.0 without a label; the reports after it name the model, products first.
    EXPECT_EQ(saving.front(), (LoadProgress{LoadStage::saving, 0.0, ""}));
    EXPECT_EQ(saving.back().fraction, 1.0);
    EXPECT_EQ(saving[1].label, QStringLiteral("product.product"));
    const std::vector<LoadProgress> images = followed.of(LoadStage::images);
    // One report for each of the three batches, with the pictures done so far: 100 / 250 = 0.4 and
    // 200 / 250 = 0.8. There is no "250 / 250", since the done report follows.
    EXPECT_EQ(images, (std::vector<LoadProgress>{{LoadStage::images, 0.0, "0 / 250"},
                                                 {LoadStage::images, 0.4, "100 / 250"},
                                                 {LoadStage::images, 0.8, "200 / 250"}}));
    const std::vector<test::RecordedRequest> requests = m_fake.requestsTo("/images");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].json()["ids"].size(), 100u);
    // What is left of 250 after two batches of 100.
    EXPECT_EQ(requests[2].json()["ids"].size(), 50u);
    EXPECT_EQ(requests[2].json()["field"], "image_128");

    EXPECT_EQ(count("products"), 250);
    EXPECT_EQ(count("images"), 250);
    EXPECT_EQ(db().getValue("pos.mode"), QStringLiteral("restaurant"));
    EXPECT_TRUE(db().getValue("pos.settings").has_value());
    EXPECT_EQ(db().getValue("pos.recipes"), QStringLiteral("{}"));
    EXPECT_FALSE(db().getValue("company.logo").value_or("").isEmpty());
    const ServerProfile profile = *db().getProfile();
    EXPECT_EQ(profile.configId, 1);
    EXPECT_EQ(profile.sessionId, 1);
    EXPECT_EQ(profile.lastLoadAt, kLoadTime);
    // The load updates the seeded profile and does not build a new one, so the login survives.
    EXPECT_EQ(profile.login, QStringLiteral("admin"));
    // The reset does two things: the count goes to zero and the high-water time moves to the time
    // of the load.
    EXPECT_EQ(StaleSyncState::load(db()), (StaleSyncState{0min, kLoadTime}));
}

TEST_F(MasterDataLoaderTest, PicturesAreFetchedAgainOnlyWhenMissingOrChanged)
{
    m_fake.setProductPictures(true);
    loadDone();
    ASSERT_EQ(m_fake.requestsTo("/images").size(), 1u);

    // Nothing changed: no picture is asked for, and the stream goes from saving straight to done.
    m_fake.clearRequests();
    const Followed again = load();
    EXPECT_EQ(again.stages(),
              (std::vector{LoadStage::connecting, LoadStage::downloading, LoadStage::saving, LoadStage::done}));
    EXPECT_TRUE(m_fake.requestsTo("/images").empty());

    // Only the products' write date changes, which is enough to make the stored pictures count as
    // outdated.
    m_fake.setProductWriteDate("2026-02-02 09:30:00");
    loadDone();
    ASSERT_EQ(m_fake.requestsTo("/images").size(), 1u);
    // The stored picture takes over the new date; with the old one it would be fetched again at
    // the next load.
    EXPECT_EQ(db().selectSingle<StoredImage>(Query().eq("id", 3)).writeDate, QStringLiteral("2026-02-02 09:30:00"));
}

TEST_F(MasterDataLoaderTest, AbsentMembersKeepTheStoredValuesButAnAbsentLogoRemovesIt)
{
    db().setValue("pos.mode", "retail");
    db().setValue("pos.recipes", R"({"42":[]})");
    loadDone();
    // The complete load has stored settings, which the second load, whose answer has none, must
    // leave alone.
    const QString settings = *db().getValue("pos.settings");

    Json answer = FakeBackOffice::loadAnswer(1, 5);
    answer.erase("mode");
    answer.erase("settings");
    answer.erase("recipes");
    answer.erase("company_logo");
    // Set again because the load above has replaced both. A kept value can now be told from one
    // that a load wrote.
    db().setValue("pos.mode", "retail");
    db().setValue("pos.recipes", R"({"42":[]})");
    m_fake.answer("/load", 200, answer);
    loadDone();
    EXPECT_EQ(db().getValue("pos.mode"), QStringLiteral("retail"));
    EXPECT_EQ(db().getValue("pos.settings"), settings);
    EXPECT_EQ(db().getValue("pos.recipes"), QStringLiteral(R"({"42":[]})"));
    // The key remains with an empty text: an empty optional would not compare equal to a QString.
    EXPECT_EQ(db().getValue("company.logo"), QString());
    // The members left out do not hold up the rest: five products have replaced the twenty.
    EXPECT_EQ(count("products"), 5);
}

TEST_F(MasterDataLoaderTest, AFailedPictureBatchEndsThePicturesButNotTheLoad)
{
    m_fake.setProductPictures(true);
    m_fake.setLoadProducts(250);
    int batches = 0;
    m_fake.on("/images", [&batches](const test::RecordedRequest &request) {
        // The second of three batches fails. The 100 pictures of the first are kept and the third
        // is not asked for, hence a final count of two.
        if (++batches == 2)
            return HttpResponse::json(500, Json{{"error", {{"code", "server_error"}, {"message", "Image cache"}}}});
        Json images = Json::object();
        const Json body = request.json();
        for (const Json &id : body["ids"])
            images[id.dump()] = "iVBORw0KGgo=";
        return HttpResponse::json(200, Json{{"images", images}});
    });
    // The message handler is a plain function pointer, so its lambda can capture nothing and
    // reaches the list only because it is static. A static list outlives the test, hence the
    // clear() before use.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; });
    const Followed followed = load();
    // Put back before the checks, so that an early return from the test could not leave the
    // handler installed.
    qInstallMessageHandler(previous);

    EXPECT_EQ(followed.outcome, ProgressRun::Outcome::done);
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(count("images"), 100);
    EXPECT_EQ(followed.of(LoadStage::images).size(), 2u);
    EXPECT_EQ(lastLoad(), kLoadTime);
    EXPECT_TRUE(messages.contains("Image download failed: ApiException(server_error, 500): Image cache"))
        << messages.join('\n').toStdString();
}

TEST_F(MasterDataLoaderTest, AnUnreadablePictureAnswerEndsTheLoadBeforeItIsRecorded)
{
    m_fake.setProductPictures(true);
    // A refused batch is logged and passed over, but an answer that cannot be decoded fails the
    // load. Pictures come after the master data is stored and before the profile is updated, so
    // the new products stay while the load time remains the old one.
    m_fake.answer("/images", 200, Json{{"images", {{"1", "not base64 !"}}}});
    const Followed followed = load();
    EXPECT_EQ(followed.outcome, ProgressRun::Outcome::failed);
    EXPECT_NO_THROW(followed.failureAs<FormatException>());
    EXPECT_EQ(count("products"), 20); // the new master data stays
    EXPECT_EQ(lastLoad(), kEarlier);
}

TEST_F(MasterDataLoaderTest, FailedDownloadsLeaveThePreviousMasterDataWhole)
{
    loadDone();
    const QStringList before = masterData();
    const QString settings = *db().getValue("pos.settings");
    // Set after the good load, which would have reset it. If 77 still stands after each case, a
    // failed load does not touch the count.
    db().setValue(StaleSyncState::ticksKey(), "77");

    struct Case {
        const char *name;
        std::function<void(FakeBackOffice &)> arrange;
        const char *code; // an ApiException's code, or "" for a format failure
    };
    const std::vector<Case> cases = {
        {"server down at ping", [](FakeBackOffice &f) { f.answerRaw("/ping", 502, "Bad gateway"); }, "server_error"},
        {"not JSON", [](FakeBackOffice &f) { f.answerRaw("/load", 200, "<html>maintenance</html>"); }, "server_error"},
        {"truncated JSON",
         [](FakeBackOffice &f) {
             // The JSON stops 100 bytes early but the answer itself is delivered, so parsing fails
             // and the code is server_error. A broken connection, as CuttingServer makes it, gives
             // unreachable instead.
             const QByteArray body = toJsonBytes(FakeBackOffice::loadAnswer(1, 50));
             f.answerRaw("/load", 200, body.left(body.size() - 100), "application/json");
         },
         "server_error"},
        {"no data",
         [](FakeBackOffice &f) {
             f.answer("/load", 200, Json{{"config_id", 1}, {"session_id", 1}});
         },
         ""},
        {"data of the wrong shape",
         [](FakeBackOffice &f) {
             // This is valid JSON that parses, so the failure comes from reading its shape: a
             // FormatException and not an ApiException.
             f.answer("/load", 200, Json{{"config_id", 1}, {"session_id", 1}, {"data", 5}});
         },
         ""},
        {"revoked token", [](FakeBackOffice &f) { f.credentials().deviceToken = "another"; }, "invalid_token"},
    };
    for (const Case &c : cases) {
        // Undoes the case before, both its overrides and its token, so that each case fails for
        // its own reason.
        m_fake.clearOverrides();
        m_fake.credentials().deviceToken = "device-token-1";
        c.arrange(m_fake);
        const Followed followed = load();
        EXPECT_EQ(followed.outcome, ProgressRun::Outcome::failed) << c.name;
        if (std::string(c.code).empty()) {
            EXPECT_NO_THROW(followed.failureAs<FormatException>()) << c.name;
        } else {
            EXPECT_EQ(followed.failureAs<ApiException>().code(), QString(c.code)) << c.name;
        }
        EXPECT_EQ(masterData(), before) << c.name;
        EXPECT_EQ(lastLoad(), kLoadTime) << c.name;
        EXPECT_EQ(db().getValue("pos.settings"), settings) << c.name;
        EXPECT_EQ(StaleSyncState::load(db()).ticks, 77min) << c.name;
    }
}

TEST_F(MasterDataLoaderTest, AConnectionCutMidAnswerFailsAsUnreachable)
{
    loadDone();
    const QStringList before = masterData();
    CuttingServer cutting;
    // Built by hand because loader() is tied to the fake back office's address. The ping succeeds
    // on this server, so the failure comes from the "/load" answer that breaks off.
    const Followed followed = follow(MasterDataLoader(OdooApi(cutting.address(), "token"), db()).run(1));
    EXPECT_EQ(followed.outcome, ProgressRun::Outcome::failed);
    EXPECT_EQ(followed.failureAs<ApiException>().code(), QStringLiteral("unreachable"));
    EXPECT_EQ(masterData(), before);
    EXPECT_EQ(lastLoad(), kLoadTime);
}

TEST_F(MasterDataLoaderTest, ASnapshotThatCannotBeStoredIsRolledBack)
{
    loadDone();
    const QStringList before = masterData();
    Json answer = FakeBackOffice::loadAnswer(1, 30);
    // The last of 30 rows gets a text as its id. The 29 good rows before it would show up in
    // masterData() if the write were not undone as a whole.
    answer["data"]["product.product"]["data"][29]["id"] = "thirty";
    m_fake.answer("/load", 200, answer);
    const Followed followed = load();
    EXPECT_EQ(followed.outcome, ProgressRun::Outcome::failed);
    EXPECT_NO_THROW(followed.failureAs<MasterDataError>());
    EXPECT_EQ(masterData(), before);
    EXPECT_EQ(lastLoad(), kLoadTime);
}

TEST_F(MasterDataLoaderTest, CancelledDuringTheDownloadChangesNothing)
{
    loadDone();
    const QStringList before = masterData();
    m_fake.setLoadProducts(3000);
    // One hour on, so a cancelled load that recorded itself would show a time other than
    // kLoadTime.
    m_clock.advance(1h);
    const Followed followed = follow(loader().run(1), [](LoadRun &run, const LoadProgress &progress) {
        if (progress.stage == LoadStage::downloading)
            run.cancel();
    });
    EXPECT_EQ(followed.outcome, ProgressRun::Outcome::cancelled);
    EXPECT_EQ(followed.failure, nullptr);
    // Nothing is reported after the cancel, not even a closing stage.
    EXPECT_EQ(followed.progress.back().stage, LoadStage::downloading);
    EXPECT_EQ(masterData(), before);
    EXPECT_EQ(lastLoad(), kLoadTime);
}

TEST_F(MasterDataLoaderTest, CancelledWhileSavingKeepsTheSnapshotAndDoesNothingAfterIt)
{
    db().setValue("pos.mode", "retail");
    const Followed followed = follow(loader().run(1), [](LoadRun &run, const LoadProgress &progress) {
        // Saving reports 0.0 first, so the cancel comes at its very start. The snapshot is still
        // written in full, 20 products, but the steps after it are skipped: the mode stays
        // "retail" and the load time stays kEarlier.
        if (progress.stage == LoadStage::saving)
            run.cancel();
    });
    EXPECT_EQ(followed.outcome, ProgressRun::Outcome::cancelled);
    EXPECT_EQ(count("products"), 20);
    EXPECT_EQ(db().getValue("pos.mode"), QStringLiteral("retail"));
    EXPECT_EQ(lastLoad(), kEarlier);
}

TEST_F(MasterDataLoaderTest, ARunCancelledBeforeItStartsSendsNothingAndAGoneRunStopsTheLoad)
{
    std::unique_ptr<LoadRun> run = loader().run(1);
    // run() sends nothing by itself; the work starts once the event loop turns, which leaves room
    // to cancel. ended() completes for such a run too.
    run->cancel();
    runTask(run->ended());
    EXPECT_EQ(run->outcome(), ProgressRun::Outcome::cancelled);
    EXPECT_TRUE(m_fake.requests().empty());

    // The screen goes away while the load waits for the server.
    run = loader().run(1);
    LoadRun *raw = run.get();
    // The first report destroys the run from within its own signal, so the load has to carry on
    // without touching it again.
    QObject::connect(raw, &LoadRun::progressed, raw, [&run](const LoadProgress &) { run.reset(); });
    // The cancelled run sent nothing, so the first request recorded belongs to the second run.
    ASSERT_TRUE(test::waitUntil([this] { return !m_fake.requests().empty(); }));
    ASSERT_TRUE(test::waitUntil([&run] { return !run; }));
    // The abandoned load has had its answer once the back office's connection is gone; then it ends.
    ASSERT_TRUE(test::waitUntil([this] { return m_fake.server().openConnections() == 0; }));
    // Work on pool threads may still be finishing, and its results come back through the event
    // loop. Both are let run out before the store is checked, or a late write would go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(count("products"), 0);
    EXPECT_EQ(lastLoad(), kEarlier);
}

TEST_F(MasterDataLoaderTest, WithoutAProfileTheMasterDataIsReplacedButNothingIsRecorded)
{
    // A missing profile is no failure: the load still ends as done, and it does not create one.
    db().clearProfile();
    loadDone();
    EXPECT_EQ(count("products"), 20);
    EXPECT_FALSE(db().getProfile().has_value());
}

TEST_F(MasterDataLoaderTest, TheStaleSyncCountIsResetBeforeTheProfileRecordsTheLoad)
{
    db().setValue(StaleSyncState::ticksKey(), "5000");
    std::optional<StaleSyncState> seenWithTheLoad;
    // Takes the stale state at the first moment the profile shows the new load time. Anyone
    // reacting to that change must already find the count at zero; in the opposite order they
    // would weigh the new load against the old count of 5000.
    QObject::connect(&db(), &AppDatabase::tablesChanged, &db(), [this, &seenWithTheLoad](const TableSet &tables) {
        if (tables.contains(ServerProfile::table().name()) && lastLoad() == kLoadTime && !seenWithTheLoad)
            seenWithTheLoad = StaleSyncState::load(db());
    });
    loadDone();
    ASSERT_TRUE(seenWithTheLoad.has_value());
    EXPECT_EQ(*seenWithTheLoad, (StaleSyncState{0min, kLoadTime}));
    EXPECT_EQ(StalePolicy(1).evaluate(seenWithTheLoad->highWater, kLoadTime, seenWithTheLoad->ticks, kLoadTime),
              StaleCause::ok);
}

} // namespace
} // namespace zarvo
