#pragma once
// Constants of the length and format check (TMusicDatabase::CheckLengthAndFormat).

// The separate outside player of the check: its socket name, its program and
// how often / how far apart its socket is looked for after starting it.
inline constexpr const char* kLengthCheckPlayerClass = "Melvox-Winamp";
inline constexpr const char* kLengthCheckPlayerProgram = "mpv";
inline constexpr int kLengthCheckFindAttempts = 21;
inline constexpr int kLengthCheckFindIntervalMs = 100;
// Test seam: how often a started check player is looked for (a loaded test
// machine needs longer); 0 brings back kLengthCheckFindAttempts.
void SetLengthCheckFindAttempts(int attempts);

// A length of 0 right after loading is asked again after this pause.
inline constexpr int kLengthCheckReaskMs = 1000;
// The song flag of a checked length ("Korrekte Länge").
inline constexpr unsigned kFlagLengthChecked = 4;

// Files no engine can play are copied into this folder at the root of their
// filesystem (or of the data folder when that root cannot be written).
inline constexpr const char* kBadFilesFolder = "Melvox BadFiles";

inline constexpr const char* kLengthCheckStartFailed = "Fehler beim Starten von Winamp";
inline constexpr const char* kLengthCheckPlayerNotFound = "Kann gestartetes Winamp nicht finden";
inline constexpr const char* kLengthCheckAllCaption = "Überprüfe Länge und Format aller Songs";
inline constexpr const char* kLengthCheckMarkedCaption = "Überprüfe Länge und Format aller markierten Songs";
