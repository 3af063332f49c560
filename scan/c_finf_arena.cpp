#include "scan/c_finf_arena.h"

#include <sys/mman.h>

#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DRAVIMO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DRAVIMO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DRAVIMO_POISON(p, n) ((void)(p), (void)(n))
#define DRAVIMO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The region every arena's slabs come from. References count 8-byte granules
// in 32 bits, so at most 32 GiB of addresses are of use; a system that will
// not give that much (an address-space limit) gets the most it gives.
class c_region {
public:
    // Never destroyed: a tree that outlives the other static objects still
    // gives its slabs back at exit.
    static c_region& f_get()
    {
        static c_region* r = new c_region;
        return *r;
    }

    char* m_base() const { return base_; }

    // A slab_size-aligned slab of the region, readable and writable; null when
    // the region is used up or the system refuses the memory.
    void* m_take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        char* s = nullptr;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
        } else if (base_ && used_ + c_finf_arena::slab_size <= size_) {
            s = base_ + used_;
            used_ += c_finf_arena::slab_size;
        } else {
            return nullptr;
        }
        if (::mprotect(s, c_finf_arena::slab_size, PROT_READ | PROT_WRITE) != 0) {
            free_.push_back(s);
            return nullptr;
        }
        // A slab fills within microseconds of a scan: one call that gives it
        // all its pages costs less than a fault on each (an older kernel
        // without the advice faults them in as before).
#ifdef MADV_POPULATE_WRITE
        ::madvise(s, c_finf_arena::slab_size, MADV_POPULATE_WRITE);
#endif
        return s;
    }

    // The slab's memory goes back to the system; its addresses stay the
    // region's, inaccessible until taken again.
    void m_give(void* slab)
    {
        ::madvise(slab, c_finf_arena::slab_size, MADV_DONTNEED);
        ::mprotect(slab, c_finf_arena::slab_size, PROT_NONE);
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(static_cast<char*>(slab));
    }

private:
    c_region()
    {
        const std::size_t align = c_finf_arena::slab_size;
        for (std::size_t size = std::size_t(32) << 30; size >= (std::size_t(64) << 20); size /= 2) {
            void* raw = ::mmap(nullptr, size + align, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (raw == MAP_FAILED)
                continue;
            auto start = reinterpret_cast<std::uintptr_t>(raw);
            auto aligned = (start + align - 1) & ~(std::uintptr_t(align) - 1);
            if (aligned > start)
                ::munmap(raw, aligned - start);
            if (std::uintptr_t tail = start + size + align - (aligned + size))
                ::munmap(reinterpret_cast<void*>(aligned + size), tail);
            // Reference 0 is no node: it falls on the first slab's header.
            base_ = reinterpret_cast<char*>(aligned);
            size_ = size;
            break;
        }
    }

    std::mutex mutex_;
    char* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::vector<char*> free_;
};

} // namespace

c_finf_arena::c_finf_arena(c_finf_main* owner)
    : owner_(owner)
{
    if (!base_)
        base_ = c_region::f_get().m_base();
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
        void* slab = c_region::f_get().m_take();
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
        c_region::f_get().m_give(s);
    }
    slabs_.clear();
    cur_ = end_ = nullptr;
    std::vector<std::vector<void*>>().swap(free_);
}
