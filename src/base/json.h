#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// Member order and the integer/real distinction survive a round trip, which stored and sent data rely on.
using Json = nlohmann::ordered_json;

// How deeply JSON from outside may nest. Far above any answer or setting the till reads; far below what would
// exhaust the stack of code that walks a value recursively (writing it back out, comparing, copying).
inline constexpr int maxJsonDepth = 256;

// JSON nested deeper than the till accepts.
class JsonDepthError : public std::runtime_error {
public:
    JsonDepthError();
};

// Decodes JSON text that came from outside the program: the back office, waiters' phones and stored settings all
// go through here. Gives none for text that is not JSON (an empty text included) and throws JsonDepthError for
// JSON nested deeper than maxJsonDepth arrays and objects, before the deep part is built.
std::optional<Json> parseJson(std::string_view text);
inline std::optional<Json> parseJson(const std::string &text)
{
    return parseJson(std::string_view(text));
}
inline std::optional<Json> parseJson(const char *text)
{
    return parseJson(std::string_view(text));
}
inline std::optional<Json> parseJson(QByteArrayView text)
{
    return parseJson(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
}
inline std::optional<Json> parseJson(const QString &text)
{
    return parseJson(QByteArrayView(text.toUtf8()));
}

// Like parseJson, for callers to whom text that is not JSON is a failure: throws std::invalid_argument naming
// `what` for it.
Json requireJson(std::string_view text, const std::string &what);

// Frees a value on a worker thread. A decoded answer of many megabytes takes longer to free than the event loop
// may stand still; once the till is done with it, this hands it away.
void releaseInBackground(Json &&value);

inline QByteArray toJsonBytes(const Json &value)
{
    const std::string text = value.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A member of an object, or nullptr when it is absent or null (senders write both for "not given") or when the
// value is not an object.
inline const Json *presentMember(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// A stored list of record ids ("[3,7]"), in order. `what` names the list in the failure when the text is not
// a JSON list of integers.
inline std::vector<std::int64_t> parseIdList(const QString &text, const std::string &what)
{
    const QByteArray bytes = text.toUtf8();
    const Json ids = requireJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), what);
    if (!ids.is_array())
        throw std::invalid_argument(what + " is not a JSON list");
    std::vector<std::int64_t> result;
    result.reserve(ids.size());
    for (const Json &id : ids) {
        if (!id.is_number_integer())
            throw std::invalid_argument(what + " holds an id that is not an integer");
        result.push_back(id.get<std::int64_t>());
    }
    return result;
}

} // namespace zarvo

NLOHMANN_JSON_NAMESPACE_BEGIN

template <> struct adl_serializer<QString> {
    template <typename BasicJson> static void to_json(BasicJson &json, const QString &text)
    {
        json = text.toStdString();
    }

    template <typename BasicJson> static void from_json(const BasicJson &json, QString &text)
    {
        text = QString::fromStdString(json.template get<std::string>());
    }
};

template <typename T> struct adl_serializer<std::optional<T>> {
    template <typename BasicJson> static void to_json(BasicJson &json, const std::optional<T> &value)
    {
        if (value)
            json = *value;
        else
            json = nullptr;
    }

    template <typename BasicJson> static void from_json(const BasicJson &json, std::optional<T> &value)
    {
        if (json.is_null())
            value.reset();
        else
            value = json.template get<T>();
    }
};

NLOHMANN_JSON_NAMESPACE_END
