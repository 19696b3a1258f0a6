#pragma once
#include "engine/platform/store/KeyValueStore.h"

namespace pb {

// Keeps nothing beyond the store's own in-memory copy.
class MemoryStore : public StoreBackend {
public:
    void load(StoreMap&) override {}
    bool put(const std::string&, const StoredValue&, const StoreMap&) override { return true; }
};

}  // namespace pb
