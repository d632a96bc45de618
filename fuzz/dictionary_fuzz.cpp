// The stored form of the serializable dictionaries ("_keys" and "_values"), as
// saved records and the online database hold them: read, write, read again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/JsonLimits.h"
#include "framework/SerializableDictionary.h"
#include "framework/time/TimeRecords.h"

namespace {

template <class Dictionary>
void RoundTrip(const nlohmann::ordered_json& j) {
    Dictionary d;
    try {
        from_json(j, d);
    } catch (const std::exception&) {
        return;  // refused: the field keeps its value
    }
    nlohmann::ordered_json written;
    to_json(written, d);
    Dictionary again;
    from_json(written, again);
    if (again.Count() != d.Count()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto j = engine::ParseJsonWithin(text);
    if (j.is_discarded()) return 0;
    RoundTrip<SerializedCurrencyDictionary>(j);
    RoundTrip<SerializableDictionary<std::string, std::string>>(j);
    RoundTrip<SerializableDictionary<std::string, float>>(j);
    RoundTrip<SerializableDictionary<int, std::vector<int>>>(j);
    RoundTrip<SerializableDictionary<std::string, DateTime_Online>>(j);
    return 0;
}
