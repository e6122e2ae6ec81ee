/*
 * Checks how notices are parsed, stored, filtered and dismissed, working on a real AppDatabase
 * rather than a mock. Lists go in through save or straight under their storage keys, and come back
 * either as a fresh read or through a watched value that has to follow later writes. Results are
 * mostly compared as dismiss keys, id and version joined by "@", so one comparison covers which
 * notices show, in which version and in which order.
 */
#include "sync/notices.h"

#include "data/app_database.h"
#include "sync/api_exception.h"

#include "support/temp_store.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

Json notice(std::int64_t id, const std::string &version, const std::string &message, bool dismissible = true)
{
    return Json{{"id", id}, {"version", version}, {"message", message}, {"dismissible", dismissible}};
}

std::vector<QString> keysOf(const std::vector<Notice> &notices)
{
    std::vector<QString> keys;
    for (const Notice &shown : notices)
        keys.push_back(shown.dismissKey());
    return keys;
}

class NoticesTest : public ::testing::Test {
protected:
    AppDatabase &db() { return m_store.db(); }
    std::vector<QString> shown() { return keysOf(Notices::current(db())); }

    // GoogleTest builds a new fixture for each test, so hashes and dismissals stored by one test
    // do not reach the next.
    test::TempStore m_store;
};

TEST_F(NoticesTest, ReadsEveryMemberWithItsDefault)
{
    const Notice full =
        Notice::fromJson(Json::parse(R"({"id": 12, "version": "3", "title": "Hello", "message": "Open late",
        "style": "warning", "background": "#FFEEAA", "color": "#222222", "icon": "clock",
        "link_url": "https://example.com", "link_label": "More", "dismissible": false})"));
    EXPECT_EQ(full.id, 12);
    EXPECT_EQ(full.title, "Hello");
    EXPECT_EQ(full.style, "warning");
    EXPECT_EQ(full.background, "#FFEEAA");
    EXPECT_EQ(full.color, "#222222");
    EXPECT_EQ(full.icon, "clock");
    EXPECT_EQ(full.linkUrl, "https://example.com");
    EXPECT_EQ(full.linkLabel, "More");
    EXPECT_FALSE(full.dismissible);
    EXPECT_EQ(full.dismissKey(), "12@3");

    // Only the id is given here. A missing version leaves nothing after the "@", and the numeric
    // version 7 below is read as the text "7".
    const Notice bare = Notice::fromJson(Json{{"id", 4}});
    EXPECT_EQ(bare.style, "info");
    EXPECT_EQ(bare.icon, "info");
    EXPECT_TRUE(bare.dismissible);
    EXPECT_EQ(bare.dismissKey(), "4@");
    EXPECT_EQ(Notice::fromJson(Json{{"id", 4}, {"version", 7}}).dismissKey(), "4@7");

    EXPECT_THROW(Notice::fromJson(Json{{"id", "4"}}), FormatException);
    EXPECT_THROW(Notice::fromJson(Json::array()), FormatException);
}

TEST_F(NoticesTest, SavedOnlyUnderANewHash)
{
    Notices::save(db(), Json::array({notice(1, "1", "First")}), "h1");
    EXPECT_EQ(shown(), (std::vector<QString>{"1@1"}));
    EXPECT_EQ(db().getValue(Notices::hashKey()), "h1");

    // The same hash leaves the list whatever comes with it; no hash, or a list that is not one, changes nothing.
    Notices::save(db(), Json::array({notice(2, "1", "Second")}), "h1");
    Notices::save(db(), Json::array({notice(3, "1", "Third")}), nullptr);
    Notices::save(db(), Json::object(), "h9");
    EXPECT_EQ(shown(), (std::vector<QString>{"1@1"}));
    EXPECT_EQ(db().getValue(Notices::hashKey()), "h1");

    // An empty list under a new hash clears the bar.
    Notices::save(db(), Json::array(), "h2");
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(db().getValue(Notices::listKey()), "[]");
}

TEST_F(NoticesTest, ShowsThoseWithAMessageLessTheDismissedOnes)
{
    // The watch is taken before anything is saved and used to the end, so each later check also
    // proves that it follows writes to the list and to the dismissals.
    const auto watched = Notices::watch(db());
    EXPECT_TRUE(watched->value().empty());
    Notices::save(db(),
                  Json::array({notice(12, "3", "Inventory tonight"), notice(13, "1", "   "),
                               notice(14, "1", "Card terminal down", false)}),
                  "h1");
    EXPECT_EQ(keysOf(watched->value()), (std::vector<QString>{"12@3", "14@1"}));

    Notices::dismiss(db(), Notice::fromJson(notice(12, "3", "Inventory tonight")));
    // Notice 14 is not dismissible, so dismissing it must leave it on show, unlike notice 12 just
    // before.
    Notices::dismiss(db(), Notice::fromJson(notice(14, "1", "Card terminal down", false)));
    EXPECT_EQ(keysOf(watched->value()), (std::vector<QString>{"14@1"}));

    // A new version of a dismissed notice shows again.
    Notices::save(db(), Json::array({notice(12, "4", "Inventory tonight, later")}), "h2");
    EXPECT_EQ(keysOf(watched->value()), (std::vector<QString>{"12@4"}));
}

TEST_F(NoticesTest, RemembersTheLastFiftyDismissals)
{
    Notices::save(db(), Json::array({notice(1, "1", "Oldest"), notice(2, "1", "Next")}), "h1");
    // Dismissing 51 keys is one more than is kept, so "1@1" drops out and "2@1" becomes the
    // oldest.
    for (int id = 1; id <= 51; ++id)
        Notices::dismiss(db(), Notice::fromJson(notice(id, "1", "x")));
    // Dismissing a key again keeps its place.
    Notices::dismiss(db(), Notice::fromJson(notice(30, "1", "x")));
    const Json kept = Json::parse(db().getValue(Notices::dismissedKey())->toStdString());
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), "2@1");
    EXPECT_EQ(kept.back(), "51@1");
    // With its dismissal forgotten, notice 1 shows again, while notice 2 is still hidden.
    EXPECT_EQ(shown(), (std::vector<QString>{"1@1"}));
}

TEST_F(NoticesTest, StoredTextsThatCannotBeRead)
{
    const auto watched = Notices::watch(db());
    db().setValue(Notices::listKey(), "not json");
    EXPECT_TRUE(watched->value().empty());
    EXPECT_FALSE(watched->hasError());

    // Each text is valid JSON of the wrong shape: an object, an array of numbers, and a notice
    // whose id is text. These give an error, whereas text that is not JSON gave an empty list
    // without one.
    for (const char *stored : {R"({"id": 1})", R"([1, 2])", R"([{"id": "1", "message": "x"}])"}) {
        db().setValue(Notices::listKey(), stored);
        EXPECT_TRUE(watched->hasError()) << stored;
    }

    // Dismissals that cannot be read count as none.
    db().setValue(Notices::listKey(), QString::fromStdString(Json::array({notice(1, "1", "Shown")}).dump()));
    // The single number spoils the whole list: "1@1" is in it, yet notice 1 still shows.
    db().setValue(Notices::dismissedKey(), R"(["1@1", 2])");
    EXPECT_EQ(keysOf(watched->value()), (std::vector<QString>{"1@1"}));
}

} // namespace
} // namespace zarvo
