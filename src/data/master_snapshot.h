#pragma once

#include "base/json.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarvo {

// One record of a master-data snapshot, kept as its text as received (a part of the answer that `HeldRecords`
// keeps) with what the write reads of it beforehand. The store keeps the record's compact text, which the write
// makes from it a part at a time; a record held this way costs nothing beyond the answer's own text.
struct SnapshotRecord {
    std::string_view text;
    // The record's "id" when it is an integer within the signed 64-bit range.
    std::optional<std::int64_t> id;
    bool isObject = false;
};

// A snapshot's records held apart, by model name, with the text they lie in.
struct HeldRecords {
    std::unordered_map<std::string, std::vector<SnapshotRecord>> models;
    // The answer as received, which the records' texts are parts of.
    QByteArray source;
    // The texts of records that are neither objects nor lists, written out from their values; copies share them.
    std::vector<std::shared_ptr<const std::string>> madeTexts;

    bool empty() const { return models.empty() && source.isEmpty(); }
};

// A master-data snapshot (model name -> entry with "data", "fields", "relations", "error") whose large lists of
// records are held apart as texts. `models` is the snapshot itself; where `records` holds a model's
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

// Decodes the back office's master-data answer like parseJson, but holds the records of each model (the "data"
// list of each entry of the answer's "data" map) apart in `held`, as the parts of the text they were read from,
// and gives the rest of the answer decoded as usual, with those lists left empty. `held` keeps the text. Gives none
// for text that is not JSON and throws JsonDepthError for JSON nested deeper than maxJsonDepth, `held` empty in
// both cases.
std::optional<Json> parseLoadAnswer(QByteArray text, HeldRecords &held);

// A JSON number as a whole number of the store's width; nothing for fractions, text and numbers out of range.
std::optional<std::int64_t> jsonInteger(const Json &value);

} // namespace zarvo
