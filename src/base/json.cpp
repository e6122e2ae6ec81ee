/*
 * Decodes JSON text under a nesting limit and frees large values off the calling thread. parseJson
 * runs the library's SAX parser over a builder that forwards its events to the library's DOM
 * builder, which fills the result in place. requireJson turns an empty answer into an exception
 * and lets JsonDepthError pass through.
 */
#include "base/json.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zarvo {

namespace {

// Builds the value as the library's own parser does, but counts arrays and objects as they open and stops the
// parse at the first one past the limit.
class DepthLimitedBuilder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    // With false the DOM builder reports a syntax error by returning false instead of throwing,
    // which parseJson turns into none.
    DepthLimitedBuilder(Json &result, int maxDepth) : m_dom(result, false), m_maxDepth(maxDepth) {}

    bool tooDeep() const { return m_tooDeep; }

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &text)
    {
        return m_dom.number_float(value, text);
    }
    bool string(Json::string_t &value) { return m_dom.string(value); }
    bool binary(Json::binary_t &value) { return m_dom.binary(value); }
    bool key(Json::string_t &value) { return m_dom.key(value); }

    bool start_object(std::size_t size) { return open() && m_dom.start_object(size); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return open() && m_dom.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }

    template <typename Exception> bool parse_error(std::size_t position, const std::string &token, const Exception &e)
    {
        return m_dom.parse_error(position, token, e);
    }

private:
    bool open()
    {
        // With a limit of 256, the 256th open container passes and the 257th stops the parse;
        // siblings don't add up, since each end event lowers the count.
        if (++m_depth <= m_maxDepth)
            return true;
        m_tooDeep = true;
        return false;
    }

    Dom m_dom;
    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

JsonDepthError::JsonDepthError()
    : std::runtime_error("JSON nested deeper than " + std::to_string(maxJsonDepth) + " levels")
{
}

std::optional<Json> parseJson(std::string_view text)
{
    Json result;
    DepthLimitedBuilder builder(result, maxJsonDepth);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    // Checked before the parse result, which is false for a syntax error too. What was built so
    // far can be large, so a worker frees it.
    if (builder.tooDeep()) {
        releaseInBackground(std::move(result));
        throw JsonDepthError();
    }
    if (!parsed)
        return std::nullopt;
    return result;
}

Json requireJson(std::string_view text, const std::string &what)
{
    std::optional<Json> value = parseJson(text);
    if (!value)
        throw std::invalid_argument(what + " is not valid JSON");
    return std::move(*value);
}

void releaseInBackground(Json &&value)
{
    // Scalars, strings and empty containers stay with the caller, unmoved.
    if (!value.is_structured() || value.empty())
        return;
    // The lambda holds the value until the worker runs it; it is freed inside, on the worker.
    static_cast<void>(QtConcurrent::run([held = std::move(value)]() mutable { Json().swap(held); }));
}

} // namespace zarvo
