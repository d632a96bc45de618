#include "framework/config/RemoteConfigModels.h"

#include <cmath>
#include <cstdint>
#include <limits>

bool CurrencyDictionaryData::TryGetValue(std::string_view name, int& value) const {
    const size_t n = std::min(_keys.size(), _values.size());
    bool found = false;
    for (size_t i = 0; i < n; ++i) {
        if (_keys[i] == name) {
            value = _values[i];
            found = true;
        }
    }
    return found;
}

bool CurrencyDictionaryData::ContainsKey(std::string_view name) const {
    int ignored = 0;
    return TryGetValue(name, ignored);
}

int CurrencyDictionaryData::Count() const {
    const size_t n = std::min(_keys.size(), _values.size());
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        bool repeated = false;
        for (size_t k = 0; k < i && !repeated; ++k) repeated = _keys[k] == _keys[i];
        if (!repeated) ++count;
    }
    return count;
}

namespace rcjson {

void Read(const RCJson& j, int& out) {
    if (j.is_number_integer()) {
        const int64_t v = j.get<int64_t>();
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            out = static_cast<int>(v);
    } else if (j.is_number_unsigned()) {
        const uint64_t v = j.get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            out = static_cast<int>(v);
    } else if (j.is_number_float()) {
        const double v = j.get<double>();
        if (std::isfinite(v) && v == std::trunc(v) && v >= std::numeric_limits<int32_t>::min() &&
            v <= std::numeric_limits<int32_t>::max())
            out = static_cast<int>(v);
    }
}

// A number beyond the float range is a wrong type, not infinity.
void Read(const RCJson& j, float& out) {
    if (!j.is_number()) return;
    const double v = j.get<double>();
    if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))
        out = static_cast<float>(v);
}

void Read(const RCJson& j, bool& out) {
    if (j.is_boolean()) out = j.get<bool>();
}

void Read(const RCJson& j, std::string& out) {
    if (j.is_string()) out = j.get<std::string>();
}

void Read(const RCJson& j, RCJson& out) {
    out = j;
}

void Read(const RCJson& j, MarketTypeEnum& out) {
    int v = static_cast<int>(out);
    Read(j, v);
    out = static_cast<MarketTypeEnum>(v);
}

RCJson Write(int v) {
    return v;
}
RCJson Write(float v) {
    return v;
}
RCJson Write(bool v) {
    return v;
}
RCJson Write(const std::string& v) {
    return v;
}
RCJson Write(const RCJson& v) {
    return v;
}
RCJson Write(MarketTypeEnum v) {
    return static_cast<int>(v);
}

}  // namespace rcjson
