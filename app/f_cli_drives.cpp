#include "app/f_cli_drives.h"

#include "core/f_text.h"
#include "platform/c_mounttab.h"
#include "scan/c_dinf.h"

#include <QStringList>

namespace {

// A field as the mount table writes one: a backslash as \134, every control
// character (tab and newline included, so a line stays one drive) as the octal
// of its bytes.
QString field(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\134"));
    return f_term_escape(s);
}

} // namespace

int f_cli_drives(FILE* out)
{
    std::shared_ptr<const c_mounttab> tab = f_mounttab();
    for (const c_drive& d : tab->m_drives()) {
        c_dinf info(d.path);
        if (!info.valid)
            info.m_read(true);
        QStringList f{field(d.path), field(info.m_type_text()), field(d.fstype)};
        if (info.valid) {
            f << field(info.label) << QString::number(info.m_total_bytes()) << QString::number(info.m_used_bytes())
              << QString::number(info.m_free_bytes()) << QString::number(info.m_cluster_size());
        } else {
            f << QString() << QString() << QString() << QString() << QString();
        }
        QByteArray line = f.join(QLatin1Char('\t')).toUtf8() + '\n';
        if (std::fwrite(line.constData(), 1, std::size_t(line.size()), out) != std::size_t(line.size()))
            return 1;
    }
    return std::fflush(out) == 0 ? 0 : 1;
}
