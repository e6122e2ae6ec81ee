/*
 * Drives the customer picker dialog through its search, choice, cancel and empty states, and
 * checks the list loaded behind it. The tests store partner records as JSON, then open() starts
 * the picker as a coroutine that stays suspended while the test types, clicks or presses Escape.
 * Closing the dialog resumes it, and the result lands in fixture members that the test reads after
 * waiting for m_done.
 */
#include "payment_fixture.h"

#include <QLineEdit>

namespace zarvo {
namespace {

using test::waitUntil;

class CustomerPicker : public test::PaymentFixture {
protected:
    // Opens the picker over the host screen; the test then drives it and reads the outcome.
    void open()
    {
        // A test may open the picker twice. A leftover true in m_done would end the next wait at
        // once, and a leftover customer would pass for the new result.
        m_outcome.reset();
        m_done = false;
        // The fixture comes in as a parameter, not a capture: parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone once open()
        // returns.
        auto pick = [](CustomerPicker *self) -> QCoro::Task<> {
            self->m_outcome = co_await pickCustomer(&self->hostScreen(), self->db());
            self->m_done = true;
        };
        m_task.emplace(pick(this));
        m_dialog = dynamic_cast<CustomerPickerDialog *>(waitForDialog(u"customer"_qs));
        ASSERT_NE(m_dialog, nullptr);
    }

    std::vector<std::int64_t> shownIds()
    {
        std::vector<std::int64_t> ids;
        for (const CustomerRef &customer : m_dialog->shownCustomers())
            ids.push_back(customer.id);
        return ids;
    }

    void search(const QString &text)
    {
        auto *field = find<QLineEdit>(u"customer.search"_qs);
        ASSERT_NE(field, nullptr);
        field->setText(text);
        QCoreApplication::processEvents(); // rows added to a shown list show on the next turn
    }

    std::optional<QCoro::Task<>> m_task;
    // Empty both while the dialog is open and after a cancel; only m_done tells the two apart.
    std::optional<CustomerRef> m_outcome;
    bool m_done = false;
    // Turns null by itself once the dialog is destroyed.
    QPointer<CustomerPickerDialog> m_dialog;
};

// Names sort without regard to case, and a nameless record shows as its id, "#3". The mobile
// stands in for a null or absent phone, but not for a false one: record 4 ends with no phone
// despite its mobile.
TEST_F(CustomerPicker, LoadsNamesPhonesAndOrder)
{
    addCustomer(1, Json{{"name", "zaid"}, {"phone", "0501"}});
    addCustomer(2, Json{{"name", "Amina"}, {"phone", nullptr}, {"mobile", "0777 123"}});
    addCustomer(3, Json{{"phone", 5551234}});
    addCustomer(4, Json{{"name", "Éclair"}, {"phone", false}, {"mobile", "0888"}});
    addCustomer(5, Json{{"name", "amina"}});
    addCustomer(6, Json{{"name", nullptr}, {"mobile", "0999"}});
    // Valid JSON that is no object, and text that is no JSON, are both left out without losing the
    // other customers.
    db().insert(MasterRecordsCompanion::insert(u"res.partner"_qs, 7, u"[1, 2]"_qs));
    db().insert(MasterRecordsCompanion::insert(u"res.partner"_qs, 8, u"not json"_qs));

    const std::vector<CustomerRef> customers = loadCustomers(db());
    const std::vector<CustomerRef> expected = {
        {3, u"#3"_qs, std::nullopt},
        {6, u"#6"_qs, u"0999"_qs},
        {2, u"Amina"_qs, u"0777 123"_qs},
        {5, u"amina"_qs, std::nullopt},
        {1, u"zaid"_qs, u"0501"_qs},
        {4, u"Éclair"_qs, std::nullopt}, // "é" sorts after every Latin letter by its code
    };
    EXPECT_EQ(customers, expected);
}

TEST_F(CustomerPicker, FirstHundredAndSearchReachesTheRest)
{
    // Padding makes text order equal number order; unpadded, "Customer 10" would sort before
    // "Customer 2".
    for (int id = 1; id <= 250; ++id)
        addCustomer(id, Json{{"name", QStringLiteral("Customer %1").arg(id, 3, 10, QLatin1Char('0')).toStdString()},
                             {"phone", QStringLiteral("05%1").arg(id, 8, 10, QLatin1Char('0')).toStdString()}});
    open();
    std::vector<std::int64_t> first;
    for (int id = 1; id <= 100; ++id)
        first.push_back(id);
    EXPECT_EQ(shownIds(), first);
    EXPECT_TRUE(shown(u"customer.100"_qs));
    EXPECT_FALSE(shown(u"customer.101"_qs));

    // Matches 240 to 249, all beyond the first hundred rows; "Customer 024" stays out because of
    // its zero.
    search(u"CUSTOMER 24"_qs);
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{240, 241, 242, 243, 244, 245, 246, 247, 248, 249}));
    search(u"  00000250 "_qs); // a phone fragment with blanks around it
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{250}));
    expectLeftToRight(find(u"customer.250.phone"_qs));
    click(u"customer.250"_qs);
    ASSERT_TRUE(waitUntil([&] { return m_done; }));
    ASSERT_TRUE(m_outcome);
    EXPECT_EQ(m_outcome->id, 250);
    EXPECT_EQ(m_outcome->name, u"Customer 250"_qs);
}

TEST_F(CustomerPicker, MobileMatchesAndCancelGivesNone)
{
    addCustomer(1, Json{{"name", "Huda"}, {"phone", nullptr}, {"mobile", "0777 123 456"}});
    addCustomer(2, Json{{"name", "Huda"}, {"phone", 77712}});
    addCustomer(3, Json{{"name", "Omar"}, {"phone", "0500 777 123"}});
    open();
    search(u"777 123"_qs);
    // Customer 1 matches by its mobile, customer 3 by the middle of its phone.
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{1, 3}));
    search(u"huda"_qs);
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{1, 2})) << "two customers of one name, each its own row";
    // A phone stored as a number is not taken as one, so the row has no phone label.
    EXPECT_FALSE(shown(u"customer.2.phone"_qs));
    click(u"customer.cancel"_qs);
    ASSERT_TRUE(waitUntil([&] { return m_done; }));
    EXPECT_FALSE(m_outcome);

    open();
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return m_done; }));
    EXPECT_FALSE(m_outcome);
}

TEST_F(CustomerPicker, AnEmptyListSaysWhy)
{
    // No customer at all.
    open();
    EXPECT_TRUE(shownIds().empty());
    EXPECT_EQ(textOf(u"customer.empty"_qs), u"No customers yet. Customers are added on the server."_qs);
    saveScreens(u"customer_picker_empty"_qs, [&] { return static_cast<QWidget *>(m_dialog.data()); });
    click(u"customer.cancel"_qs);
    ASSERT_TRUE(waitUntil([&] { return m_done; }));

    // None that matches the search; the note goes as soon as one does.
    addCustomer(1, Json{{"name", "Huda"}});
    open();
    EXPECT_FALSE(shown(u"customer.empty"_qs));
    search(u"zz"_qs);
    EXPECT_EQ(textOf(u"customer.empty"_qs), u"No customer matches the search."_qs);
    search(u"hu"_qs);
    EXPECT_FALSE(shown(u"customer.empty"_qs));
    click(u"customer.cancel"_qs);
    ASSERT_TRUE(waitUntil([&] { return m_done; }));
}

TEST_F(CustomerPicker, Screenshots)
{
    const char *names[] = {"Huda Al-Amin",  "Omar Farouk", "سارة الحربي",
                           "Khalid Nasser", "Lina Haddad", "محمد العتيبي"};
    int id = 0;
    for (const char *name : names) {
        ++id;
        Json record{{"name", name}};
        // Ids 3 and 6 get no phone, so the pictures show both kinds of row.
        if (id % 3)
            record["phone"] = QStringLiteral("+966 5%1 234 567").arg(id).toStdString();
        addCustomer(id, record);
    }
    saveScreens(u"customer_picker"_qs, [&] {
        if (m_dialog)
            m_dialog->reject();
        // On the first call no task exists, so the wait ends at once; later it lets the rejected
        // picker finish before open() resets the members.
        waitUntil([&] { return m_done || !m_task; });
        open();
        return static_cast<QWidget *>(m_dialog.data());
    });
    // The coroutine writes through a pointer to the fixture, so it is finished before the test
    // ends.
    m_dialog->reject();
    waitUntil([&] { return m_done; });
}

} // namespace
} // namespace zarvo
