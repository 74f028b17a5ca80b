// The registry's indexes: an open-addressing hash table from a 64-bit key to
// a small value, linear probing, never more than half full. One allocation
// per growth, none per entry, so recording n devices stays linear in n and
// close to the cache.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Value>
class IdIndex {
public:
    // The value held under key, or null.
    Value* Find(uint64_t key)
    {
        if (slots.empty()) return nullptr;
        for (size_t at = Home(key);; at = (at + 1) & (slots.size() - 1)) {
            Slot& slot = slots[at];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }
    const Value* Find(uint64_t key) const { return const_cast<IdIndex*>(this)->Find(key); }

    // Holds value under key unless the key is there already; either way the
    // held value. Throws std::bad_alloc when it cannot grow, having changed
    // nothing.
    Value& Insert(uint64_t key, const Value& value, bool& inserted)
    {
        if (2 * (count + 1) > slots.size()) Grow();
        size_t at = Home(key);
        for (; slots[at].used; at = (at + 1) & (slots.size() - 1))
            if (slots[at].key == key) {
                inserted = false;
                return slots[at].value;
            }
        slots[at] = Slot{key, value, true};
        ++count;
        inserted = true;
        return slots[at].value;
    }

    void Clear()
    {
        slots.clear();
        slots.shrink_to_fit();
        count = 0;
    }

private:
    struct Slot {
        uint64_t key;
        Value value;
        bool used;
    };

    size_t Home(uint64_t key) const
    {
        // Fibonacci hashing: the high bits of the product spread neighbouring
        // identifiers over the whole table.
        const uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> (64 - shift));
    }

    void Grow()
    {
        const unsigned newShift = slots.empty() ? 4 : shift + 1;
        std::vector<Slot> larger(size_t(1) << newShift);  // may throw; nothing changed yet
        std::swap(slots, larger);
        shift = newShift;
        for (const Slot& slot : larger) {
            if (!slot.used) continue;
            size_t at = Home(slot.key);
            while (slots[at].used) at = (at + 1) & (slots.size() - 1);
            slots[at] = slot;
        }
    }

    std::vector<Slot> slots;
    size_t count = 0;
    unsigned shift = 0;
};
