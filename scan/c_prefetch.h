#pragma once
// Read-ahead of the walk: helper threads open, list and statx the folders that
// the scan will read next, into result buffers, while the scan thread turns the
// finished results into nodes. The scan thread alone still creates and links
// nodes, and in the order it always did: it asks for each folder as it comes to
// it, and takes the read-ahead result only when that result is for this very
// node; otherwise (the walk went somewhere the read-ahead did not guess) the
// guesses are dropped and the read-ahead starts again from that folder.
//
// The guess is the order of a walk from the folder last started: a folder's
// subfolders (as its listing shows them, no mount roots, no links) in listing
// order, each one's whole subtree before the next. The guessed folders form one
// sequence; a listed folder's subfolders go in right behind it. The earliest
// folder of the sequence not read yet is read next, while at most `window`
// folders are read ahead of the scan and their listing batches waiting to be
// taken hold at most `max_held` bytes, so what is read ahead stays small
// however big the tree. The folder the scan thread waits for is never held
// back by those bounds.
//
// A record is opened relative to its parent record's descriptor, which stays
// open until every subfolder record has been opened (or dropped); the first
// record of a sequence gets its own descriptor from the walk.
//
// A batch of many entries is statted by whoever is free: the thread that
// listed it, the scan thread while it waits for that folder, and helpers with
// nothing else to read, each claiming a few entries at a time; the batch is
// handed on only once every thread that took part has left it.
//
// Threads: the scan thread calls every member (one scan thread per object);
// the helpers are this object's own and touch only its shared state, under its
// mutex, their own record's buffers while they fill them, and the result slots
// they claimed in a shared batch. The helpers never spin: they sleep on a
// condition variable when there is nothing to read ahead, and stop taking work
// as soon as the scan is told to stop. The helpers are
// detached: one stuck in a call on a drive that stopped answering does not hold
// up the end of the scan; it finishes on its own and frees the shared state last.

#include "platform/c_dirlist.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class c_finf;
class c_mount_junctions;
struct c_batch;

class c_prefetch {
public:
    struct c_state;
    struct c_rec;

    // `junctions` (read-only, outliving this object, may be null) says which
    // folders are mount points; `terminated` is the scan's stop flag. With 0
    // helpers the scan thread reads every folder itself, through the same
    // records.
    c_prefetch(const c_mount_junctions* junctions, const std::atomic<bool>* terminated, int helpers);
    ~c_prefetch();
    c_prefetch(const c_prefetch&) = delete;
    c_prefetch& operator=(const c_prefetch&) = delete;

    // The helpers of a scan: with the scan thread, one per processor the
    // process may run on; at least two, so that a listing waiting for the disk
    // leaves another in flight; at most eight, past which they mostly wait
    // for each other.
    static int f_default_helpers();
    // Whether the walk reads ahead (on by default). Tests compare both ways.
    static void f_set_enabled(bool on);
    static bool f_enabled();

    // The read-ahead record of `node`, when the sequence guessed it; the
    // guesses before it are dropped. Null when it is not there.
    c_rec* m_take(const c_finf* node);
    // Drops every guess and starts a new sequence at `node`, already open as
    // `fd` (taken over, closed by the record). `rel` is the folder's path
    // below the root as bytes, kept only while `junctions` has mount points.
    c_rec* m_seed(const c_finf* node, int fd, std::string rel);
    // Drops every guess (the walk is over or went elsewhere).
    void m_clear();
    // Drops every guess and waits, 200 ms at most, until the read-ahead holds
    // no descriptor: the walk ran out of them.
    void m_let_go();

private:
    friend class c_prefetch_reader;
    std::shared_ptr<c_state> state_;
};

// Reads one record's listing, entry by entry, as c_dirlist does; then
// m_done with the nodes made for the subfolders that the record guessed
// (so that their records are found by node later).
class c_prefetch_reader {
public:
    c_prefetch_reader(c_prefetch& owner, c_prefetch::c_rec* rec, const std::vector<std::string>* mount_names);
    ~c_prefetch_reader();
    c_prefetch_reader(const c_prefetch_reader&) = delete;
    c_prefetch_reader& operator=(const c_prefetch_reader&) = delete;

    // Whether the folder opened; else m_open_error says why.
    bool m_opened();
    int m_open_error() const;
    // 1 the next entry; 0 the end; -1 the listing failed (m_error).
    int m_next(c_dirent_info& out);
    int m_error() const { return error_; }
    // The nodes made from the entries that f_dirent_descends accepts, in
    // listing order. Ends the reading; the record leaves the sequence.
    void m_done(const std::vector<c_finf*>& subfolders);

private:
    c_prefetch& owner_;
    c_prefetch::c_rec* rec_;
    const std::vector<std::string>* mount_names_;
    c_batch* batch_ = nullptr;
    std::size_t pos_ = 0;
    int error_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
};
