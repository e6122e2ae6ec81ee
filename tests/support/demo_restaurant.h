#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zarvo::test {

class FakeBackOffice;

// A small sample restaurant for trying the till without a back office of one's own: two floors with their
// tables, about sixty products in six categories with painted pictures and recipes for a few dishes, a dozen
// customers, employees with PINs, cash, card and (in the dining room) customer-account payment methods, and two
// taxes. It is served by the fake back office of the tests; it is no part of the product.
struct DemoRestaurant {
    struct Employee {
        QString name;
        QString pin;
        QString role;
    };

    static constexpr int productCount = 60;
    // The customer-account payment method of the dining room.
    static constexpr int accountMethodId = 3;
    // Customers are numbered from here; the first two are the regulars who eat on account.
    static constexpr int firstCustomerId = 101;

    // The people of the restaurant and their PINs, as the demo prints them.
    static std::vector<Employee> employees();
    // The "/load" answer for one configuration (1: the dining room, 2: the take-away counter).
    static Json loadAnswer(std::int64_t configId);
    // A painted picture of one product, PNG in Base64; an empty text for an unknown id.
    static QByteArray productPicture(std::int64_t productId);
    // The two regulars, who eat on account.
    static std::vector<QString> regulars();
    // Makes `office` serve the restaurant: its configurations, "/load" and "/images". The office holds the
    // restaurant's records, so that what the till saves is served by later loads; it must outlive its serving.
    static void serveFrom(FakeBackOffice &office);
};

} // namespace zarvo::test
