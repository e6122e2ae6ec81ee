/*
 * Renders the floor plan, the retail home, the table and split dialogs and the order actions for
 * saved screens. Each saveScreens call gets a function that builds its subject, written so that it
 * can run repeatedly: it first clears away what the previous run left. The steps share one till,
 * so bills and settings from earlier steps remain in later ones.
 */
#include "floor_fixture.h"

#include "ui/widgets/app_style.h"

namespace zarvo {
namespace {

using test::waitUntil;

class FloorScreens : public test::FloorFixture {
protected:
    FloorScreens()
    {
        // A floor with bills of every kind: one, several, an empty one.
        billAt(1, 18.5);
        billAt(2, 10.0);
        billAt(2, 10.0);
        billAt(2, 10.0);
        billAt(4, std::nullopt);
        billAt(6, 1240.75);
    }

    // Puts a fresh widget on the host screen in place of the last one.
    QWidget *onHost(QWidget *widget)
    {
        // The guarded pointer is null if the widget is already gone, which makes the delete
        // harmless.
        delete m_shown.data();
        m_shown = widget;
        widget->setParent(&hostScreen());
        widget->setGeometry(hostScreen().rect());
        widget->show();
        QCoreApplication::processEvents();
        return widget;
    }

    // Opens a dialog with `open` (a task that shows it) after closing the one before; gives the dialog.
    template <class T>
    QWidget *dialog(std::optional<QCoro::Task<T>> &task, const QString &key,
                    const std::function<QCoro::Task<T>()> &open)
    {
        // A task left from the previous run ends only when its dialog closes, so the dialog is
        // rejected before the task is finished; the other way round the wait would have nothing to
        // end it. The key must name a QDialog, as the cast is unchecked.
        if (task) {
            if (QWidget *old = find(key))
                static_cast<QDialog *>(old)->reject();
            finish(std::move(*task));
            task.reset();
        }
        // The task stays in the caller's optional, since the dialog is still open on return and
        // must be finished later.
        task.emplace(open());
        QDialog *shown = waitForDialog(key);
        QCoreApplication::processEvents();
        return shown;
    }

    QPointer<QWidget> m_shown;
};

TEST_F(FloorScreens, FloorCardRetailHomeAndDialogs)
{
    saveScreens(u"floor_card"_qs, [&] {
        return onHost(new FloorCard(scope(), m_session.uuid, floorsProvider(scope())->value().tablesOf(kMainHall),
                                    [](const RestaurantTable &) {}));
    });

    // Spaces the two sales seven minutes apart, so they do not share one time.
    clock().advance(std::chrono::minutes(12));
    billAt(std::nullopt, 23.4);
    clock().advance(std::chrono::minutes(7));
    billAt(std::nullopt, 7.5);
    saveScreens(u"retail_home"_qs,
                [&] { return onHost(new RetailHome(scope(), m_session.uuid, [](std::optional<LocalOrder>) {})); });
    delete m_shown.data();

    std::optional<QCoro::Task<std::optional<RestaurantTable>>> moving;
    saveScreens(u"move_table"_qs, [&] {
        return dialog<std::optional<RestaurantTable>>(
            moving, u"moveTable"_qs, [&] { return MoveTableDialog::ask(&hostScreen(), m_session.uuid, 1); });
    });
    find<QDialog>(u"moveTable"_qs)->reject();
    finish(std::move(*moving));

    // Switched on only here, so the bills made earlier carry no charge.
    setTillSettings(Json{{"service_charge", true}});
    const LocalOrder bill = billAt(5, std::nullopt);
    sell().addProduct(bill.uuid, product(kEspressoId), std::nullopt, 2.5);
    sell().addProduct(bill.uuid, product(8), std::nullopt, 3);
    sell().addProduct(bill.uuid, product(16));
    const std::vector<LocalOrderLine> lines =
        SplitBillDialog::movableLines(sell().linesOf(bill.uuid), kServiceChargeId);
    std::optional<QCoro::Task<std::optional<SellService::SplitRequest>>> splitting;
    saveScreens(u"split_bill"_qs, [&] {
        QWidget *shown = dialog<std::optional<SellService::SplitRequest>>(
            splitting, u"splitBill"_qs, [&] { return SplitBillDialog::ask(&hostScreen(), lines); });
        // Clicked inside the builder because each run opens a new dialog with nothing chosen yet.
        click(u"split.add.8"_qs);
        click(u"split.add.8"_qs);
        return shown;
    });
    find<QDialog>(u"splitBill"_qs)->reject();
    finish(std::move(*splitting));

    sell().setGuests(bill.uuid, 3);
    saveScreens(u"order_actions"_qs, [&] {
        // Deleting the stack clears its guarded pointer, so openOrder creates a new one instead of
        // piling another page on the old.
        delete m_stack.data();
        QCoreApplication::processEvents();
        openOrder(bill.uuid);
        return front();
    });
}

} // namespace
} // namespace zarvo
