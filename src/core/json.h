#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo {

// Member order and the integer/real distinction survive a round trip, which stored and sent data rely on.
using Json = nlohmann::ordered_json;

inline QByteArray toJsonBytes(const Json &value)
{
    const std::string text = value.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A stored list of record ids ("[3,7]"), in order. `what` names the list in the failure when the text is not
// a JSON list of integers.
inline std::vector<std::int64_t> parseIdList(const QString &text, const std::string &what)
{
    const QByteArray bytes = text.toUtf8();
    const Json ids = Json::parse(bytes.constBegin(), bytes.constEnd());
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
