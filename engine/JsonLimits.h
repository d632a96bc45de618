#pragma once

// Parsing JSON from outside the program with a bound on nesting. Copying,
// printing and comparing a JSON value recurse once per level, so a document of a
// few hundred kilobytes of "[[[[..." would overflow the stack of whatever touches
// it; such a document is refused before it is built.
//
//   auto j = engine::ParseJsonWithin<nlohmann::ordered_json>(text, engine::kMaxJsonDepth);
//   if (j.is_discarded()) { /* invalid, or nested deeper than the limit */ }

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

// Deeper than any record or setting of the game.
inline constexpr std::size_t kMaxJsonDepth = 64;

namespace json_limits_detail {

// Counts nesting while the text is scanned, without building anything.
template <class Json>
struct DepthCheck : nlohmann::json_sax<Json> {
    using Base = nlohmann::json_sax<Json>;
    explicit DepthCheck(std::size_t limit) : limit(limit) {}
    std::size_t limit;
    std::size_t depth = 0;
    bool tooDeep = false;

    bool Open() {
        if (++depth > limit) {
            tooDeep = true;
            return false;  // stops the scan at once
        }
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(typename Base::number_integer_t) override { return true; }
    bool number_unsigned(typename Base::number_unsigned_t) override { return true; }
    bool number_float(typename Base::number_float_t, const typename Base::string_t&) override {
        return true;
    }
    bool string(typename Base::string_t&) override { return true; }
    bool binary(typename Base::binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Open(); }
    bool key(typename Base::string_t&) override { return true; }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

}  // namespace json_limits_detail

// True when the text is nested at most `limit` levels deep (it may still be invalid).
template <class Json = nlohmann::ordered_json>
bool JsonDepthWithin(const std::string& text, std::size_t limit = kMaxJsonDepth) {
    json_limits_detail::DepthCheck<Json> check(limit);
    Json::sax_parse(text, &check);
    return !check.tooDeep;
}

// The parsed value, or a discarded one when the text is invalid or too deep.
template <class Json = nlohmann::ordered_json>
Json ParseJsonWithin(const std::string& text, std::size_t limit = kMaxJsonDepth) {
    if (!JsonDepthWithin<Json>(text, limit)) return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

}  // namespace engine
