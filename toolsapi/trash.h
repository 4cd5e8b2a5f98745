#pragma once
// The recycle bin: the freedesktop.org Trash specification. A file goes to the
// home trash ($XDG_DATA_HOME/Trash) when it lives on the same filesystem, else
// to the trash at the top of its own filesystem: $topdir/.Trash/$uid when
// $topdir/.Trash is a real folder with the sticky bit, else $topdir/.Trash-$uid.
// Files are only ever renamed, never copied: when no trash on the file's own
// filesystem can be used, the file stays where it is and the result is false.

#include <string>
#include <string_view>
#include <sys/types.h>

// Moves a file, folder or symbolic link (the link, not its target) to the trash.
bool MoveToBin(const std::string& file);

// The trash folder to use at the top of a filesystem, created when needed;
// empty when none can be used.
std::string TopdirTrashFor(const std::string& topdir, uid_t uid);

// A path escaped for the Path= key of a .trashinfo file (RFC 2396; "/" stays).
std::string EscapeTrashPath(std::string_view path);
