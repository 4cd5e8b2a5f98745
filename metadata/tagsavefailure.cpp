/*
 * Turns failure kinds into the German messages shown to the user, through two fixed lookup tables.
 * It also turns a system error number into a kind of save failure.
 */
#include "metadata/tagsavefailure.h"

#include <cerrno>

namespace {

struct TFailureText {
  TTagSaveFailure Failure;
  std::string_view Text;
};

// Each row pairs a kind with its message. TagSaveFailureText searches the rows front to back, and
// a kind without a row gets an empty text.
constexpr TFailureText kTexts[] = {
    {TTagSaveFailure::None, ""},
    {TTagSaveFailure::FileMissing, "Die Datei wurde nicht gefunden."},
    {TTagSaveFailure::NotRegularFile, "Das ist keine gewöhnliche Datei (Ordner, Gerät oder Pipe)."},
    {TTagSaveFailure::ReadOnly, "Die Datei ist schreibgeschützt, und der Schreibschutz lässt sich nicht aufheben."},
    {TTagSaveFailure::Locked, "Die Datei wird gerade von einem anderen Vorgang gespeichert."},
    {TTagSaveFailure::ReadFailed, "Die Datei kann nicht gelesen werden."},
    {TTagSaveFailure::DamagedTag, "Ungültiger ID3v2-Tag."},
    {TTagSaveFailure::DamagedHeader, "Der WMA-Header ist beschädigt oder zu groß."},
    {TTagSaveFailure::TooLargeForTrailer, "Die Datei ist zu groß für einen Tag am Dateiende (über 4 GiB)."},
    {TTagSaveFailure::TooShort, "Die Datei ist zu kurz für ein Musikstück."},
    {TTagSaveFailure::FolderNotWritable,
     "Im Ordner der Datei kann keine neue Datei angelegt werden (keine Schreibrechte)."},
    {TTagSaveFailure::DiskFull, "Der Datenträger ist voll."},
    {TTagSaveFailure::WriteFailed, "Schreibfehler beim Speichern."},
    {TTagSaveFailure::RestoreFailed,
     "Schreibfehler, und der alte Inhalt ließ sich nicht zurückschreiben; die Sicherungskopie neben der Datei "
     "wird beim nächsten Schreiben in diesem Ordner zurückgespielt."},
    {TTagSaveFailure::Internal, "Interner Fehler (zu wenig Speicher)."},
};

struct TReadFailureText {
  TTagReadFailure Failure;
  std::string_view Text;
};

constexpr TReadFailureText kReadTexts[] = {
    {TTagReadFailure::None, ""},
    {TTagReadFailure::OpenFailed, "Die Datei kann nicht geöffnet werden (keine Leserechte oder keine gewöhnliche Datei)."},
    {TTagReadFailure::ReadFailed, "Die Datei kann nicht gelesen werden."},
    {TTagReadFailure::ShortRead, "Die Datei endet vor den Angaben, die ihr Kopf verspricht."},
    {TTagReadFailure::ZeroFrameCount, "Der VBR-Kopf der Datei zählt 0 Rahmen."},
    {TTagReadFailure::ZeroSampleRate, "Die Datei gibt keine Abtastrate an."},
    {TTagReadFailure::Internal, "Interner Fehler (zu wenig Speicher)."},
};

}  // namespace

std::string_view TagReadFailureText(TTagReadFailure failure) {
  // The same linear search over kReadTexts, with an empty text for a kind that has no row.
  for (const auto& t : kReadTexts)
    if (t.Failure == failure) return t.Text;
  return "";
}

std::string_view TagSaveFailureText(TTagSaveFailure failure) {
  for (const auto& t : kTexts)
    if (t.Failure == failure) return t.Text;
  return "";
}

TTagSaveFailure TagSaveFailureOfErrno(int error) {
  // A full disk and a full quota both become DiskFull, the kind that the write seam's injected
  // ENOSPC also ends in.
  switch (error) {
    case ENOSPC:
    case EDQUOT: return TTagSaveFailure::DiskFull;
    // Refused rights and a read-only file system are all reported as a folder without write
    // rights.
    case EACCES:
    case EPERM:
    case EROFS: return TTagSaveFailure::FolderNotWritable;
    case ENOMEM: return TTagSaveFailure::Internal;
    // Any other code, including 0 and EIO, is a plain WriteFailed.
    default: return TTagSaveFailure::WriteFailed;
  }
}
