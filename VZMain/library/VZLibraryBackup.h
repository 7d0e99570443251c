#pragma once

// Cloud copies the library screens write after they delete something. Each reads its table
// again; when the read fails the copy is skipped (and logged), so an error never replaces the
// backup with an empty list.
class VZLibraryBackup {
public:
    // Every download row to "ddata.txt" under "saveDownData". False when skipped.
    static bool saveDownloads();
    // Every title row to "ldata.txt" under "saveData". False when skipped.
    static bool saveTitles();
};
