#pragma once
// The per-user store of typed values under a key tree: one text file per product,
// $XDG_CONFIG_HOME (default ~/.config) / maker / product ".conf", whose keys start
// with the format-version key ("V0/General/Option Setting").
//
// The file is read once, at the first open; reads then come from memory, writes
// go to memory and reach the file when the key they went to is closed. The file
// is replaced atomically (a temporary file in the same folder, then a rename), so
// a crash while saving leaves the old file or the new one, never half of one.
//
// File format (UTF-8, one entry a line, hand-editable):
//
//   # comment
//   [V0/General/Option Setting]
//   Sort = int:3
//   StartPath = str:"/home/me/a \"quoted\" name\n"
//   WaitCoefficient = f64:3ff8000000000000
//
// "[path]" names a key by its components joined with '/'; "name = type:value"
// is a value of that key. Types: int (a 32-bit signed decimal; booleans are ints
// 0/1), str (a quoted text) and f64 (the IEEE 754 bits of a double, 16 hex
// digits, most significant first). In names and texts '\' starts an escape: \\ \"
// \n \r \t \xHH \uHHHH. Key and value names match without regard to letter case,
// as registry names do. A line that does not parse, or a value that does not
// parse as its type, counts as absent; values of a type this version does not
// know are kept as they are when the file is rewritten, as are keys and values
// nobody asked for.
//
// Threads: main thread only.

#include "settings/c_winpos_target.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class c_regcom {
public:
    c_regcom(const QString& maker, const QString& version, const QString& product);
    virtual ~c_regcom();
    c_regcom(const c_regcom&) = delete;
    c_regcom& operator=(const c_regcom&) = delete;

    // Opens version / section below the product's store, creating the keys in
    // memory when missing. False (after message 11001) when the store cannot be
    // read; a key still open is closed first.
    bool m_open_section(const QString& section);
    // Opens (creating when missing) a key below the open key.
    bool m_open_sub(const QString& name);
    // Closes the open key; values written since the last save are saved now
    // (message 11001 when that fails; they stay in memory and go with the next save).
    void m_key_close();

    // The stored value when the open key has one of that type, else the default.
    int32_t m_read_int(const QString& name, int32_t def) const;
    bool m_read_bool(const QString& name, bool def) const; // an int, true when not 0
    double m_read_float(const QString& name, double def) const;
    // With empty_is_absent an empty stored text gives the default too.
    QString m_read_str(const QString& name, const QString& def, bool empty_is_absent) const;

    // Replace any value of that name in the open key; ignored when no key is open.
    void m_write_int(const QString& name, int32_t value);
    void m_write_bool(const QString& name, bool value); // stored as int 0 or 1
    void m_write_str(const QString& name, const QString& value);
    void m_write_float(const QString& name, double value);

    // Restores the window's placement from section / key: the stored normal
    // rectangle when there is one that fits the primary screen (a negative top or
    // left counts as 0), and the stored window state in any case.
    void m_winpos_read(c_winpos_target& form, const QString& section, const QString& key);
    // Stores the window's normal rectangle and its state number.
    void m_winpos_write(const c_winpos_target& form, const QString& section, const QString& key);

    // Saves now when something changed; true when the file holds every value.
    // Shows message 11001 when the folder or the file cannot be written.
    bool m_flush();

    // Message 11001 is shown once, at the first failure; a new round of
    // accesses (the close after the start) may show it once more.
    void m_msg_rearm() { store_msg_shown_ = false; }

    // The file this store reads and writes.
    const QString& m_file_path() const { return path_; }

    // The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute
    // path, else ~/.config.
    static QString f_config_home();

private:
    enum class e_kind { int32, text, f64, other };
    struct c_value {
        QString name;
        e_kind kind = e_kind::other;
        int32_t num = 0;
        uint64_t bits = 0;
        QString text;  // str: the text; other: the raw text after "type:"
        QString other_type;
    };
    struct c_key {
        QStringList path;
        QList<c_value> values;
    };

    bool m_load();
    void m_parse(const QString& text);
    int m_key_index(const QStringList& path, bool create);
    const c_value* m_find(const QString& name) const;
    void m_put(c_value v);
    QByteArray m_serialize() const;

    QString maker_;
    QString version_;
    QString product_;
    QString path_;
    QList<c_key> keys_;
    int open_key_ = -1; // index into keys_, -1 when no key is open
    bool loaded_ = false;
    bool dirty_ = false;
    bool store_msg_shown_ = false;
    void m_store_failed();
};
