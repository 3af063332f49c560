#pragma once
// Memory for the nodes of one file-information tree.
//
// Nodes are carved from slabs of slab_size bytes, each aligned to its own size,
// whose first bytes name the tree. That gives a node its tree from its address
// alone (no owner pointer in each of tens of millions of nodes), costs no
// per-node allocator header, and lets a whole tree go back to the system at once.
// Nodes freed one by one (a folder re-read) go to a free list per record size and
// are reused first. The lists are kept outside the records, so a freed record
// holds nothing the arena needs: under AddressSanitizer it is poisoned until it
// is handed out again, and a stale pointer that reads it is a report, not a
// lucky read.
//
// Threads: one thread at a time allocates and frees (the one that writes the
// tree); m_owner_of may be called from any thread.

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
    // null when the system has no memory left.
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

    // A node with the longest root path the tree accepts.
    static constexpr std::size_t max_record = 65536 + 128;

private:
    struct slab_header {
        c_finf_main* owner;
        std::uint64_t pad;
    };
    static constexpr std::size_t first_offset = sizeof(slab_header);
    static std::size_t m_round(std::size_t bytes) { return (bytes + granule - 1) & ~(granule - 1); }

    c_finf_main* owner_;
    std::vector<void*> slabs_;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    std::vector<std::vector<void*>> free_; // freed records per size in granules
};
