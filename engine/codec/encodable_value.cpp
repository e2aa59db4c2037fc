/*
 * Implements the lookups and the equality of the variant-based value; comparing lists and maps
 * comes back to operator== for each element compared.
 */
#include "engine/codec/encodable_value.h"

#include <cmath>

namespace engine {

std::optional<int64_t> EncodableValue::toInt64() const {
    if (const auto* v = get_if<int32_t>()) return *v;
    if (const auto* v = get_if<int64_t>()) return *v;
    return std::nullopt;
}

const EncodableValue* EncodableValue::find(std::string_view key) const {
    const auto* map = get_if<EncodableMap>();
    if (!map) return nullptr;
    // std::map<std::string, ...> has no heterogeneous lookup without a transparent comparator.
    const auto it = map->find(std::string(key));
    // Points into this value's own map, so it is valid only while that entry exists.
    return it == map->end() ? nullptr : &it->second;
}

bool operator==(const EncodableValue& a, const EncodableValue& b) {
    // The held types must match too: int32 5 and int64 5 are not equal. This check also keeps the
    // std::get below from throwing.
    if (a.value_.index() != b.value_.index()) return false;
    return std::visit(
        [&b](const auto& lhs) -> bool {
            using T = std::decay_t<decltype(lhs)>;
            const T& rhs = std::get<T>(b.value_);
            if constexpr (std::is_same_v<T, double>) {
                // Applies inside lists and maps as well, since their elements are compared through
                // this operator.
                return lhs == rhs || (std::isnan(lhs) && std::isnan(rhs));
            } else if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else {
                return lhs == rhs;
            }
        },
        a.value_);
}

}  // namespace engine
