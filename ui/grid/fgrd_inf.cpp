/*
 * Holds the column and display type tables and finds records in them by a linear search that stops
 * at the -1 record. The title and key lookups both go through f_fgrd_inf_find, which stays silent
 * on a miss; they raise the internal error themselves and return an empty string. Titles and sort
 * marks are loaded from the string table, while key names and display type names come straight
 * from the records.
 */
#include "ui/grid/fgrd_inf.h"

#include "core/f_loadstr.h"
#include "core/f_msg.h"

// A title id cannot be worked out from the column id: column 12 has title 14129, but column 13 has
// 14113. A new record must stand before the -1 record, or the search never reaches it.
const fgrd_inf_rec fgrd_inf[] = {
    {fgrd_col::name, 14111, u"Name"},
    {fgrd_col::size, 14112, u"Size"},
    {fgrd_col::drive_type, 14115, u"DriveType"},
    {fgrd_col::size_graph, 14116, u"SizeGraph"},
    {fgrd_col::net_comment, 14120, u"NetComment"},
    {fgrd_col::drive_total, 14121, u"DriveTotal"},
    {fgrd_col::drive_used, 14122, u"DriveUsed"},
    {fgrd_col::drive_free, 14123, u"DriveFree"},
    {fgrd_col::update_date, 14124, u"UpdateDate"},
    {fgrd_col::file_type, 14127, u"FileType"},
    {fgrd_col::drive_graph, 14128, u"DriveGraph"},
    {fgrd_col::file_attribute, 14129, u"FileAttribute"},
    {fgrd_col::size_cluster, 14113, u"SizeCluster"},
    {fgrd_col::size_graph_cluster, 14117, u"SizeGraphCluster"},
    {fgrd_col::size_graph_disk, 14118, u"SizeGraphDisk"},
    {fgrd_col::size_graph_disk_cluster, 14119, u"SizeGraphDiskCluster"},
    {fgrd_col::size_waste, 14114, u"SizeWaste"},
    {fgrd_col::number_of_files, 14130, u"NumberOfFiles"},
    {fgrd_col::number_of_folders, 14131, u"NumberOfFolders"},
    {fgrd_col::drive_file_size, 14132, u"DriveFileSize"},
    {fgrd_col::cluster_size, 14133, u"ClusterSize"},
    {fgrd_col::total_clusters, 14134, u"TotalClusters"},
    {fgrd_col::used_clusters, 14135, u"UsedClusters"},
    {fgrd_col::free_clusters, 14136, u"FreeClusters"},
    {fgrd_col::file_system, 14137, u"FileSystem"},
    {fgrd_col::vol_label, 14138, u"VolLabel"},
    {fgrd_col::sector_size, 14139, u"SectorSize"},
    {fgrd_col::create_date, 14125, u"CreateDate"},
    {fgrd_col::access_date, 14126, u"AccessDate"},
    {-1, 0, u""},
};

const disptype_rec disptype_inf[] = {
    {disptype::file_info, u"FileInfo"},
    {disptype::drive_info, u"DriveInfo"},
    {disptype::net_resource_info, u"NetResourceInfo"},
    {disptype::other_info, u"OtherInfo"},
    {-1, u""},
};

namespace {

constexpr int sortmark_ascending = 12010;
constexpr int sortmark_descending = 12011;

} // namespace

const fgrd_inf_rec* f_fgrd_inf_find(int32_t c)
{
    // -1 is the end mark, never a column.
    if (c == -1)
        return nullptr;
    for (const fgrd_inf_rec* r = fgrd_inf; r->id != -1; ++r)
        if (r->id == c)
            return r;
    return nullptr;
}

QString f_disptype_text(int32_t d)
{
    // An id of -1 skips the search and is reported like an unknown one, so the end record's empty
    // name is not taken for a match.
    if (d != -1)
        for (const disptype_rec* r = disptype_inf; r->id != -1; ++r)
            if (r->id == d)
                return QString::fromUtf16(r->name);
    f_interr(QStringLiteral("f_disptype_text"), 0, 0);
    return {};
}

QString f_fgrd_inf_header(int32_t c)
{
    if (const fgrd_inf_rec* r = f_fgrd_inf_find(c))
        return f_loadstr(r->title);
    f_interr(QStringLiteral("f_fgrd_inf_header"), 0, 0);
    return {};
}

QString f_fgrd_inf_regkey(int32_t c)
{
    if (const fgrd_inf_rec* r = f_fgrd_inf_find(c))
        return QString::fromUtf16(r->regkey);
    f_interr(QStringLiteral("f_fgrd_inf_regkey"), 0, 0);
    return {};
}

QString f_sortmark_text(bool ascending)
{
    // c_fgrd_head::m_fit recognises a mark by comparing the end of a title with this text, so
    // titles must be built with the same function.
    return f_loadstr(ascending ? sortmark_ascending : sortmark_descending);
}
