#pragma once

#include "data/live.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace zarvo {

class AppDatabase;

// Whether the till sells as a shop or as a restaurant. The back office's word is stored under
// "pos.mode"; a till without any floor plan sells as a shop whatever that word is.
namespace PosMode {

inline QString key()
{
    return QStringLiteral("pos.mode");
}

// Stores "retail" or "restaurant" when it differs from the stored word; any other value is ignored.
void save(AppDatabase &database, const nlohmann::ordered_json &value);
// True while the till sells as a shop; follows writes to the settings and to the floors.
LivePtr<bool> watchRetail(AppDatabase &database);

} // namespace PosMode

} // namespace zarvo
