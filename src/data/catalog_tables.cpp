/*
 * Describes seven stored tables in terms of C++ members and builds the partly filled records that
 * go with them. Each table() pairs a column name with the row member and the companion member that
 * carry the same value, and insert() fills a companion from its arguments. Values a caller has to
 * supply are taken bare, the rest wrapped in Value. The two sides have to stay in step: a new
 * column needs a row field, a companion field, an entry in table(), and a parameter with its
 * assignment in insert().
 */
#include "data/catalog_tables.h"

namespace zarvo {

// Taking &R::id and &C::id needs both structs to be complete. Inside the row struct in the header
// the companion is only forward-declared, so this body could not stand there.
const Table<PosCategory, PosCategoriesCompanion> &PosCategory::table()
{
    using R = PosCategory;
    using C = PosCategoriesCompanion;
    // A function-local static is built on the first call, once even if several threads arrive
    // together, and later calls return the same object. Building it on demand also means that
    // other static objects can call table() during start-up without depending on initialization
    // order between source files.
    static const Table<R, C> table(QStringLiteral("pos_categories"), QStringLiteral("PosCategory"),
                                   QStringLiteral("PosCategoriesCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("name", &R::name, &C::name),
                                       column("parent_id", &R::parentId, &C::parentId),
                                       column("sequence", &R::sequence, &C::sequence, withDefault(0)),
                                       column("color", &R::color, &C::color),
                                       column("has_image", &R::hasImage, &C::hasImage, withDefault(false)),
                                   },
                                   {QStringLiteral("id")});
    // Here the name means the local static, which hides the member function of the same name. The
    // reference stays valid after the return because the object has static storage.
    return table;
}

// The parameters follow a rule that holds for the other tables too: a column is required when its
// row field is not optional, its entry in table() has no withDefault, and it is not id. Here that
// leaves only name; parent_id and color are optional, sequence and has_image have defaults.
PosCategoriesCompanion PosCategoriesCompanion::insert(QString name, Value<std::int64_t> id,
                                                      Value<std::optional<std::int64_t>> parentId,
                                                      Value<std::int64_t> sequence,
                                                      Value<std::optional<std::int64_t>> color, Value<bool> hasImage)
{
    // Starts with default-constructed fields, and each one is then assigned from a parameter. A
    // field added to the struct but forgotten here would still compile and would silently lose the
    // caller's value.
    PosCategoriesCompanion record;
    record.id = std::move(id);
    // The bare QString becomes a Value<QString> in this assignment, so the name is set on every
    // record built here, even when the string is empty.
    record.name = std::move(name);
    record.parentId = std::move(parentId);
    record.sequence = std::move(sequence);
    record.color = std::move(color);
    record.hasImage = std::move(hasImage);
    return record;
}

// pos_categ_ids and tax_ids hold lists as text in a single column, and their default "[]" is the
// text of an empty list. The barcode, default_code and write_date columns map to optional fields
// and carry no default.
const Table<Product, ProductsCompanion> &Product::table()
{
    using R = Product;
    using C = ProductsCompanion;
    static const Table<R, C> table(QStringLiteral("products"), QStringLiteral("Product"),
                                   QStringLiteral("ProductsCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("product_tmpl_id", &R::productTmplId, &C::productTmplId),
                                       column("display_name", &R::displayName, &C::displayName),
                                       column("lst_price", &R::lstPrice, &C::lstPrice),
                                       column("barcode", &R::barcode, &C::barcode),
                                       column("default_code", &R::defaultCode, &C::defaultCode),
                                       column("pos_categ_ids", &R::posCategIds, &C::posCategIds, withDefault("[]")),
                                       column("tax_ids", &R::taxIds, &C::taxIds, withDefault("[]")),
                                       column("to_weight", &R::toWeight, &C::toWeight, withDefault(false)),
                                       column("has_image", &R::hasImage, &C::hasImage, withDefault(false)),
                                       column("write_date", &R::writeDate, &C::writeDate),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// Several neighbouring parameters share a type: barcode with defaultCode, posCategIds with taxIds,
// toWeight with hasImage. The compiler accepts them swapped, so check the order against this
// signature at each call.
ProductsCompanion ProductsCompanion::insert(std::int64_t productTmplId, QString displayName, double lstPrice,
                                            Value<std::int64_t> id, Value<std::optional<QString>> barcode,
                                            Value<std::optional<QString>> defaultCode, Value<QString> posCategIds,
                                            Value<QString> taxIds, Value<bool> toWeight, Value<bool> hasImage,
                                            Value<std::optional<QString>> writeDate)
{
    ProductsCompanion record;
    record.id = std::move(id);
    record.productTmplId = std::move(productTmplId);
    record.displayName = std::move(displayName);
    // For a double or an integer std::move is a plain copy; it saves work only for members such as
    // QString that own data. The uniform form keeps the assignments alike whatever the type.
    record.lstPrice = std::move(lstPrice);
    record.barcode = std::move(barcode);
    record.defaultCode = std::move(defaultCode);
    // If the caller leaves the list out, the default-constructed Value is passed on as it is. The
    // "[]" text is not filled in here; it exists only in the column entry of Product::table().
    record.posCategIds = std::move(posCategIds);
    record.taxIds = std::move(taxIds);
    record.toWeight = std::move(toWeight);
    record.hasImage = std::move(hasImage);
    record.writeDate = std::move(writeDate);
    return record;
}

// Of the four columns only sequence has a default, 0, the same number a fresh RestaurantFloor
// starts with.
const Table<RestaurantFloor, RestaurantFloorsCompanion> &RestaurantFloor::table()
{
    using R = RestaurantFloor;
    using C = RestaurantFloorsCompanion;
    static const Table<R, C> table(QStringLiteral("restaurant_floors"), QStringLiteral("RestaurantFloor"),
                                   QStringLiteral("RestaurantFloorsCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("name", &R::name, &C::name),
                                       column("sequence", &R::sequence, &C::sequence, withDefault(0)),
                                       column("background_color", &R::backgroundColor, &C::backgroundColor),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// The name comes before id in the argument list although id is the first column, since required
// parameters have to precede those with default arguments.
RestaurantFloorsCompanion RestaurantFloorsCompanion::insert(QString name, Value<std::int64_t> id,
                                                            Value<std::int64_t> sequence,
                                                            Value<std::optional<QString>> backgroundColor)
{
    RestaurantFloorsCompanion record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.sequence = std::move(sequence);
    record.backgroundColor = std::move(backgroundColor);
    return record;
}

// The four geometry columns default to 0.0, so a table stored without them has no extent and sits
// at the origin. The shape defaults to "square", whereas a RestaurantTable built in code starts
// with an empty shape.
const Table<RestaurantTable, RestaurantTablesCompanion> &RestaurantTable::table()
{
    using R = RestaurantTable;
    using C = RestaurantTablesCompanion;
    static const Table<R, C> table(QStringLiteral("restaurant_tables"), QStringLiteral("RestaurantTable"),
                                   QStringLiteral("RestaurantTablesCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("floor_id", &R::floorId, &C::floorId),
                                       column("table_number", &R::tableNumber, &C::tableNumber),
                                       column("seats", &R::seats, &C::seats, withDefault(0)),
                                       column("shape", &R::shape, &C::shape, withDefault("square")),
                                       column("position_h", &R::positionH, &C::positionH, withDefault(0.0)),
                                       column("position_v", &R::positionV, &C::positionV, withDefault(0.0)),
                                       column("width", &R::width, &C::width, withDefault(0.0)),
                                       column("height", &R::height, &C::height, withDefault(0.0)),
                                       column("color", &R::color, &C::color),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// The first two arguments are both 64-bit integers, floor before table number: insert(2, 14) means
// table 14 on the floor with id 2, and insert(14, 2) compiles just as well. The four doubles run
// horizontal position, vertical position, width, height.
RestaurantTablesCompanion RestaurantTablesCompanion::insert(std::int64_t floorId, std::int64_t tableNumber,
                                                            Value<std::int64_t> id, Value<std::int64_t> seats,
                                                            Value<QString> shape, Value<double> positionH,
                                                            Value<double> positionV, Value<double> width,
                                                            Value<double> height, Value<std::optional<QString>> color)
{
    RestaurantTablesCompanion record;
    record.id = std::move(id);
    record.floorId = std::move(floorId);
    record.tableNumber = std::move(tableNumber);
    // From here on the fields come from arguments that may have been left out, in which case a
    // default-constructed Value is assigned.
    record.seats = std::move(seats);
    record.shape = std::move(shape);
    record.positionH = std::move(positionH);
    record.positionV = std::move(positionV);
    record.width = std::move(width);
    record.height = std::move(height);
    record.color = std::move(color);
    return record;
}

// The name, amount and amount_type columns have no default, so insert() demands all three.
// price_include falls back to false and sequence to 0.
const Table<Taxe, TaxesCompanion> &Taxe::table()
{
    using R = Taxe;
    using C = TaxesCompanion;
    static const Table<R, C> table(QStringLiteral("taxes"), QStringLiteral("Taxe"), QStringLiteral("TaxesCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("name", &R::name, &C::name),
                                       column("amount", &R::amount, &C::amount),
                                       column("amount_type", &R::amountType, &C::amountType),
                                       column("price_include", &R::priceInclude, &C::priceInclude, withDefault(false)),
                                       column("sequence", &R::sequence, &C::sequence, withDefault(0)),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// The amount stands between two strings, so swapping it with a neighbour does not compile, but
// name and amountType can be exchanged unnoticed.
TaxesCompanion TaxesCompanion::insert(QString name, double amount, QString amountType, Value<std::int64_t> id,
                                      Value<bool> priceInclude, Value<std::int64_t> sequence)
{
    TaxesCompanion record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.amount = std::move(amount);
    record.amountType = std::move(amountType);
    record.priceInclude = std::move(priceInclude);
    record.sequence = std::move(sequence);
    return record;
}

// is_cash_count defaults to false, so a method has to be marked explicitly to count as cash. The
// type column is optional and has no default, which lets it stay empty.
const Table<PaymentMethod, PaymentMethodsCompanion> &PaymentMethod::table()
{
    using R = PaymentMethod;
    using C = PaymentMethodsCompanion;
    static const Table<R, C> table(QStringLiteral("payment_methods"), QStringLiteral("PaymentMethod"),
                                   QStringLiteral("PaymentMethodsCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("name", &R::name, &C::name),
                                       column("is_cash_count", &R::isCashCount, &C::isCashCount, withDefault(false)),
                                       column("type", &R::type, &C::type),
                                       column("sequence", &R::sequence, &C::sequence, withDefault(0)),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// Only the name is required. With insert("Card") the other four fields keep default-constructed
// Values, and false and 0 appear only as column defaults in table().
PaymentMethodsCompanion PaymentMethodsCompanion::insert(QString name, Value<std::int64_t> id, Value<bool> isCashCount,
                                                        Value<std::optional<QString>> type,
                                                        Value<std::int64_t> sequence)
{
    PaymentMethodsCompanion record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.isCashCount = std::move(isCashCount);
    record.type = std::move(type);
    record.sequence = std::move(sequence);
    return record;
}

// The role default "cashier" gives an employee stored without a role the lesser rights, because
// isManager() accepts only "manager". The two hash columns and user_id may be empty.
const Table<Employee, EmployeesCompanion> &Employee::table()
{
    using R = Employee;
    using C = EmployeesCompanion;
    static const Table<R, C> table(QStringLiteral("employees"), QStringLiteral("Employee"),
                                   QStringLiteral("EmployeesCompanion"),
                                   {
                                       column("id", &R::id, &C::id),
                                       column("name", &R::name, &C::name),
                                       column("user_id", &R::userId, &C::userId),
                                       column("pin_hash", &R::pinHash, &C::pinHash),
                                       column("barcode_hash", &R::barcodeHash, &C::barcodeHash),
                                       column("role", &R::role, &C::role, withDefault("cashier")),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// pinHash and barcodeHash have the same type and stand side by side, so their order matters. Both
// are stored exactly as passed; no hashing happens here, so the caller has to supply digests.
EmployeesCompanion EmployeesCompanion::insert(QString name, Value<std::int64_t> id,
                                              Value<std::optional<std::int64_t>> userId,
                                              Value<std::optional<QString>> pinHash,
                                              Value<std::optional<QString>> barcodeHash, Value<QString> role)
{
    EmployeesCompanion record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.userId = std::move(userId);
    record.pinHash = std::move(pinHash);
    record.barcodeHash = std::move(barcodeHash);
    record.role = std::move(role);
    return record;
}

} // namespace zarvo
