#pragma once
// A vector that keeps up to N elements inside itself, on the heap only past
// that: for the few elements walked every frame (a node's actions, the steps
// of a sequence), whose separate buffer would be one more wait for memory on
// each walk. The part of std::vector the engine uses, with its rules:
// growing moves the elements (references to them no longer hold), erase
// shifts the rest down. Not copyable; moving is not needed.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace pb {

template <class T, size_t N>
class SmallVector {
    static_assert(N > 0, "SmallVector keeps at least one element inside");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() = default;
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;
    ~SmallVector() {
        clear();
        if (!isInline()) ::operator delete(_data);
    }

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    size_t capacity() const { return _cap; }
    // True while the elements are kept inside (no allocation).
    bool isInline() const { return _data == inlineData(); }

    T& operator[](size_t i) { return _data[i]; }
    const T& operator[](size_t i) const { return _data[i]; }
    T& back() { return _data[_size - 1]; }
    T* begin() { return _data; }
    T* end() { return _data + _size; }
    const T* begin() const { return _data; }
    const T* end() const { return _data + _size; }
    std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
    std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }

    void push_back(const T& v) { emplace_back(v); }
    void push_back(T&& v) { emplace_back(std::move(v)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        if (_size < _cap) return *new (_data + _size++) T(std::forward<A>(args)...);
        // Made before growing: the arguments may refer to an element.
        T v(std::forward<A>(args)...);
        grow(_cap * 2);
        return *new (_data + _size++) T(std::move(v));
    }

    // Removes [first, last), moving the elements after it down.
    T* erase(T* first, T* last) {
        if (first == last) return first;
        T* out = first;
        for (T* p = last; p != end(); ++p) *out++ = std::move(*p);
        for (T* p = out; p != end(); ++p) p->~T();
        _size = static_cast<uint32_t>(out - _data);
        return first;
    }

    // First to last, as std::vector does; an element's destructor must not
    // touch this vector.
    void clear() {
        for (size_t i = 0; i < _size; ++i) _data[i].~T();
        _size = 0;
    }

private:
    T* inlineData() { return reinterpret_cast<T*>(_inline); }
    const T* inlineData() const { return reinterpret_cast<const T*>(_inline); }

    void grow(uint32_t cap) {
        T* fresh = static_cast<T*>(::operator new(cap * sizeof(T)));
        for (size_t i = 0; i < _size; ++i) {
            new (fresh + i) T(std::move(_data[i]));
            _data[i].~T();
        }
        if (!isInline()) ::operator delete(_data);
        _data = fresh;
        _cap = cap;
    }

    T* _data = inlineData();
    uint32_t _size = 0, _cap = N;
    alignas(T) unsigned char _inline[N * sizeof(T)];
};

}  // namespace pb
