#include "tests/support/c_fake_machine.h"

#include "core/f_path.h"
#include "platform/c_shfolder.h"

#include <vector>

c_fake_machine::c_fake_machine()
{
    // The fixtures' folders are small and list at once; on a loaded machine a
    // listing's thread may still start late, and the window would then bring
    // the rows later than the test looks. The tests of that set it back.
    f_enum_ahead_grace_set(std::chrono::seconds(20));
    for (const char* d : {"home", "home/Desktop", "home/.local", "home/.local/share", "home/.local/share/Trash",
                          "home/.local/share/Trash/files"})
        tmp.mkdir(d);
    places.home = path("home");
    places.user_name = QStringLiteral("alice");
    places.desktop = path("home/Desktop");
    places.trash_files = path("home/.local/share/Trash/files");
    places_before_ = f_shell_places_set(&places);
    // The roots come from whatever table is current, so a drive unmounted during
    // a test stops being a root as it would on a real machine.
    f_path_set_mount_roots([] {
        QStringList roots;
        for (const c_drive& d : f_mounttab()->m_drives())
            roots.append(d.path);
        return roots;
    });
}

c_fake_machine::~c_fake_machine()
{
    f_shell_places_set(places_before_);
    f_path_set_mount_roots({});
    f_enum_ahead_grace_set(std::chrono::milliseconds(30));
}

void c_fake_machine::add_drive(const c_fake_drive& d)
{
    tmp.mkdir(d.rel);
    const std::string line = std::to_string(next_id_++) + " 1 " + d.devno + " / " + (tmp / d.rel) + " rw - " +
                             d.fstype + ' ' + d.source + " rw\n";
    mounted_.push_back({d.rel, QByteArray::fromStdString(line)});
    table_write();
    const QString devno = QString::fromLatin1(d.devno);
    if (d.removable >= 0)
        src.removable[devno] = d.removable;
    if (!d.label.isEmpty())
        src.labels[devno] = d.label;
    src.space[path(d.rel)] = d.space;
    src.space[dir(d.rel)] = d.space;
}

void c_fake_machine::unmount(const std::string& rel)
{
    std::erase_if(mounted_, [&](const mounted& m) { return m.rel == rel; });
    table_write();
    src.changed = true;
}

QString c_fake_machine::path(const std::string& rel) const
{
    return QString::fromStdString(tmp / rel);
}

QString c_fake_machine::dir(const std::string& rel) const
{
    return path(rel) + u'/';
}

void c_fake_machine::table_write()
{
    src.text.clear();
    for (const mounted& m : mounted_)
        src.text += m.line;
}
