#pragma once

#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarvo {

// One record of a master-data snapshot, kept as its compact JSON text (the form the store keeps it in) with what
// the write reads of it beforehand. A record held this way takes a fraction of the memory of its decoded value.
struct SnapshotRecord {
    std::string text;
    // The record's "id" when it is an integer within the signed 64-bit range.
    std::optional<std::int64_t> id;
    bool isObject = false;

    static SnapshotRecord of(const Json &value);
};

// A snapshot's records held apart, by model name.
using HeldRecords = std::unordered_map<std::string, std::vector<SnapshotRecord>>;

// A master-data snapshot (model name -> entry with "data", "fields", "relations", "error") whose large lists of
// records are held apart as compact texts. `models` is the snapshot itself; where `records` holds a model's
// records, that model's "data" in `models` is an empty list standing for them. With nothing in `records`, the
// snapshot is `models` as it is.
struct MasterSnapshot {
    Json models = Json::object();
    HeldRecords records;

    // The records held apart for a model whose "data" stands for them, or nullptr.
    const std::vector<SnapshotRecord> *heldRecords(const std::string &model) const;
    // How many records a model's "data" holds.
    std::size_t recordCount(const std::string &model) const;
    // The snapshot as one JSON value, as it was received.
    Json toJson() const;
};

// Frees a snapshot on a worker thread (see releaseInBackground for JSON).
void releaseInBackground(MasterSnapshot &&snapshot);

// Decodes the back office's master-data answer like parseJson, but puts the records of each model (the "data"
// list of each entry of the answer's "data" map) into `held` as compact texts, one at a time as they are read,
// and gives the rest of the answer decoded as usual, with those lists left empty. Gives none for text that is not
// JSON and throws JsonDepthError for JSON nested deeper than maxJsonDepth, `held` empty in both cases.
std::optional<Json> parseLoadAnswer(std::string_view text, HeldRecords &held);

// A JSON number as a whole number of the store's width; nothing for fractions, text and numbers out of range.
std::optional<std::int64_t> jsonInteger(const Json &value);

} // namespace zarvo
