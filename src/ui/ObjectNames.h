#pragma once

// The objectName of every window and control that the windows, the tests and assistive
// technology find by name. The names are the controls' own names (kind and a number in
// creation order, such as Text6), so each constant is named after what the control is for; the same
// name may stand for different controls in different windows.
namespace objectnames {

// frmMain, the main window.
namespace mainwindow {
inline constexpr char kWindow[] = "frmMain";
inline constexpr char kFileMenu[] = "mnufile";
inline constexpr char kNewSession[] = "mnuFileNew";
inline constexpr char kFileBar3[] = "mnuFileBar3";
inline constexpr char kSelect[] = "mnuFileSelect";
inline constexpr char kRecentMenu[] = "mnuFileRecent";
inline constexpr char kRecentMenuItem[] = "mnuFileRecentItem";
// The recent pairs' items are this followed by their number from 1: mnuFileRecent1, ...
inline constexpr char kRecentPairPrefix[] = "mnuFileRecent";
inline constexpr char kFileBar1[] = "mnuFileBar1";
inline constexpr char kSave[] = "mnuFileSave";
inline constexpr char kSaveListing[] = "mnuFileSaveListing";
inline constexpr char kFileBar2[] = "mnuFileBar2";
inline constexpr char kExit[] = "mnuFileExit";
inline constexpr char kRunMenu[] = "mnuRun";
inline constexpr char kStart[] = "mnuRunStart";
inline constexpr char kStop[] = "mnuRunStop";
inline constexpr char kCompareAgain[] = "mnuRunAgain";
inline constexpr char kRunBar1[] = "mnuRunBar1";
inline constexpr char kFollowLinks[] = "mnuRunFollowLinks";
inline constexpr char kCompareContents[] = "mnuRunContents";
inline constexpr char kCompareTimes[] = "mnuRunTimes";
inline constexpr char kCaseSensitive[] = "mnuRunCaseSensitive";
inline constexpr char kUnicodeEquivalent[] = "mnuRunUnicodeEquivalent";
inline constexpr char kExclusions[] = "mnuRunExclusions";
inline constexpr char kViewMenu[] = "mnuView";
inline constexpr char kShowNotRead[] = "mnuViewNotRead";
inline constexpr char kFilterRecords[] = "mnuViewFilter";
inline constexpr char kHelpMenu[] = "mnuHelp";
inline constexpr char kAbout[] = "mnuHelpAbout";
inline constexpr char kContact[] = "mnuHelpContact";
// The toolbar's own Start action, beside the menu's.
inline constexpr char kToolbarStart[] = "toolbarStart";

inline constexpr char kToolBar[] = "tbToolBar";
// The toolbar's buttons are named by their keys.
inline constexpr char kSelectButton[] = "Select";
inline constexpr char kSaveButton[] = "Save";
inline constexpr char kStartButton[] = "Start";
inline constexpr char kStopButton[] = "Stop";

inline constexpr char kStatusBar[] = "StatusBar1";
inline constexpr char kMessagePanel[] = "Panel1";
inline constexpr char kRunStatePanel[] = "Panel2";
// Beside the two panels: that the run is paused, and the options the run was made with.
inline constexpr char kPausedPanel[] = "PausedPanel";
inline constexpr char kOptionsPanel[] = "OptionsPanel";

inline constexpr char kSelectedDirsFrame[] = "Frame4";
inline constexpr char kDir1Label[] = "Text4";
inline constexpr char kDir2Label[] = "Text5";
inline constexpr char kDir1PathBox[] = "Text6";
inline constexpr char kDir2PathBox[] = "Text7";
inline constexpr char kDirMissingFrame[] = "Frame1";
inline constexpr char kFileMissingFrame[] = "Frame2";
inline constexpr char kSizeErrorFrame[] = "Frame3";
inline constexpr char kDirMissingBox[] = "Text1";
inline constexpr char kFileMissingBox[] = "Text2";
inline constexpr char kSizeErrorBox[] = "Text3";
// The frame and box of the contents that differ, there only while contents are compared.
inline constexpr char kContentErrorFrame[] = "FrameContent";
inline constexpr char kContentErrorBox[] = "TextContent";
// The frame and box of the times that differ, there only while times are compared.
inline constexpr char kTimeErrorFrame[] = "FrameTime";
inline constexpr char kTimeErrorBox[] = "TextTime";
// The counts after the result frames' captions, in the boxes' order.
inline constexpr const char* kCountLabels[] = {"Count1", "Count2", "Count3", "CountContent",
                                               "CountTime"};
inline constexpr char kSaveDialog[] = "CommonDialog1";
// The filter above the result boxes: the bar, its text and the trees it looks in.
inline constexpr char kFilterBar[] = "FilterBar";
inline constexpr char kFilterText[] = "FilterText";
inline constexpr char kFilterSide[] = "FilterSide";
}  // namespace mainwindow

// frmProgress, the progress window of a run.
namespace progress {
inline constexpr char kWindow[] = "frmProgress";
inline constexpr char kComparingLabel[] = "Label1";
inline constexpr char kPath1Label[] = "Label2";
inline constexpr char kWithLabel[] = "Label3";
inline constexpr char kPath2Label[] = "Label4";
inline constexpr char kReadingLabel[] = "Label5";
inline constexpr char kBar[] = "Status";
inline constexpr char kPauseButton[] = "Command1";
inline constexpr char kTimer[] = "Timer1";
}  // namespace progress

// File > Save Listing...: the directory's dialog, the file's, and the window that shows the
// listing being saved.
namespace listing {
inline constexpr char kDirectoryDialog[] = "dlgListingDirectory";
inline constexpr char kFileDialog[] = "dlgListingFile";
inline constexpr char kWindow[] = "dlgSavingListing";
inline constexpr char kPathLabel[] = "lblPath";
inline constexpr char kOptionsLabel[] = "lblOptions";
inline constexpr char kCountsLabel[] = "lblCounts";
inline constexpr char kBar[] = "barProgress";
inline constexpr char kStopButton[] = "cmdStop";
}  // namespace listing

// frmSelect, the directory selection dialog. Each side's controls end in its number, 1 or 2:
// Frame1, Dir1, Drive1, Path1, Browse1.
namespace selection {
inline constexpr char kWindow[] = "frmSelect";
inline constexpr char kOK[] = "cmdOK";
inline constexpr char kCancel[] = "cmdCancel";
inline constexpr char kSwap[] = "cmdSwap";
inline constexpr char kFramePrefix[] = "Frame";
inline constexpr char kDirectoryListPrefix[] = "Dir";
inline constexpr char kDriveListPrefix[] = "Drive";
inline constexpr char kPathPrefix[] = "Path";
inline constexpr char kBrowsePrefix[] = "Browse";
inline constexpr char kFrame1[] = "Frame1";
inline constexpr char kFrame2[] = "Frame2";
inline constexpr char kDir1[] = "Dir1";
inline constexpr char kDir2[] = "Dir2";
inline constexpr char kDrive1[] = "Drive1";
inline constexpr char kDrive2[] = "Drive2";
inline constexpr char kPath1[] = "Path1";
inline constexpr char kPath2[] = "Path2";
inline constexpr char kBrowse1[] = "Browse1";
inline constexpr char kBrowse2[] = "Browse2";
}  // namespace selection

// frmAbout.
namespace about {
inline constexpr char kWindow[] = "frmAbout";
inline constexpr char kIcon[] = "picIcon";
inline constexpr char kTitle[] = "lblTitle";
inline constexpr char kVersion[] = "lblVersion";
inline constexpr char kAuthor[] = "lblAuthor";
inline constexpr char kLicence[] = "lblLicence";
inline constexpr char kDescriptionFrame[] = "Frame1";
inline constexpr char kDescription[] = "Text1";
inline constexpr char kOK[] = "cmdOK";
inline constexpr char kContactButton[] = "Command1";
}  // namespace about

// frmContact.
namespace contact {
inline constexpr char kWindow[] = "frmContact";
inline constexpr char kPicture[] = "Picture1";
inline constexpr char kInvitation[] = "Label1";
inline constexpr char kAddress[] = "Label2";
inline constexpr char kOK[] = "Command1";
}  // namespace contact

// The dialog of Run > Exclusions...
namespace exclusions {
inline constexpr char kWindow[] = "ExclusionsDialog";
inline constexpr char kPatterns[] = "Patterns";
}  // namespace exclusions

}  // namespace objectnames
