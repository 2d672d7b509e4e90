#include "FileComparison.h"

#include "ErrorRecords.h"
#include "Session.h"
#include "TextCompare.h"

namespace vantrel {

int32_t FindFileEntry(Session& S, EntryTable& Table, const EntryRec& Entry, int32_t Lo,
                      int32_t Hi) {
  // Each step of the binary search yields once, as a recursive search would at each level.
  for (;;) {
    Yield(S);
    if (S.StopRequested) return 0;
    if (Lo > Hi) return 0;
    int32_t Mid = Lo + (Hi - Lo) / 2;
    if (TextCompare(Table[Mid].Name, Entry.Name) == 0) return Mid;
    if (TextCompare(Entry.Name, Table[Mid].Name) < 0) {
      Hi = Mid - 1;
    } else {
      Lo = Mid + 1;
    }
  }
}

void CompareFileTables(Session& S, const std::string& DirPath1, const std::string& DirPath2) {
  S.CurrentPath1 = DirPath1;
  S.CurrentPath2 = DirPath2;

  const int32_t count1 = S.FileCount1;
  for (int32_t i = 1; i <= count1; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    EntryRec& file1 = S.FileTable1[i];
    int32_t k = FindFileEntry(S, S.FileTable2, file1, 1, S.FileCount2);
    if (S.StopRequested) return;
    if (k != 0) {
      EntryRec& file2 = S.FileTable2[k];
      file1.Matched = true;
      file2.Matched = true;
      bool bothRead = file1.State == ReadState::Read && file2.State == ReadState::Read;
      if (bothRead && file1.Data != file2.Data) {
        ++S.SizeErrorCount;
        WriteErrorRecord(S, FileSizeRecord(S, DirPath1, file1.Name, DirPath2, file2.Name,
                                           {file1.Data, file2.Data}));
      }
    } else if (file1.State == ReadState::Read) {
      ++S.FileMissingCount;
      WriteErrorRecord(S, FileMissingRecord(S, Side::Tree1, DirPath1, file1.Name, DirPath2));
    }
  }

  const int32_t count2 = S.FileCount2;
  for (int32_t i = 1; i <= count2; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    const EntryRec& file2 = S.FileTable2[i];
    if (file2.Matched || file2.State != ReadState::Read) continue;
    ++S.FileMissingCount;
    WriteErrorRecord(S, FileMissingRecord(S, Side::Tree2, DirPath2, file2.Name, DirPath1));
  }
}

}  // namespace vantrel
