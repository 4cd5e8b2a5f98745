#pragma once
// Texts and helpers of the database's song commands: manual length, genre
// adjustment, handing songs to the playlist or the desktop, copying and the
// preparation for burning.

#include <optional>
#include <string>

// A cancelled bulk command tells what it kept.
std::string BulkCancelledText(int treated, int total);

// Manual length.
inline constexpr const char* kLengthCaption = "Länge der Songs manuell setzen";
inline constexpr const char* kLengthPrompt = "Neue Länge (in m:s):";
inline constexpr const char* kLengthProgress = "Setze Länge der Songs";
// "m:s" in seconds: minutes before the ":" and seconds after it, each a whole
// number; the seconds may exceed 59 ("3:75" is 255). Nothing for a text
// without ":", minutes that are not a number or negative, seconds that are not
// a number, or a negative total.
std::optional<int> ParseManualLength(const std::string& text);

// Genre adjustment.
inline constexpr const char* kGenreAllProgress = "Anpassen des Genres aller Songs";
inline constexpr const char* kGenreMarkedProgress = "Anpassen des Genres aller markierter Songs";
inline constexpr const char* kGenreCaption = "In passendes Genre aufnehmen";
// A similar artist gives its genre from this similarity on (CompStr, percent).
inline constexpr double kGenreMinSimilarity = 60;
std::string GenreQuestionText(const std::string& artist, const std::string& found, double similarity);
std::string GenreNotFoundText(const std::string& artist, const std::string& title);

// Handing songs over.
inline constexpr const char* kPlayAllProgress = "Abspielen aller Songs";
inline constexpr const char* kPlayMarkedProgress = "Abspielen aller markierter Songs";
inline constexpr const char* kEnqueueAllProgress = "Hinzufügen aller Songs zur PlayList";
inline constexpr const char* kEnqueueMarkedProgress = "Hinzufügen aller markierter Songs zur PlayList";
inline constexpr const char* kOpenAllProgress = "Ausführen aller Songs";
inline constexpr const char* kOpenMarkedProgress = "Ausführen aller markierter Songs";
inline constexpr const char* kNoSongQueue = "Keine PlayList-Komponente vorhanden.";
std::string OpenFailedText(const std::string& path);

// Copying and burning.
inline constexpr const char* kCopyCaption = "Kopieren der markierten Songs";
inline constexpr const char* kCopyPrompt = "Ziel für die markierten Songs auswählen:";
inline constexpr const char* kBurnCaption = "Bereite Brennen auf CD vor";
inline constexpr const char* kBurnPrompt = "Ordner für die zu brennenden Dateien auswählen:";
// The playlist of the copied files, written into the burn folder.
inline constexpr const char* kBurnListName = "Brennliste.m3u";
std::string OverwriteQuestionText(const std::string& name);
std::string CopyFailedText(const std::string& source, const std::string& target);
std::string AlreadyOnCDText(const std::string& name);
