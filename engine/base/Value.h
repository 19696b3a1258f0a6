#pragma once
// Reference-counted value objects for the bridge: dictionary (string keys),
// array and string. Use dynamic_cast (or the isA helpers) as the run-time type test.
#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace pb {

class String : public Ref {
public:
    static String* create(const std::string& s);
    const std::string& getString() const { return _s; }
    const char* getCString() const { return _s.c_str(); }
    int intValue() const;
    bool init(const std::string& s) { _s = s; return true; }

private:
    std::string _s;
};

// Holds a retain on each element.
class Array : public Ref {
public:
    static Array* create();
    static Array* createWithCapacity(size_t n);
    ~Array() override;
    bool init() { return true; }
    void addObject(Ref* obj);
    Ref* getObjectAtIndex(size_t i) const { return i < _items.size() ? _items[i].get() : nullptr; }
    size_t count() const { return _items.size(); }
    void removeAllObjects();
    void reserve(size_t n) { _items.reserve(n); }
    size_t capacity() const { return _items.capacity(); }

private:
    std::vector<RefPtr<Ref>> _items;
};

// Keys kept in insertion order; holds a retain on each value. A null value is
// stored as absent.
class Dictionary : public Ref {
public:
    static Dictionary* create();
    ~Dictionary() override;
    bool init() { return true; }
    void setObject(Ref* obj, const std::string& key);
    Ref* objectForKey(const std::string& key) const;
    // The String under key, or null when absent or of another type.
    const String* valueForKey(const std::string& key) const;
    void removeObjectForKey(const std::string& key);
    std::vector<std::string> allKeys() const { return _order; }
    size_t count() const { return _order.size(); }

private:
    std::map<std::string, RefPtr<Ref>> _map;
    std::vector<std::string> _order;
};

template <class T>
inline bool isA(const Ref* r) { return dynamic_cast<const T*>(r) != nullptr; }

}  // namespace pb
