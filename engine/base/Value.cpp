/*
 * Implements counted string, array and dictionary objects whose containers hold their elements
 * through RefPtr. The dictionary pairs a map for lookup with a vector for insertion order, and
 * every change must keep the same keys in both.
 */
#include "engine/base/Value.h"

#include <algorithm>
#include <cstdlib>

namespace pb {

String* String::create(const std::string& s) { return createObject<String>(s); }
// atoi stops at the first character that is not part of the number: "12ab" gives 12, and "ab"
// gives 0.
int String::intValue() const { return std::atoi(_s.c_str()); }

Array* Array::create() { return createObject<Array>(); }
Array* Array::createWithCapacity(size_t n) {
    Array* a = create();
    if (a) a->reserve(n);
    return a;
}
Array::~Array() { removeAllObjects(); }
void Array::addObject(Ref* obj) {
    // A null adds no slot, so count() can be lower than the number of calls.
    if (!obj) return;
    _items.emplace_back(obj);
}
void Array::removeAllObjects() {
    // Emptied first: an element going away never sees itself still listed.
    std::vector<RefPtr<Ref>> items;
    items.swap(_items);
}

Dictionary* Dictionary::create() { return createObject<Dictionary>(); }
Dictionary::~Dictionary() = default;
void Dictionary::setObject(Ref* obj, const std::string& key) {
    if (!obj) {
        removeObjectForKey(key);
        return;
    }
    auto it = _map.find(key);
    if (it != _map.end()) {
        // Only the value changes; the key keeps its place. Setting a, b, then a again still lists
        // a, b.
        it->second.reset(obj);
    } else {
        _map.emplace(key, obj);
        _order.push_back(key);
    }
}
Ref* Dictionary::objectForKey(const std::string& key) const {
    auto it = _map.find(key);
    return it == _map.end() ? nullptr : it->second.get();
}
const String* Dictionary::valueForKey(const std::string& key) const {
    return dynamic_cast<const String*>(objectForKey(key));
}
void Dictionary::removeObjectForKey(const std::string& key) {
    auto it = _map.find(key);
    if (it == _map.end()) return;
    RefPtr<Ref> gone = std::move(it->second);  // released once the key is gone from both lists
    _map.erase(it);
    _order.erase(std::find(_order.begin(), _order.end(), key));
}

}  // namespace pb
