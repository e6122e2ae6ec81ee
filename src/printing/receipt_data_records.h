#pragma once

#include "base/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zarvo {

class AppDatabase;

// Reading back-office records for printed documents. Records are trusted to be JSON objects: anything else
// is a broken store and fails the document.
namespace receipt_records {

// The first record of the model in storage order, or an empty object when there is none.
Json first(AppDatabase &store, const QString &model);
// The "res.partner" record with the id, or an empty object.
Json partner(AppDatabase &store, std::int64_t id);
// The member as text when it is a non-empty text; the back office sends false, null or numbers for a
// missing text, and all of those are none.
std::optional<QString> text(const Json &record, const char *key);

} // namespace receipt_records

} // namespace zarvo
