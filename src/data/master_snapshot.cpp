#include "data/master_snapshot.h"

#include <QtConcurrent/QtConcurrentRun>

#include <iterator>
#include <limits>

namespace zarvo {

namespace {

// A pointer through the answer's text that tells the parse's listener how far the parser has read: a record's
// text runs from its opening bracket to its closing one, both just read when the parser reports them.
class ReadPosition {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    ReadPosition(const char *at, const char **read) : m_at(at), m_read(read) {}

    reference operator*() const { return *m_at; }
    ReadPosition &operator++()
    {
        *m_read = ++m_at;
        return *this;
    }
    ReadPosition operator++(int)
    {
        ReadPosition before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ReadPosition &other) const { return m_at == other.m_at; }

private:
    const char *m_at;
    const char **m_read;
};

// Builds the answer as the library's own parser does, except for the records of each model's list: of those it
// notes only where each lies in the text, whether it is an object and its "id", so that no record is decoded or
// written out here. Counts arrays and objects as they open and stops the parse at the first one past the depth
// limit.
class LoadAnswerBuilder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    LoadAnswerBuilder(Json &answer, HeldRecords &held, const char *const *read)
        : m_dom(answer, false), m_held(held), m_read(read)
    {
    }

    bool tooDeep() const { return m_tooDeep; }

    bool null()
    {
        return value([](Dom &dom) { return dom.null(); }, std::nullopt);
    }
    bool boolean(bool v)
    {
        return value([v](Dom &dom) { return dom.boolean(v); }, std::nullopt);
    }
    bool number_integer(Json::number_integer_t v)
    {
        return value([v](Dom &dom) { return dom.number_integer(v); }, std::int64_t(v));
    }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return value([v](Dom &dom) { return dom.number_unsigned(v); },
                     v > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::nullopt
                                                                                 : std::optional(std::int64_t(v)));
    }
    bool number_float(Json::number_float_t v, const Json::string_t &text)
    {
        return value([v, &text](Dom &dom) { return dom.number_float(v, text); }, std::nullopt);
    }
    bool string(Json::string_t &v)
    {
        return value([&v](Dom &dom) { return dom.string(v); }, std::nullopt);
    }
    bool binary(Json::binary_t &v)
    {
        return value([&v](Dom &dom) { return dom.binary(v); }, std::nullopt);
    }

    bool key(Json::string_t &name)
    {
        if (m_recordDepth > 0) {
            // A repeated "id" replaces the earlier one, as in the decoded record.
            m_idFollows = m_recordDepth == 1 && name == "id";
            return true;
        }
        const size_t level = m_frames.size();
        if (level <= 3) {
            m_frames.back().key = name;
            // A repeated member replaces the earlier one, and so do its records.
            if (inModels(level))
                m_held.models.erase(name);
            else if (level == 3 && inModels(2) && name == "data")
                m_held.models.erase(m_frames[1].key);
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

    template <class Event> bool value(Event &&event, std::optional<std::int64_t> integer)
    {
        if (m_recordDepth > 0) {
            if (m_idFollows)
                m_id = integer;
            m_idFollows = false;
            return true;
        }
        if (m_list) {
            // A record that is no object or list: written out from its value, which the text around it does not
            // delimit.
            Json record;
            Dom dom(record, false);
            const bool ok = event(dom);
            m_held.madeTexts.push_back(
                std::make_shared<const std::string>(record.dump(-1, ' ', false, Json::error_handler_t::replace)));
            m_list->push_back(SnapshotRecord{*m_held.madeTexts.back(), std::nullopt, false});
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
        if (m_recordDepth > 0) {
            if (m_idFollows)
                m_id.reset();
            m_idFollows = false;
            ++m_recordDepth;
            return true;
        }
        if (m_list) {
            // The opening bracket is the last character read.
            m_recordStart = *m_read - 1;
            m_recordIsObject = object;
            m_id.reset();
            m_idFollows = false;
            m_recordDepth = 1;
            return true;
        }
        const bool records = !object && opensRecords();
        if (records)
            m_list = &m_held.models[m_frames[1].key];
        m_frames.push_back({object, {}});
        return event(m_dom);
    }

    template <class Event> bool close(Event &&event)
    {
        --m_depth;
        if (m_recordDepth > 0) {
            if (--m_recordDepth == 0) {
                // So is the closing one.
                const char *end = *m_read;
                m_list->push_back(SnapshotRecord{std::string_view(m_recordStart, std::size_t(end - m_recordStart)),
                                                 m_recordIsObject ? m_id : std::nullopt, m_recordIsObject});
            }
            return true;
        }
        // Outside a record, a list of records being read can only be closing itself.
        m_list = nullptr;
        m_frames.pop_back();
        return event(m_dom);
    }

    Dom m_dom;
    HeldRecords &m_held;
    const char *const *m_read;
    std::vector<Frame> m_frames;
    // The list of records being read, and the record being read in it.
    std::vector<SnapshotRecord> *m_list = nullptr;
    int m_recordDepth = 0;
    const char *m_recordStart = nullptr;
    bool m_recordIsObject = false;
    std::optional<std::int64_t> m_id;
    // Whether the value that follows is the record's "id".
    bool m_idFollows = false;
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

const std::vector<SnapshotRecord> *MasterSnapshot::heldRecords(const std::string &model) const
{
    const auto found = records.models.find(model);
    if (found == records.models.end() || !models.is_object())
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

std::optional<Json> parseLoadAnswer(QByteArray text, HeldRecords &held)
{
    Json answer;
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const char *read = begin;
    LoadAnswerBuilder builder(answer, held, &read);
    const bool parsed = Json::sax_parse(ReadPosition(begin, &read), ReadPosition(end, &read), &builder);
    if (builder.tooDeep() || !parsed)
        held = HeldRecords{};
    else if (!held.models.empty())
        held.source = std::move(text);
    if (builder.tooDeep())
        throw JsonDepthError();
    if (!parsed)
        return std::nullopt;
    return answer;
}

} // namespace zarvo
