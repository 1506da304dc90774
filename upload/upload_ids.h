#pragma once
// Resource ids of TVUPLD: dialog 400 and its controls, the help table and
// the help panel.

namespace upload {

inline constexpr int DLG_UPLOAD = 400;
inline constexpr int ID_UPLOAD_STATUS = 310;
inline constexpr int ID_UPLOAD_SESSIONS = 320;
inline constexpr int ID_UPLOAD_FIRST_SESSION = 321; // "- A" ... "- F": 321 to 326
inline constexpr int ID_UPLOAD_SPEC_LABEL = 361;
inline constexpr int ID_UPLOAD_SPEC = 360;
inline constexpr int ID_UPLOAD_LIST_LABEL = 256;
inline constexpr int ID_UPLOAD_LIST = 330;
inline constexpr int ID_UPLOAD_LIST_BUTTON = 350;
inline constexpr int ID_UPLOAD_VIEW = 351;
inline constexpr int ID_UPLOAD_SEND = 352;
inline constexpr int ID_UPLOAD_ERASE = 353;
inline constexpr int ID_UPLOAD_CANCEL = 354;
inline constexpr int ID_UPLOAD_HELP = 1998;

inline constexpr int kUploadIcon = 301;
inline constexpr int kUploadHelpTable = 1999;
inline constexpr int HELP_UPLOAD = 2043;

} // namespace upload
