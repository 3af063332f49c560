#pragma once
// The CSV export: every file and folder below one completely read folder, one
// line each, written to a file the user chose.
//
// The file: UTF-8 with a byte-order mark, CR LF after every line (the last one
// too), a header line, then the nodes in pre-order (a folder's line followed at
// once by its contents), siblings in the order of f_finf_compare under the Sort
// setting. Fields: the folder path with its trailing '/', the name (empty for a
// folder), DIR or FILE, the size, the last write, creation and last access
// times. A field is quoted, inner double quotes doubled, when it holds '"', ','
// or a character of code 32 or less; nothing else is quoted.
//
// Threads: main thread only. The tree must be complete and must not be reset or
// freed while m_save runs; the pump callback may process window events, so
// whoever installs it holds back refreshes while m_running() answers true.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class c_finf;

class c_save_text {
public:
    c_save_text();
    ~c_save_text();
    c_save_text(const c_save_text&) = delete;
    c_save_text& operator=(const c_save_text&) = delete;

    // Writes the folder's contents (not the folder itself) into `file`, created
    // or replaced. The lines go to a new file beside it that takes the file's
    // name only once it is complete, so a failure (a full disk, say) leaves an
    // earlier file of that name as it was and no part of the new one. Only a
    // target that is no regular file (a device, a pipe) is written in place.
    // False when the file could not be written; message 11051 has then been
    // shown with the system's text for the error.
    bool m_save(const QString& file, const c_finf* folder);

    // Called at the first folder an export visits and at every 500th after it,
    // counted over every export of this object; the window processes pending
    // events in it. Empty: nothing is called.
    void m_set_pump(std::function<void()> pump) { pump_ = std::move(pump); }

    // An export is being written (the pump runs inside it).
    bool m_running() const { return fd_ >= 0; }

    // The size field: below 10^15 the plain digits, from there 15 significant
    // digits in exponent form ("1e+15", "1.23456789012346e+15").
    static std::string f_size_field(std::int64_t size);
    // A name's bytes as text in the file: valid UTF-8 as it stands (a leading
    // U+FEFF included), every byte that is not part of a valid sequence as U+FFFD.
    static void f_append_name(std::string& out, std::string_view name);

private:
    // Lines of everything below `folder`, in pre-order, without recursion.
    void m_write_dir(const c_finf* folder);
    // The line of one node; `folder_path` is the folder field: a folder's own
    // path, a file's parent's path, each with its trailing '/'.
    void m_write_line(const c_finf* node, std::string_view folder_path);
    void m_put_field(std::string_view field, bool first = false);
    // A time field from the stored time `ms` (time_none: empty) and its local value.
    void m_put_time(const c_finf* node, qint64 ms, double (c_finf::*local)() const);
    void m_end_line();
    void m_pump_step();
    // Hands the buffer to the file; false (and error_ set) when writing failed.
    bool m_flush();
    // Creates the file the lines go to; -1 with error_ set. *temp gets the name
    // to rename to `target` at the end (empty: written in place).
    int m_open(const QByteArray& target, QByteArray* temp);

    int fd_ = -1;             // the open output during m_save
    std::string buf_;         // bytes not yet written
    std::string scratch_;     // one field being assembled
    QString error_;           // the first write error of this export
    struct time_slot {
        qint64 ms = 0;
        std::uint8_t len = 0; // 0: empty slot
        char text[31];
    };
    std::vector<time_slot> time_cache_; // time texts of this export, by stored time
    std::function<void()> pump_;
    std::uint64_t pump_count_ = 0;
};
