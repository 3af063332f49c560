/*
 * Carries the option globals and the main window's values between memory and the key tree that
 * c_regcom keeps. Each load or save opens a key, reads or writes named values, then closes it, and
 * the close is what puts changed values in the file. The free functions own the single reg_main:
 * create it, save through it, free it. An installed client gets its turn first on both load and
 * save.
 */
#include "settings/c_reg.h"

#include "core/c_options.h"
#include "core/f_loadstr.h"
#include "settings/c_reg_client.h"

c_reg* reg_main = nullptr;

namespace {

// Becomes "V0", the first part of each key path, as in [V0/General/Option Setting]; another number
// would start with no stored values and leave the old keys in the file.
constexpr int format_version = 0;
const QString key_general = QStringLiteral("General");
const QString key_options = QStringLiteral("Option Setting");

// Not owned, and f_reg_free leaves it set, so the next f_reg_create uses it again.
c_reg_client* reg_client = nullptr;

} // namespace

c_reg::c_reg()
    : c_regcom(f_loadstr(11011), QStringLiteral("V") + QString::number(format_version), f_loadstr(11012))
{
}

void c_reg::m_mainform_load(c_winpos_target& form, int& splitbar_left)
{
    // This opens and closes its own subkey, so the section has to be opened again for the split
    // bar.
    m_winpos_read(form, key_general, QStringLiteral("MainWindowState"));
    if (!m_open_section(key_general))
        return;
    splitbar_left = m_read_int(QStringLiteral("SplitBarPos"), splitbar_left);
    m_key_close();
}

void c_reg::m_mainform_save(const c_winpos_target& form, int splitbar_left)
{
    m_winpos_write(form, key_general, QStringLiteral("MainWindowState"));
    if (!m_open_section(key_general))
        return;
    m_write_int(QStringLiteral("SplitBarPos"), splitbar_left);
    m_key_close();
}

void c_reg::m_option_load()
{
    // The || keeps m_open_sub from running with no key open, which it reports as an internal
    // error.
    if (!m_open_section(key_general) || !m_open_sub(key_options)) {
        m_key_close();
        return;
    }
    using namespace opt;
    Sort = m_read_int(QStringLiteral("Sort"), Sort);
    SortTree = m_read_bool(QStringLiteral("SortTree"), SortTree);
    // These four are read as numbers (any number but 0 is on) and written back as 0 or 1.
    CheckLocalHardDrive = m_read_int(QStringLiteral("CheckLocalHardDrive"), CheckLocalHardDrive ? 1 : 0) != 0;
    CheckRemovableDrive = m_read_int(QStringLiteral("CheckRemovableDrive"), CheckRemovableDrive ? 1 : 0) != 0;
    CheckNetworkDrive = m_read_int(QStringLiteral("CheckNetworkDrive"), CheckNetworkDrive ? 1 : 0) != 0;
    CheckNetworkSharedFolder =
        m_read_int(QStringLiteral("CheckNetworkSharedFolder"), CheckNetworkSharedFolder ? 1 : 0) != 0;
    ShowAboutAtStartup = m_read_bool(QStringLiteral("ShowAboutAtStartup"), ShowAboutAtStartup);
    StopAutoUpdate = m_read_bool(QStringLiteral("StopAutoUpdate"), StopAutoUpdate);
    PercentInDrive = m_read_int(QStringLiteral("PercentInDrive"), PercentInDrive);
    // The last argument makes a stored empty text count as absent, so the unit in force stays.
    FolerSizeUnit = m_read_str(QStringLiteral("FolerSizeUnit"), FolerSizeUnit, true);
    DefaultClusterSize = m_read_int(QStringLiteral("DefaultClusterSize"), DefaultClusterSize);
    GetCompressedFileSize = m_read_bool(QStringLiteral("GetCompressedFileSize"), GetCompressedFileSize);
    WaitCoefficient = m_read_float(QStringLiteral("WaitCoefficient"), WaitCoefficient);
    NumberOfFractionInSize = m_read_int(QStringLiteral("NumberOfFractionInSize"), NumberOfFractionInSize);
    ShowFileScanError = m_read_bool(QStringLiteral("ShowFileScanError"), ShowFileScanError);
    // A size out of range is dropped, not clamped; the other numbers are taken as stored.
    if (const int font = m_read_int(QStringLiteral("FontSize"), FontSize);
        font >= font_size_min && font <= font_size_max)
        FontSize = font;
    m_key_close();
}

void c_reg::m_option_save()
{
    if (!m_open_section(key_general) || !m_open_sub(key_options)) {
        m_key_close();
        return;
    }
    using namespace opt;
    m_write_int(QStringLiteral("Sort"), Sort);
    m_write_bool(QStringLiteral("SortTree"), SortTree);
    m_write_bool(QStringLiteral("CheckLocalHardDrive"), CheckLocalHardDrive);
    m_write_bool(QStringLiteral("CheckRemovableDrive"), CheckRemovableDrive);
    m_write_bool(QStringLiteral("CheckNetworkDrive"), CheckNetworkDrive);
    m_write_bool(QStringLiteral("CheckNetworkSharedFolder"), CheckNetworkSharedFolder);
    m_write_bool(QStringLiteral("ShowAboutAtStartup"), ShowAboutAtStartup);
    m_write_bool(QStringLiteral("StopAutoUpdate"), StopAutoUpdate);
    m_write_str(QStringLiteral("StartPath"), StartPath);
    m_write_int(QStringLiteral("PercentInDrive"), PercentInDrive);
    m_write_str(QStringLiteral("FolerSizeUnit"), FolerSizeUnit);
    m_write_int(QStringLiteral("DefaultClusterSize"), DefaultClusterSize);
    m_write_bool(QStringLiteral("GetCompressedFileSize"), GetCompressedFileSize);
    // Stored as the double's 64 bits in hex, so it reads back exactly, without decimal rounding.
    m_write_float(QStringLiteral("WaitCoefficient"), WaitCoefficient);
    m_write_int(QStringLiteral("NumberOfFractionInSize"), NumberOfFractionInSize);
    m_write_bool(QStringLiteral("ShowFileScanError"), ShowFileScanError);
    m_write_int(QStringLiteral("FontSize"), FontSize);
    // The writes above change only the tree in memory; this close stores them together, and leaves
    // the file alone when nothing is pending.
    m_key_close();
}

void f_reg_create()
{
    // A second call replaces the object, and the new one reads the file afresh.
    f_reg_free();
    reg_main = new c_reg;
    if (reg_client)
        reg_client->m_load(*reg_main);
    // Opening the section first closes any key the client left open.
    reg_main->m_option_load();
}

void f_reg_save()
{
    if (!reg_main)
        return;
    if (reg_client)
        reg_client->m_save(*reg_main);
    reg_main->m_option_save();
}

void f_reg_free()
{
    // The destructor closes a key still open, which flushes its writes; option globals changed
    // since the last f_reg_save are not stored.
    delete reg_main;
    reg_main = nullptr;
}

c_reg_client* f_reg_client_set(c_reg_client* client)
{
    // Only the pointer changes: a client installed after f_reg_create is not loaded until the next
    // create.
    c_reg_client* prev = reg_client;
    reg_client = client;
    return prev;
}
