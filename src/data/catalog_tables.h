/*
 * Declares seven pairs of plain structs for the catalogue. In each pair the row struct holds a
 * complete record in ordinary fields, while its companion repeats those fields wrapped in Value,
 * so that a record can be described with some columns left out. The row's static table() returns
 * the shared description that ties the two together by column, and the companion's insert() builds
 * a record from the required values plus whatever else is given.
 */
#pragma once

#include "data/table.h"

#include <optional>

namespace zarvo {

// Needed because PosCategory names the companion in the return type of table() before it is
// defined. An incomplete type is enough for a reference to Table.
struct PosCategoriesCompanion;

// A POS category of the catalogue.
struct PosCategory {
    // Zero is only the starting value of a row built in code; the field cannot tell an unset id
    // from a real 0.
    std::int64_t id = 0;
    QString name;
    // Empty means that there is no parent, which keeps a top-level category apart from one whose
    // parent has id 0.
    std::optional<std::int64_t> parentId;
    std::int64_t sequence = 0;
    std::optional<std::int64_t> color;
    bool hasImage = false;

    static const Table<PosCategory, PosCategoriesCompanion> &table();
    // Compares every field, so two rows with the same id but a different name or sequence are
    // unequal.
    bool operator==(const PosCategory &) const = default;
};

// Mirrors PosCategory field by field under the same names. table() takes a pointer to both members
// of each pair, so renaming one means changing its entry there.
struct PosCategoriesCompanion {
    using Row = PosCategory;
    Value<std::int64_t> id;
    Value<QString> name;
    // The optional sits inside the Value, so an empty parent can be passed explicitly as well as
    // leaving the argument out.
    Value<std::optional<std::int64_t>> parentId;
    Value<std::int64_t> sequence;
    Value<std::optional<std::int64_t>> color;
    Value<bool> hasImage;

    // Required columns first; every other column may be given.
    static PosCategoriesCompanion insert(QString name, Value<std::int64_t> id = {},
                                         Value<std::optional<std::int64_t>> parentId = {},
                                         Value<std::int64_t> sequence = {},
                                         Value<std::optional<std::int64_t>> color = {}, Value<bool> hasImage = {});
    bool operator==(const PosCategoriesCompanion &) const = default;
};

struct ProductsCompanion;

// A sellable product variant.
struct Product {
    std::int64_t id = 0;
    std::int64_t productTmplId = 0;
    QString displayName;
    // A binary double, compared exactly by operator==, so prices that differ only by rounding make
    // two products unequal.
    double lstPrice = 0.0;
    std::optional<QString> barcode;
    std::optional<QString> defaultCode;
    // This list and taxIds start as empty strings in code, while their column default is "[]".
    // Code that reads them may therefore meet both forms.
    QString posCategIds;
    QString taxIds;
    bool toWeight = false;
    bool hasImage = false;
    // Held as text, so equality compares characters: the same moment written in two formats counts
    // as different.
    std::optional<QString> writeDate;

    static const Table<Product, ProductsCompanion> &table();
    bool operator==(const Product &) const = default;
};

// Only productTmplId, displayName and lstPrice are bare parameters of insert(); the remaining
// eight can be left out.
struct ProductsCompanion {
    using Row = Product;
    Value<std::int64_t> id;
    Value<std::int64_t> productTmplId;
    Value<QString> displayName;
    Value<double> lstPrice;
    Value<std::optional<QString>> barcode;
    Value<std::optional<QString>> defaultCode;
    Value<QString> posCategIds;
    Value<QString> taxIds;
    Value<bool> toWeight;
    Value<bool> hasImage;
    Value<std::optional<QString>> writeDate;

    // Required columns first; every other column may be given.
    static ProductsCompanion insert(std::int64_t productTmplId, QString displayName, double lstPrice,
                                    Value<std::int64_t> id = {}, Value<std::optional<QString>> barcode = {},
                                    Value<std::optional<QString>> defaultCode = {}, Value<QString> posCategIds = {},
                                    Value<QString> taxIds = {}, Value<bool> toWeight = {}, Value<bool> hasImage = {},
                                    Value<std::optional<QString>> writeDate = {});
    bool operator==(const ProductsCompanion &) const = default;
};

struct RestaurantFloorsCompanion;

// A floor of the restaurant plan.
struct RestaurantFloor {
    std::int64_t id = 0;
    QString name;
    std::int64_t sequence = 0;
    // Text here, unlike the category color, which is an optional integer.
    std::optional<QString> backgroundColor;

    static const Table<RestaurantFloor, RestaurantFloorsCompanion> &table();
    bool operator==(const RestaurantFloor &) const = default;
};

// A default-constructed companion has no name set; insert() is the way to have the compiler demand
// one.
struct RestaurantFloorsCompanion {
    using Row = RestaurantFloor;
    Value<std::int64_t> id;
    Value<QString> name;
    Value<std::int64_t> sequence;
    Value<std::optional<QString>> backgroundColor;

    // Required columns first; every other column may be given.
    static RestaurantFloorsCompanion insert(QString name, Value<std::int64_t> id = {},
                                            Value<std::int64_t> sequence = {},
                                            Value<std::optional<QString>> backgroundColor = {});
    bool operator==(const RestaurantFloorsCompanion &) const = default;
};

struct RestaurantTablesCompanion;

// An active table of the floor plan.
struct RestaurantTable {
    std::int64_t id = 0;
    // Holds the id of a RestaurantFloor. Nothing in these structs checks that such a floor exists.
    std::int64_t floorId = 0;
    std::int64_t tableNumber = 0;
    std::int64_t seats = 0;
    // Starts empty in code, whereas the column default is "square".
    QString shape;
    double positionH = 0.0;
    double positionV = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::optional<QString> color;

    static const Table<RestaurantTable, RestaurantTablesCompanion> &table();
    bool operator==(const RestaurantTable &) const = default;
};

// Ten fields, of which insert() requires floorId and tableNumber. A table's number is separate
// from its id.
struct RestaurantTablesCompanion {
    using Row = RestaurantTable;
    Value<std::int64_t> id;
    Value<std::int64_t> floorId;
    Value<std::int64_t> tableNumber;
    Value<std::int64_t> seats;
    Value<QString> shape;
    Value<double> positionH;
    Value<double> positionV;
    Value<double> width;
    Value<double> height;
    Value<std::optional<QString>> color;

    // Required columns first; every other column may be given.
    static RestaurantTablesCompanion insert(std::int64_t floorId, std::int64_t tableNumber, Value<std::int64_t> id = {},
                                            Value<std::int64_t> seats = {}, Value<QString> shape = {},
                                            Value<double> positionH = {}, Value<double> positionV = {},
                                            Value<double> width = {}, Value<double> height = {},
                                            Value<std::optional<QString>> color = {});
    bool operator==(const RestaurantTablesCompanion &) const = default;
};

struct TaxesCompanion;

// A back-office tax.
struct Taxe {
    std::int64_t id = 0;
    QString name;
    // The number alone does not say how it is applied; amountType goes with it, and insert()
    // requires both.
    double amount = 0.0;
    QString amountType;
    bool priceInclude = false;
    std::int64_t sequence = 0;

    static const Table<Taxe, TaxesCompanion> &table();
    bool operator==(const Taxe &) const = default;
};

// Row leads generic code from the companion back to Taxe, just as table() leads from Taxe to the
// companion.
struct TaxesCompanion {
    using Row = Taxe;
    Value<std::int64_t> id;
    Value<QString> name;
    Value<double> amount;
    Value<QString> amountType;
    Value<bool> priceInclude;
    Value<std::int64_t> sequence;

    // Required columns first; every other column may be given.
    static TaxesCompanion insert(QString name, double amount, QString amountType, Value<std::int64_t> id = {},
                                 Value<bool> priceInclude = {}, Value<std::int64_t> sequence = {});
    bool operator==(const TaxesCompanion &) const = default;
};

struct PaymentMethodsCompanion;

// A back-office payment method.
struct PaymentMethod {
    std::int64_t id = 0;
    QString name;
    bool isCashCount = false;
    // Optional, so a missing type stays distinct from an empty string.
    std::optional<QString> type;
    std::int64_t sequence = 0;

    static const Table<PaymentMethod, PaymentMethodsCompanion> &table();
    bool operator==(const PaymentMethod &) const = default;
};

// The fields follow column order, with id first, while insert() starts with name. Aggregate
// initialization and insert() therefore take their values in different orders.
struct PaymentMethodsCompanion {
    using Row = PaymentMethod;
    Value<std::int64_t> id;
    Value<QString> name;
    Value<bool> isCashCount;
    Value<std::optional<QString>> type;
    Value<std::int64_t> sequence;

    // Required columns first; every other column may be given.
    static PaymentMethodsCompanion insert(QString name, Value<std::int64_t> id = {}, Value<bool> isCashCount = {},
                                          Value<std::optional<QString>> type = {}, Value<std::int64_t> sequence = {});
    bool operator==(const PaymentMethodsCompanion &) const = default;
};

struct EmployeesCompanion;

// An employee who may use the till; PIN and badge only as SHA-1 digests.
struct Employee {
    std::int64_t id = 0;
    QString name;
    // Empty for an employee with no linked user.
    std::optional<std::int64_t> userId;
    // Empty when no PIN digest is stored, so test for a value before comparing.
    std::optional<QString> pinHash;
    std::optional<QString> barcodeHash;
    // isManager() matches the whole string with case, so "Manager", "cashier" and the empty
    // starting value all yield false.
    QString role;

    // Managers ("manager") approve what a cashier may not do alone.
    bool isManager() const { return role == u"manager"; }

    static const Table<Employee, EmployeesCompanion> &table();
    bool operator==(const Employee &) const = default;
};

// Copies the digests and the role as they are given; the role is not checked against a list of
// known names.
struct EmployeesCompanion {
    using Row = Employee;
    Value<std::int64_t> id;
    Value<QString> name;
    Value<std::optional<std::int64_t>> userId;
    Value<std::optional<QString>> pinHash;
    Value<std::optional<QString>> barcodeHash;
    Value<QString> role;

    // Required columns first; every other column may be given.
    static EmployeesCompanion insert(QString name, Value<std::int64_t> id = {},
                                     Value<std::optional<std::int64_t>> userId = {},
                                     Value<std::optional<QString>> pinHash = {},
                                     Value<std::optional<QString>> barcodeHash = {}, Value<QString> role = {});
    bool operator==(const EmployeesCompanion &) const = default;
};

} // namespace zarvo
