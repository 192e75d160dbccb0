// A version table written by hand: the standard keys in other letter case, one
// key missing, one under another language, and padding between two records.
extern const char otherCaseVersionTable[];
[[gnu::section(".kestrum_version"), gnu::used]] const char otherCaseVersionTable[] =
    "\\STRINGFILEINFO\\040904E4\\COMPANYNAME" "\0" "Upper Case Synths" "\0"
    "\\stringfileinfo\\040904e4\\filedescription" "\0" "lower case description" "\0"
    "\\StringFileInfo\\040904E4\\fILEvERSION" "\0" "2.3.4" "\0"
    "\\StringFileInfo\\040904E4\\InternalName" "\0" "R&D inner" "\0"
    "\0\0\0\0"
    "\\StringFileInfo\\040904E4\\LEGALCOPYRIGHT" "\0" "(c) nobody" "\0"
    "\\StringFileInfo\\040904E4\\legaltrademarks" "\0" "" "\0"
    "\\StringFileInfo\\040904E4\\OriginalFilename" "\0" "fixture.bin" "\0"
    "\\StringFileInfo\\040704E4\\ProductName" "\0" "Deutsch" "\0"
    "\\StringFileInfo\\040904E4\\PRODUCTversion" "\0" "9" "\0";
