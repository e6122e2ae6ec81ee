/*
 * Turns the text of a setup file into a server, a token and an optional configuration id. The
 * checks run from the outside in: valid JSON, an object, the required strings, then the optional
 * members. Any failed check ends in the same exception, so no partly filled result gets out.
 */
#include "sync/setup_file.h"

#include "base/json.h"

#include <limits>

namespace zarvo {

SetupFile SetupFile::parse(const QString &text)
{
    std::optional<Json> decoded;
    try {
        decoded = parseJson(text);
    } catch (const JsonDepthError &) {
        throw SetupFileException();
    }
    if (!decoded || !decoded->is_object())
        throw SetupFileException();
    const Json &file = *decoded;

    const auto textMember = [&file](const char *key) -> const Json * {
        const auto found = file.find(key);
        return found != file.end() && found->is_string() ? &*found : nullptr;
    };
    const Json *kind = textMember("type");
    const Json *server = textMember("server");
    const Json *token = textMember("token");
    if (!kind || kind->get<std::string>() != type().toStdString() || !server || !token)
        throw SetupFileException();

    SetupFile parsed{QString::fromStdString(server->get<std::string>()),
                     QString::fromStdString(token->get<std::string>()), std::nullopt};
    if (const auto config = file.find("config_id"); config != file.end()) {
        // Checked before the conversion, which would wrap silently: 9223372036854775807 passes,
        // 9223372036854775808 is refused.
        if (config->is_number_unsigned() &&
            config->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw SetupFileException();
        // A member that is present must be an integer, so null and 12.0 are refused too.
        if (!config->is_number_integer())
            throw SetupFileException();
        parsed.configId = config->get<std::int64_t>();
    }
    // The name is not kept, but a wrong type still refuses the file.
    if (const auto name = file.find("config_name"); name != file.end() && !name->is_string())
        throw SetupFileException();
    return parsed;
}

} // namespace zarvo
