/*
 * Builds the master data of a small made-up restaurant in memory and has the fake back office
 * serve it to a till. The file's fixed lists feed `loadAnswer`, which assembles one complete load
 * answer per configuration, while `productPicture` draws a dish's image on request. `serveFrom`
 * ties them together: it sets the configurations, hands the editable records to the office and
 * installs the handlers for `/load` and `/images`. Ids are mostly positions in the lists, so the
 * order of entries is part of the data. Nothing here changes after construction; edits live in the
 * office.
 */
#include "support/demo_restaurant.h"

#include "base/sha1.h"
#include "support/fake_back_office.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace zarvo::test {

namespace {

// One menu category with its ten dishes. The names are UTF-8 bytes, read back with `fromUtf8`. All
// ten slots must be filled: a shorter list leaves null pointers, from which no JSON string can be
// built.
struct Category {
    const char *name;
    QColor color;
    std::array<const char *, 10> products;
    double basePrice;
};

// Made on the first call and kept for the rest of the run, so references into it stay valid.
const std::array<Category, 6> &categories()
{
    // The order fixes every id: a category's id is its index plus one, and a product's is ten
    // times the category index plus its place from one. Garden Salad is 2 * 10 + 3 = 23. Moving an
    // entry changes what the recipes, the excise tax on category 4 and the kitchen printer's
    // category list refer to, so append rather than insert.
    static const std::array<Category, 6> list = {{
        {"Burgers",
         QColor(0xE6, 0x7E, 0x22),
         {"Classic Burger", "Cheese Burger", "Double Burger", "Chicken Burger", "Mushroom Burger", "Spicy Burger",
          "Veggie Burger", "BBQ Burger", "Fish Burger", "Kids Burger"},
         24},
        {"Pizza",
         QColor(0xC0, 0x39, 0x2B),
         {"Margherita", "Pepperoni", "Four Cheese", "Vegetarian", "Chicken Ranch", "Hawaiian", "Seafood Pizza",
          "Mushroom Pizza", "Meat Lovers", "Mini Pizza"},
         32},
        {"Salads",
         QColor(0x27, 0xAE, 0x60),
         {"Caesar Salad", "Greek Salad", "Garden Salad", "Tabbouleh", "Fattoush", "Quinoa Salad", "Tuna Salad",
          "Chicken Salad", "Rocca Salad", "Fruit Salad"},
         18},
        {"Drinks",
         QColor(0x29, 0x80, 0xB9),
         {"Water", "Sparkling Water", "Orange Juice", "Lemon Mint", "Mango Juice", "Cola", "Iced Tea", "Lemonade",
          "Strawberry Shake", "Laban"},
         6},
        {"Coffee",
         QColor(0x7E, 0x57, 0x3B),
         {"Espresso", "Americano", "Cappuccino", "Latte", "Flat White", "Mocha", "Turkish Coffee", "Arabic Coffee",
          "Iced Latte", "Hot Chocolate"},
         11},
        {"Desserts",
         QColor(0x8E, 0x44, 0xAD),
         {"Cheesecake", "Chocolate Cake", "Kunafa", "Basbousa", "Ice Cream", "Brownie", "Tiramisu", "Umm Ali",
          "Crème Brûlée", "Fruit Cup"},
         15},
    }};
    return list;
}

// Wraps records in the envelope that each model of a load answer has. Both arguments are taken by
// value so that callers can move long record lists in instead of copying them.
Json table(Json records, Json fields)
{
    return Json{
        {"data", std::move(records)}, {"fields", std::move(fields)}, {"relations", Json::object()}, {"error", nullptr}};
}

// Takes the first letter of the first two words, in upper case: "Classic Burger" gives "CB",
// "Laban" just "L". Skipping empty parts guarantees that `front()` has a character to read.
QString initialsOf(const QString &name)
{
    QString initials;
    for (const QString &word : name.split(u' ', Qt::SkipEmptyParts)) {
        if (initials.size() < 2)
            initials += word.front().toUpper();
    }
    return initials;
}

// Encodes in memory through a buffer that writes into `bytes`, so `bytes` has to be declared first
// and outlive it. A failed save is not reported; the text then holds whatever was written.
QByteArray pngBase64(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

// Returns the floors and appends the tables to `tables`, because the load answer lists them as two
// models. Each table names its floor as an id and name pair, which must match the floor record.
Json floorsAndTables(Json &tables)
{
    Json floors = Json::array({Json{{"id", 1}, {"name", "Main Hall"}, {"sequence", 1}, {"background_color", "#F5F0E6"}},
                               Json{{"id", 2}, {"name", "Terrace"}, {"sequence", 2}, {"background_color", "#E8F3EC"}}});
    // Runs on across both floors: the main hall takes ids 1 to 12, the terrace 13 to 18.
    int id = 1;
    // Main hall: three rows of four tables; the terrace: six round tables.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Copied before `id++` below, since a braced list is evaluated left to right and `id`
            // would already be one higher at `table_number`. In the main hall number and id are
            // therefore equal, which the demo office's web orders for table 4 rely on.
            const int number = id;
            tables.push_back(Json{{"id", id++},
                                  {"floor_id", Json::array({1, "Main Hall"})},
                                  {"table_number", number},
                                  {"seats", row == 2 ? 6 : 4},
                                  {"shape", "square"},
                                  {"position_h", 60 + column * 200},
                                  {"position_v", 50 + row * 170},
                                  {"width", row == 2 ? 140 : 110},
                                  {"height", 100},
                                  {"color", row == 2 ? "#6C5CE7" : "#35979C"}});
        }
    }
    for (int i = 0; i < 6; ++i) {
        // Terrace numbers start at 21, apart from the main hall's, so here number and id differ:
        // the first terrace table has id 13 and number 21.
        const int number = 20 + i + 1;
        // Three tables to a row, 220 apart: for i = 4 the position is 80 + 1 * 220 = 300 across
        // and 80 + 1 * 220 = 300 down.
        tables.push_back(Json{{"id", id++},
                              {"floor_id", Json::array({2, "Terrace"})},
                              {"table_number", number},
                              {"seats", 2},
                              {"shape", "round"},
                              {"position_h", 80 + (i % 3) * 220},
                              {"position_v", 80 + (i / 3) * 220},
                              {"width", 110},
                              {"height", 110},
                              {"color", "#E17055"}});
    }
    return floors;
}

// A dozen customers; the first two are regulars who eat on account.
Json customers()
{
    static const std::array<std::array<const char *, 3>, 12> people = {{
        {"Khalid Al-Harbi", "0501234567", "Regular, eats on account"},
        {"Noura Al-Qahtani", "0559876543", "Regular, eats on account"},
        {"Ahmed Saleh", "0532223344", ""},
        {"Fatima Zahrani", "0544455566", ""},
        {"Hassan Ali", "0567778899", ""},
        {"Maha Otaibi", "0581112233", ""},
        {"Nasser Dosari", "0593334455", ""},
        {"Reem Shehri", "0506667788", ""},
        {"Sultan Ghamdi", "0519990011", ""},
        {"Tariq Mutairi", "0522121212", ""},
        {"Wafa Anazi", "0533434343", ""},
        {"Ziad Malki", "0545656565", ""},
    }};
    Json records = Json::array();
    int id = DemoRestaurant::firstCustomerId;
    for (const auto &[name, phone, comment] : people) {
        Json record = {{"id", id++}, {"name", name}, {"phone", phone}, {"email", nullptr}};
        // Only a customer with a remark gets the `comment` member. `regulars` recognises regulars
        // by its presence, so a remark of any kind on another customer would make that one a
        // regular too.
        if (*comment != 0)
            record["comment"] = comment;
        records.push_back(std::move(record));
    }
    return records;
}

// What one unit of a few dishes uses, by product id.
Json recipes()
{
    // Component ids start at 901, clear of the product ids, which end at 60.
    const auto part = [](int id, const char *name, double quantity, const char *uom) {
        return Json{{"component_id", id}, {"name", name}, {"quantity", quantity}, {"uom", uom}};
    };
    // Parts shared by several dishes in the same quantity. The double burger needs two patties and
    // so writes its own part; a change of id, name or unit here has to be repeated there.
    const Json patty = part(901, "Beef patty", 1, "pc");
    const Json bun = part(902, "Burger bun", 1, "pc");
    const Json beans = part(908, "Coffee beans", 0.018, "kg");
    // The keys are product ids as text, since JSON object keys are strings: 11 is Margherita, 44
    // Latte. Quantities are for one unit, so two lattes use 0.036 kg of beans and 0.5 L of milk.
    // Products without an entry have no recipe.
    return Json{
        {"1", {patty, bun}},
        {"2", {patty, bun, part(903, "Cheddar slice", 2, "pc")}},
        {"3", {part(901, "Beef patty", 2, "pc"), bun}},
        {"11",
         {part(904, "Pizza dough", 0.25, "kg"), part(905, "Mozzarella", 0.15, "kg"),
          part(906, "Tomato sauce", 0.1, "L")}},
        {"21", {part(907, "Romaine lettuce", 0.2, "kg")}},
        {"41", {beans}},
        {"43", {beans, part(909, "Milk", 0.15, "L")}},
        {"44", {beans, part(909, "Milk", 0.25, "L")}},
        {"51", {part(910, "Cream cheese", 0.12, "kg")}},
    };
}

} // namespace

std::vector<DemoRestaurant::Employee> DemoRestaurant::employees()
{
    // Ids are given by position, from 1, when the load answer is built. The PINs are plain here;
    // the answer carries their SHA-1 digests instead.
    return {{QStringLiteral("Sara (manager)"), QStringLiteral("1234"), QStringLiteral("manager")},
            {QStringLiteral("Omar"), QStringLiteral("1111"), QStringLiteral("cashier")},
            {QStringLiteral("Lina"), QStringLiteral("2222"), QStringLiteral("cashier")},
            {QStringLiteral("Yusuf (waiter)"), QStringLiteral("3333"), QStringLiteral("waiter")}};
}

std::vector<QString> DemoRestaurant::regulars()
{
    std::vector<QString> names;
    // Reads the same records the load answer carries, so the names cannot drift apart from what
    // the till is sent.
    for (const Json &customer : customers()) {
        if (customer.contains("comment"))
            names.push_back(customer["name"].get<QString>());
    }
    return names;
}

// Assembles the whole answer anew on each call, from constants and `configId` alone, so equal ids
// give equal data. Drawing the logo's text needs a running QGuiApplication.
Json DemoRestaurant::loadAnswer(std::int64_t configId)
{
    Json categoryRecords = Json::array();
    Json products = Json::array();
    int productId = 1;
    for (std::size_t c = 0; c < categories().size(); ++c) {
        const Category &category = categories()[c];
        const int categoryId = static_cast<int>(c) + 1;
        categoryRecords.push_back(Json{{"id", categoryId}, {"name", category.name}, {"sequence", categoryId}});
        for (std::size_t p = 0; p < category.products.size(); ++p) {
            // Spreads prices over a category without listing them: index 3 of the burgers costs 24
            // + 3 * 2 + 0.5 = 30.50, index 8 costs 24 + 3 * 2 = 30. The highest is the base price
            // plus 8.50, at index 9.
            const double price = category.basePrice + static_cast<double>(p % 5) * 2 + (p % 2 ? 0.5 : 0);
            // `image_128` is just a flag here; the picture itself comes from `/images`. The
            // barcode is a fixed 13-digit base plus the id, so product 23 has 6281000000023 and no
            // two products share one.
            products.push_back(Json{{"id", productId},
                                    {"display_name", category.products[p]},
                                    {"lst_price", price},
                                    {"pos_categ_ids", {categoryId}},
                                    // Drinks carry the excise tax on top of VAT.
                                    {"taxes_id", categoryId == 4 ? Json{1, 2} : Json{1}},
                                    {"barcode", std::to_string(6281000000000LL + productId)},
                                    {"available_in_pos", true},
                                    {"image_128", true},
                                    {"write_date", "2026-01-01 00:00:00"}});
            ++productId;
        }
    }
    Json tables = Json::array();
    Json floors = floorsAndTables(tables);
    Json employeeRecords = Json::array();
    int employeeId = 1;
    for (const Employee &employee : employees()) {
        // The manager's `user_id` of 2 must match the one record in `res.users` below; the others
        // have no user.
        employeeRecords.push_back(Json{{"id", employeeId++},
                                       {"name", employee.name},
                                       {"user_id", employee.role == u"manager"_qs ? Json(2) : Json(nullptr)},
                                       {"_pin", sha1Hex(employee.pin)},
                                       {"_barcode", nullptr},
                                       {"_role", employee.role}});
    }
    // Any id but 2 gets the restaurant, under the id that was asked for.
    const bool restaurant = configId != 2;
    // All three payment methods are described in every answer, and `payment_method_ids` chooses
    // among them. Its literal 3 has to equal `accountMethodId`, or the dining room would offer a
    // method that has no record.
    Json data = {
        {"product.product", table(std::move(products), {"id", "display_name", "lst_price", "pos_categ_ids", "taxes_id",
                                                        "barcode", "available_in_pos", "image_128", "write_date"})},
        {"pos.category", table(std::move(categoryRecords), {"id", "name", "sequence"})},
        {"account.tax",
         table(Json::array({Json{{"id", 1}, {"name", "VAT 15%"}, {"amount", 15.0}, {"price_include", true}},
                            Json{{"id", 2}, {"name", "Sugar tax 5%"}, {"amount", 5.0}, {"price_include", false}}}),
               {"id", "name", "amount", "price_include"})},
        // The configuration's own record: the payment methods it offers at the till.
        {"pos.config",
         table(Json::array({Json{{"id", configId},
                                 {"name", restaurant ? "Dining Room" : "Take-away Counter"},
                                 // The dining room also sells on customers' accounts.
                                 {"payment_method_ids", restaurant ? Json::array({1, 2, 3}) : Json::array({1, 2})}}}),
               {"id", "name", "payment_method_ids"})},
        {"pos.payment.method", table(Json::array({Json{{"id", 1},
                                                       {"name", "Cash"},
                                                       {"is_cash_count", true},
                                                       {"split_transactions", false},
                                                       {"sequence", 1}},
                                                  Json{{"id", 2},
                                                       {"name", "Card"},
                                                       {"is_cash_count", false},
                                                       {"split_transactions", false},
                                                       {"sequence", 2}},
                                                  Json{{"id", DemoRestaurant::accountMethodId},
                                                       {"name", "Customer Account"},
                                                       {"is_cash_count", false},
                                                       {"split_transactions", true},
                                                       {"sequence", 3}}}),
                                     {"id", "name", "is_cash_count", "split_transactions", "sequence"})},
        {"res.partner", table(customers(), {"id", "name", "phone", "email", "comment"})},
        {"res.currency",
         table(Json::array({Json{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}), {"id", "name", "symbol"})},
        // With its VAT number, the receipts carry the e-invoice QR code.
        {"res.company", table(Json::array({Json{{"id", 1},
                                                {"name", "Demo Company"},
                                                {"vat", "310122393500003"},
                                                {"phone", "011 555 0123"},
                                                {"email", "hello@demo-kitchen.example"}}}),
                              {"id", "name", "vat", "phone", "email"})},
        {"hr.employee", table(std::move(employeeRecords), {"id", "name", "user_id", "_pin", "_barcode", "_role"})},
        {"res.users",
         table(Json::array({Json{{"id", 2}, {"name", "Demo Manager"}, {"role", "manager"}}}), {"id", "name", "role"})},
    };
    // The take-away counter's answer leaves both models out altogether rather than sending them
    // empty.
    if (restaurant) {
        data["restaurant.floor"] = table(std::move(floors), {"id", "name", "sequence", "background_color"});
        data["restaurant.table"] = table(std::move(tables), {"id", "floor_id", "table_number", "seats", "shape",
                                                             "position_h", "position_v", "width", "height", "color"});
    }

    QImage logo(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
    logo.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the logo is encoded below.
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x35, 0x97, 0x9C));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(4, 4, 88, 88));
        QFont font = painter.font();
        font.setPixelSize(44);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 96, 96), Qt::AlignCenter, QStringLiteral("Z"));
    }
    return Json{{"config_id", configId},
                {"session_id", configId},
                {"mode", restaurant ? "restaurant" : "retail"},
                {"settings", {{"max_offline_days", 0}, {"receipt_header", "Zarvo Demo Kitchen"}}},
                {"recipes", recipes()},
                {"company_logo", pngBase64(logo).toStdString()},
                {"data", std::move(data)}};
}

// Draws the picture afresh on each call and returns it as base64 PNG text, or nothing for an id
// outside 1 to `productCount`. That constant must not exceed the number of listed products,
// because the lookup below indexes the lists unchecked.
QByteArray DemoRestaurant::productPicture(std::int64_t productId)
{
    if (productId < 1 || productId > productCount)
        return {};
    // Undoes the numbering of `loadAnswer`: id 23 gives category 22 / 10 = 2, the salads, and dish
    // 22 % 10 = 2, Garden Salad. The tens are the length of `products`.
    const Category &category = categories()[static_cast<std::size_t>((productId - 1) / 10)];
    const QString name = QString::fromUtf8(category.products[static_cast<std::size_t>((productId - 1) % 10)]);
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 128);
    fill.setColorAt(0, category.color.lighter(135));
    fill.setColorAt(1, category.color.darker(110));
    QPainterPath card;
    card.addRoundedRect(QRectF(2, 2, 124, 124), 22, 22);
    painter.fillPath(card, fill);
    // A plate with the product's initials.
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.setPen(QPen(QColor(0x1E, 0x29, 0x3B), 3));
    painter.drawEllipse(QRectF(24, 24, 80, 80));
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(category.color.darker(130));
    painter.drawText(QRectF(24, 24, 80, 80), Qt::AlignCenter, initialsOf(name));
    // Finishes the drawing before the image is read for encoding.
    painter.end();
    return pngBase64(image);
}

// `office` is captured by reference in the load handler, so it must stay in place for as long as
// it serves requests.
void DemoRestaurant::serveFrom(FakeBackOffice &office)
{
    // Ids, names and modes repeat what `loadAnswer` gives for 1 and 2; change them together.
    office.configs() = {
        Json{{"id", 1}, {"name", "Dining Room"}, {"mode", "restaurant"}, {"has_active_session", false}},
        Json{{"id", 2}, {"name", "Take-away Counter"}, {"mode", "retail"}, {"has_active_session", false}},
    };
    // Read once, here: the handlers go on comparing with this token even if the office's
    // credentials change later. They capture it and the two helpers by value, as they outlive this
    // call.
    const QString token = office.credentials().deviceToken;
    const auto signedIn = [token](const RecordedRequest &request) {
        return request.header("authorization") == "Bearer " + token.toUtf8();
    };
    const auto refused = [] {
        return HttpResponse::json(
            401, Json{{"error", {{"code", "invalid_token"}, {"message", "Invalid or revoked device token"}}}});
    };
    // The back office holds the restaurant's records, so that what the till creates and edits is kept and served
    // by later loads; an edit answers the whole record, as the back office does.
    const Json held = loadAnswer(1)["data"];
    // Configuration 1 is used above because its answer alone has floors and tables. `held` is
    // const, and looking up an absent key in a const JSON object is undefined, so each model named
    // here must be in that answer.
    for (const char *model :
         {"product.product", "pos.category", "res.partner", "restaurant.floor", "restaurant.table", "hr.employee"}) {
        for (const Json &record : held[model]["data"])
            office.setMasterRecord(QString::fromUtf8(model), record);
    }
    office.on(QStringLiteral("/load"), [signedIn, refused, &office](const RecordedRequest &request) {
        if (!signedIn(request))
            return refused();
        const Json body = request.json();
        // Falls back to configuration 1 when the body is no object or `config_id` is absent or not
        // an integer; the text "2" counts as not an integer. The checks come first because the
        // const lookup needs the key to exist.
        const std::int64_t configId =
            body.is_object() && body.contains("config_id") && body["config_id"].is_number_integer()
                ? body["config_id"].get<std::int64_t>()
                : 1;
        return HttpResponse::json(200, office.withHeldRecords(loadAnswer(configId)));
    });
    office.on(QStringLiteral("/images"), [signedIn, refused](const RecordedRequest &request) {
        if (!signedIn(request))
            return refused();
        const Json body = request.json();
        Json images = Json::object();
        if (body.is_object() && body.contains("ids") && body["ids"].is_array()) {
            for (const Json &id : body["ids"]) {
                // Entries that are not integers are skipped, and a repeated id simply overwrites
                // its own picture. The key is the id as text, such as "23". An integer id outside
                // the menu still gets an entry, with no picture data in it.
                if (id.is_number_integer())
                    images[id.dump()] = productPicture(id.get<std::int64_t>()).toStdString();
            }
        }
        // A request without a usable `ids` list is still answered with 200 and an empty `images`
        // object.
        return HttpResponse::json(200, Json{{"images", images}});
    });
}

} // namespace zarvo::test
