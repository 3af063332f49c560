#include "app/f_cli_ncdu.h"

#include "app/f_cli_scan.h"
#include "core/f_msg.h"
#include "export/c_ncdu_reader.h"
#include "export/c_ncdu_writer.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"

int f_cli_export(const QString& file, const QString& path, FILE* out, FILE* err)
{
    if (file.isEmpty() || path.isEmpty())
        return 2;
    return f_cli_scan_then(
        path,
        [&](const c_finf* node) {
            c_ncdu_writer writer;
            if (writer.m_write(file, node))
                return true;
            // The text export's message: the file and the system's reason.
            f_msg(11051, writer.m_error_text());
            return false;
        },
        out, err);
}

int f_cli_open(const QString& file, FILE* out)
{
    if (file.isEmpty())
        return 2;
    c_ncdu_error error;
    std::unique_ptr<c_finf_main> tree = c_ncdu_reader::f_read_file(file, &error);
    if (!tree) {
        f_msgbox(error.m_text(file));
        return 1;
    }
    // A top folder that could not be read has no totals, as with --scan.
    const c_finf* root = tree->m_top();
    if (root->m_state() != c_finf::st_complete)
        return 1;
    f_cli_print_summary(out, root, -1);
    return 0;
}
