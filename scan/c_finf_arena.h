#pragma once
// Memory for the nodes of the file-information trees.
//
// Every tree's nodes lie in one region of address space that the process
// reserves once (tens of gigabytes of addresses, no memory until used), so a
// node can name another by a 32-bit reference: its distance from the region's
// start in 8-byte granules (0 is no node). That halves the links of tens of
// millions of nodes.
//
// Each tree carves its nodes from slabs of slab_size bytes of that region,
// each aligned to its own size, whose first bytes name the tree. That gives a
// node its tree from its address alone (no owner pointer in each node), costs
// no per-node allocator header, and lets a whole tree's slabs go back at once
// (to the system, and to the region for the next tree). Nodes freed one by
// one (a folder re-read) go to a free list per record size and are reused
// first. The lists are kept outside the records, so a freed record holds
// nothing the arena needs: under AddressSanitizer it is poisoned until it is
// handed out again, and a stale pointer that reads it is a report, not a lucky
// read; a slab given back is made inaccessible until it is used again.
//
// Threads: one thread at a time allocates and frees in one arena (the one that
// writes the tree); the region's slabs are shared under a lock; m_owner_of,
// f_ref and f_at may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

class c_finf_main;

class c_finf_arena {
public:
    static constexpr std::size_t slab_size = std::size_t(1) << 20;
    static constexpr std::size_t granule = 8;

    explicit c_finf_arena(c_finf_main* owner);
    ~c_finf_arena();
    c_finf_arena(const c_finf_arena&) = delete;
    c_finf_arena& operator=(const c_finf_arena&) = delete;

    // Memory for one record of `bytes` (at most max_record), 8-byte aligned;
    // null when the system, or the region, has no memory left.
    void* m_alloc(std::size_t bytes);
    void m_free(void* p, std::size_t bytes);
    // Gives every slab back; every node of the tree is gone.
    void m_release_all();

    // Bytes taken from the system, for the benchmarks.
    std::size_t m_reserved() const { return slabs_.size() * slab_size; }

    static c_finf_main* m_owner_of(const void* node)
    {
        auto base = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(slab_size) - 1);
        return reinterpret_cast<const slab_header*>(base)->owner;
    }

    // The 32-bit reference of a record of any arena (0 for null), and back.
    static std::uint32_t f_ref(const void* p)
    {
        return p ? static_cast<std::uint32_t>((static_cast<const char*>(p) - base_) / granule) : 0;
    }
    static void* f_at(std::uint32_t ref) { return ref ? base_ + std::size_t(ref) * granule : nullptr; }

    // A node with the longest root path the tree accepts.
    static constexpr std::size_t max_record = 65536 + 128;

private:
    struct slab_header {
        c_finf_main* owner;
        std::uint64_t pad;
    };
    static constexpr std::size_t first_offset = sizeof(slab_header);
    static std::size_t m_round(std::size_t bytes) { return (bytes + granule - 1) & ~(granule - 1); }

    // The region's start; set once, before the first node exists, so whoever
    // holds a node sees it.
    static inline char* base_ = nullptr;

    c_finf_main* owner_;
    std::vector<void*> slabs_;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    std::vector<std::vector<void*>> free_; // freed records per size in granules
};
