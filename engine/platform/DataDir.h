#pragma once

// Where the game keeps what it writes for the user, and how its folders are made.

#include <filesystem>

namespace rr {

// $XDG_DATA_HOME, else $HOME/.local/share, else the password database's home
// followed by .local/share. Relative values are ignored, as the XDG base
// directory rules ask. Throws std::runtime_error when no home can be found.
std::filesystem::path userDataHome();

// Creates the folder and every missing parent with mode 0700. Folders that
// already exist are left as they are. Throws std::filesystem::filesystem_error
// naming the folder that could not be made.
void makePrivateDirectories(const std::filesystem::path& dir);

// Flushes a folder's entries (new, renamed files) to disk. Best effort:
// returns false when the folder cannot be opened or synced.
bool syncDirectory(const std::filesystem::path& dir);

}  // namespace rr
