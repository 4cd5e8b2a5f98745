#pragma once
// The question before a save finds that its file was changed on disk by
// another program since it was loaded. Nothing is lost either way: our state
// goes to a copy beside the file, or it replaces the file and the changed file
// becomes the copy.

#include <string>

#include "toolsapi/messages.h"

inline constexpr const char* kKeepAsCopyButton = "Als Kopie speichern";
inline constexpr const char* kReplaceFileButton = "Datei ersetzen";

enum class TChangedFileChoice { cfKeepAsCopy, cfReplace };

// `what` names the file for the user ("Die Datenbank", "Die PlayList").
// Cancelling keeps the changed file (our state goes to the copy).
TChangedFileChoice AskChangedFile(TMessageFunctions& messages, const std::string& what,
                                  const std::string& file, const std::string& copy);
