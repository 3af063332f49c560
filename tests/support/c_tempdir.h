#pragma once
// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes away. Fixtures are built in code inside it.

#include <string>

class c_tempdir {
public:
    c_tempdir();
    ~c_tempdir();
    c_tempdir(const c_tempdir&) = delete;
    c_tempdir& operator=(const c_tempdir&) = delete;

    // The folder, without a trailing '/'.
    const std::string& path() const { return path_; }
    // path() + "/" + rel
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    // Small fixture builders; they abort the test program on failure.
    void mkdir(const std::string& rel) const;
    void write(const std::string& rel, std::size_t bytes) const;
    // A chain of `depth` folders named `name` below rel; rel and every folder of
    // the chain but the deepest hold a sparse file "f" of file_bytes (none when
    // 0). Made relative to each parent, so it may go far beyond PATH_MAX.
    std::string chain(const std::string& rel, int depth, const std::string& name, std::size_t file_bytes) const;

private:
    std::string path_;
};
