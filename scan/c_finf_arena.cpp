#include "scan/c_finf_arena.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DRAVIMO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DRAVIMO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DRAVIMO_POISON(p, n) ((void)(p), (void)(n))
#define DRAVIMO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// A slab_size-aligned mapping: map twice the size and give back the ends.
void* map_aligned_slab()
{
    const std::size_t size = c_finf_arena::slab_size;
    void* raw = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    auto aligned = (start + size - 1) & ~(std::uintptr_t(size) - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    std::uintptr_t tail = start + 2 * size - (aligned + size);
    if (tail)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

c_finf_arena::c_finf_arena(c_finf_main* owner)
    : owner_(owner)
{
}

c_finf_arena::~c_finf_arena() { m_release_all(); }

void* c_finf_arena::m_alloc(std::size_t bytes)
{
    bytes = m_round(bytes);
    if (bytes > max_record)
        return nullptr;
    const std::size_t slot = bytes / granule;
    if (slot < free_.size() && !free_[slot].empty()) {
        std::vector<void*>& list = free_[slot];
        void* p = list.back();
        list.pop_back();
        DRAVIMO_UNPOISON(p, bytes);
        return p;
    }
    if (static_cast<std::size_t>(end_ - cur_) < bytes) {
        void* slab = map_aligned_slab();
        if (!slab)
            return nullptr;
        slabs_.push_back(slab);
        static_cast<slab_header*>(slab)->owner = owner_;
        cur_ = static_cast<char*>(slab) + first_offset;
        end_ = static_cast<char*>(slab) + slab_size;
    }
    void* p = cur_;
    cur_ += bytes;
    return p;
}

void c_finf_arena::m_free(void* p, std::size_t bytes)
{
    bytes = m_round(bytes);
    DRAVIMO_POISON(p, bytes);
    const std::size_t slot = bytes / granule;
    if (slot >= free_.size())
        free_.resize(slot + 1);
    free_[slot].push_back(p);
}

void c_finf_arena::m_release_all()
{
    for (void* s : slabs_) {
        DRAVIMO_UNPOISON(s, slab_size);
        ::munmap(s, slab_size);
    }
    slabs_.clear();
    cur_ = end_ = nullptr;
    std::vector<std::vector<void*>>().swap(free_);
}
