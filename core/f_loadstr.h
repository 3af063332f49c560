#pragma once
// The program's string table: every text shown to the user, apart from form
// captions, by numeric id (messages 11001-11111, short texts and date formats
// 12001-13026, column titles 14111-14139, the path box hint 14201).

#include <QString>

// The text of the id; an empty text when the table has no such id.
QString f_loadstr(int id);
