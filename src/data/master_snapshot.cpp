#include "data/master_snapshot.h"

#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace zarvo {

namespace {

// Builds the answer as the library's own parser does, but turns each record of a model's list into its compact
// text as soon as it is complete, so that the decoded records are never all held at once. Counts arrays and
// objects as they open and stops the parse at the first one past the depth limit.
class LoadAnswerBuilder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    LoadAnswerBuilder(Json &answer, HeldRecords &held) : m_dom(answer, false), m_held(held) {}

    bool tooDeep() const { return m_tooDeep; }

    bool null()
    {
        return value([](Dom &dom) { return dom.null(); });
    }
    bool boolean(bool v)
    {
        return value([v](Dom &dom) { return dom.boolean(v); });
    }
    bool number_integer(Json::number_integer_t v)
    {
        return value([v](Dom &dom) { return dom.number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return value([v](Dom &dom) { return dom.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t &text)
    {
        return value([v, &text](Dom &dom) { return dom.number_float(v, text); });
    }
    bool string(Json::string_t &v)
    {
        return value([&v](Dom &dom) { return dom.string(v); });
    }
    bool binary(Json::binary_t &v)
    {
        return value([&v](Dom &dom) { return dom.binary(v); });
    }

    bool key(Json::string_t &name)
    {
        if (m_record)
            return m_recordDom->key(name);
        const size_t level = m_frames.size();
        if (level <= 3) {
            m_frames.back().key = name;
            // A repeated member replaces the earlier one, and so do its records.
            if (inModels(level))
                m_held.erase(name);
            else if (level == 3 && inModels(2) && name == "data")
                m_held.erase(m_frames[1].key);
        }
        return m_dom.key(name);
    }

    bool start_object(std::size_t size)
    {
        return open([size](Dom &dom) { return dom.start_object(size); }, true);
    }
    bool end_object()
    {
        return close([](Dom &dom) { return dom.end_object(); });
    }
    bool start_array(std::size_t size)
    {
        return open([size](Dom &dom) { return dom.start_array(size); }, false);
    }
    bool end_array()
    {
        return close([](Dom &dom) { return dom.end_array(); });
    }

    template <typename Exception> bool parse_error(std::size_t, const std::string &, const Exception &)
    {
        return false;
    }

private:
    struct Frame {
        bool object;
        std::string key;
    };

    // Whether the containers open at `level` are the answer's object and its "data" map, both objects.
    bool inModels(size_t level) const
    {
        return level == 2 && m_frames[0].object && m_frames[0].key == "data" && m_frames[1].object;
    }

    // Whether an array opening now is a model's list of records.
    bool opensRecords() const
    {
        return m_frames.size() == 3 && inModels(2) && m_frames[2].object && m_frames[2].key == "data";
    }

    template <class Event> bool value(Event &&event)
    {
        if (m_record)
            return event(*m_recordDom);
        if (m_list) {
            startRecord();
            const bool ok = event(*m_recordDom);
            finishRecord();
            return ok;
        }
        return event(m_dom);
    }

    template <class Event> bool open(Event &&event, bool object)
    {
        if (++m_depth > maxJsonDepth) {
            m_tooDeep = true;
            return false;
        }
        if (m_record) {
            ++m_recordDepth;
            return event(*m_recordDom);
        }
        if (m_list) {
            startRecord();
            m_recordDepth = 1;
            return event(*m_recordDom);
        }
        const bool records = !object && opensRecords();
        if (records)
            m_list = &m_held[m_frames[1].key];
        m_frames.push_back({object, {}});
        return event(m_dom);
    }

    template <class Event> bool close(Event &&event)
    {
        --m_depth;
        if (m_record) {
            const bool ok = event(*m_recordDom);
            if (--m_recordDepth == 0)
                finishRecord();
            return ok;
        }
        // Outside a record, a list of records being read can only be closing itself.
        m_list = nullptr;
        m_frames.pop_back();
        return event(m_dom);
    }

    void startRecord()
    {
        m_record.emplace();
        m_recordDom.emplace(*m_record, false);
    }

    void finishRecord()
    {
        m_recordDom.reset();
        m_list->push_back(SnapshotRecord::of(*m_record));
        m_record.reset();
    }

    Dom m_dom;
    HeldRecords &m_held;
    std::vector<Frame> m_frames;
    // The list of records being read, and the record being built in it.
    std::vector<SnapshotRecord> *m_list = nullptr;
    std::optional<Json> m_record;
    std::optional<Dom> m_recordDom;
    int m_recordDepth = 0;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

std::optional<std::int64_t> jsonInteger(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

SnapshotRecord SnapshotRecord::of(const Json &value)
{
    SnapshotRecord record;
    // Compact, in the member order received; text that is not valid UTF-8 is replaced, never refused.
    record.text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    record.isObject = value.is_object();
    if (record.isObject) {
        const auto id = value.find("id");
        if (id != value.end())
            record.id = jsonInteger(*id);
    }
    return record;
}

const std::vector<SnapshotRecord> *MasterSnapshot::heldRecords(const std::string &model) const
{
    const auto found = records.find(model);
    if (found == records.end() || !models.is_object())
        return nullptr;
    const auto entry = models.find(model);
    if (entry == models.end() || !entry->is_object())
        return nullptr;
    const auto data = entry->find("data");
    return data != entry->end() && data->is_array() ? &found->second : nullptr;
}

std::size_t MasterSnapshot::recordCount(const std::string &model) const
{
    if (const std::vector<SnapshotRecord> *held = heldRecords(model))
        return held->size();
    const Json *entry = presentMember(models, model.c_str());
    const Json *data = entry ? presentMember(*entry, "data") : nullptr;
    return data && data->is_array() ? data->size() : 0;
}

Json MasterSnapshot::toJson() const
{
    Json whole = models;
    if (!whole.is_object())
        return whole;
    for (auto item = whole.begin(); item != whole.end(); ++item) {
        if (const std::vector<SnapshotRecord> *held = heldRecords(item.key())) {
            Json &data = item.value()["data"];
            for (const SnapshotRecord &record : *held)
                data.push_back(Json::parse(record.text));
        }
    }
    return whole;
}

void releaseInBackground(MasterSnapshot &&snapshot)
{
    if (snapshot.records.empty()) {
        releaseInBackground(std::move(snapshot.models));
        return;
    }
    // The lambda holds the snapshot until the worker runs it; it is freed inside, on the worker.
    static_cast<void>(
        QtConcurrent::run([held = std::move(snapshot)]() mutable { MasterSnapshot gone = std::move(held); }));
}

std::optional<Json> parseLoadAnswer(std::string_view text, HeldRecords &held)
{
    Json answer;
    LoadAnswerBuilder builder(answer, held);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.tooDeep() || !parsed)
        held.clear();
    if (builder.tooDeep())
        throw JsonDepthError();
    if (!parsed)
        return std::nullopt;
    return answer;
}

} // namespace zarvo
