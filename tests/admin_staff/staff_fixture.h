#pragma once

#include "admin/admin_fixture.h"

#include "base/sha1.h"
#include "ui/admin/approvals_page.h"
#include "ui/admin/employee_dialog.h"
#include "ui/admin/employees_page.h"
#include "ui/admin/permissions_page.h"
#include "ui/admin/waiters_page.h"

#include <QCheckBox>
#include <QDialog>

#include <map>

namespace zarvo::test {

// The admin fixture whose back office keeps employees the way the real one does: a save answers the whole stored
// employee (role, PIN digest and badge digest as "_role", "_pin", "_barcode"), and an archive answers it as
// inactive.
class StaffFixture : public AdminFixture {
protected:
    StaffFixture()
    {
        for (const Employee &employee : db().select<Employee>(Query()))
            m_records[employee.id] = Json{{"id", employee.id},
                                          {"name", employee.name},
                                          {"_role", employee.role},
                                          {"_pin", employee.pinHash ? Json(*employee.pinHash) : Json()},
                                          {"_barcode", employee.barcodeHash ? Json(*employee.barcodeHash) : Json()}};
        backOffice().on(QStringLiteral("/employees"), [this](const RecordedRequest &request) {
            const Json body = request.json();
            const Json values = body.value("values", Json::object());
            const std::int64_t id = body.contains("id") ? body["id"].get<std::int64_t>() : m_nextId++;
            Json &record = m_records[id];
            record["id"] = id;
            for (const auto &[key, value] : values.items()) {
                if (key == "pin")
                    record["_pin"] = sha1Hex(value.get<QString>());
                else if (key == "barcode")
                    record["_barcode"] = sha1Hex(value.get<QString>());
                else if (key == "role")
                    record["_role"] = value;
                else
                    record[key] = value;
            }
            return HttpResponse::json(200, Json{{"employee", record}});
        });
    }

    // The values of every employee request the back office received, in order.
    std::vector<Json> employeeRequests()
    {
        std::vector<Json> sent;
        for (const RecordedRequest &request : backOffice().requestsTo(QStringLiteral("/employees")))
            sent.push_back(request.json());
        return sent;
    }

    std::optional<Employee> stored(std::int64_t id)
    {
        for (const Employee &employee : db().select<Employee>(Query()))
            if (employee.id == id)
                return employee;
        return std::nullopt;
    }

    // Opens the dialog from the page: a row, or "New employee" without an id.
    EmployeeDialog *openEditor(std::optional<std::int64_t> id = std::nullopt)
    {
        click(id ? QStringLiteral("employee.%1").arg(*id) : QStringLiteral("employees.new"));
        m_dialog = qobject_cast<EmployeeDialog *>(waitForDialog(QStringLiteral("employee")));
        return m_dialog;
    }

    // Presses a button of the dialog and waits until the save it started has ended.
    void press(const QString &key)
    {
        click(key);
        EXPECT_TRUE(waitUntil([this] { return !m_dialog || !m_dialog->isVisible() || !m_dialog->busy(); }));
        QCoreApplication::processEvents();
    }
    bool editorOpen() const { return m_dialog && m_dialog->isVisible(); }
    // The dialog's error line, empty while it shows none.
    QString editorError() const
    {
        if (!m_dialog)
            return {};
        auto *line = m_dialog->findChild<QLabel *>(QStringLiteral("employee.error"));
        return line && !line->isHidden() ? line->text() : QString();
    }

    QPointer<EmployeeDialog> m_dialog;

    std::map<std::int64_t, Json> m_records;
    std::int64_t m_nextId = 2000;
};

} // namespace zarvo::test
