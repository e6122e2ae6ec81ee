#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zarvo {

// Member order and the integer/real distinction survive a round trip, which stored and sent data rely on.
using Json = nlohmann::ordered_json;

inline QByteArray toJsonBytes(const Json &value)
{
    const std::string text = value.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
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
