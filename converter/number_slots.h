// Open addressing over numbered entries: each slot holds 32 bits of an
// entry's hash and the entry's number. The entries themselves, and how one
// is compared with a key, belong to the table that uses the slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NumberSlots {
public:
    // The number of the entry of hash `h` for which same(number) holds, or -1.
    template <typename Same>
    int32_t find(uint32_t h, Same same) const {
        if (slots_.empty()) return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.number < 0) return -1;
            if (s.hash == h && same(s.number)) return s.number;
        }
    }
    // Adds entry `number` of hash `h`, the table holding `count` entries
    // with it; the slots stay at most three quarters full.
    void add(uint32_t h, int32_t number, size_t count) {
        if (4 * count > 3 * slots_.size()) grow();
        place(Slot{h, number});
    }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
    }

private:
    struct Slot {
        uint32_t hash = 0;
        int32_t number = -1;   // -1: empty
    };
    void place(const Slot& slot) {
        const size_t mask = slots_.size() - 1;
        size_t i = slot.hash & mask;
        while (slots_[i].number >= 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.number >= 0) place(s);
    }
    std::vector<Slot> slots_;
};
