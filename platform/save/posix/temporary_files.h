// The temporary files a save makes beside the file it replaces, on this
// machine: their names, and what killed saves left of them.
#pragma once

#include <sys/types.h>

#include <string>

// The user's own temporary name beside the file, the same for each save.
std::string usersBesideName(const std::string& base, uid_t user);
// A new name beside the file, no one else's and not to be guessed: for
// when the user's own is taken.
std::string newBesideName(const std::string& base);

// Marks a temporary file as a running save's, for as long as it is open:
// a file under the user's own name that is not marked was left by a save
// that was killed.
void markRunning(int file);

// Removes what a killed save of the user's left under the user's own name:
// the user's regular file with no other link, and no running save's. One
// look-up, whatever the directory holds; true where it was removed.
bool clearUsersName(int directory, const std::string& base, uid_t user);

// Looks through the whole directory for what this user's saves, killed on
// this machine, left under random names, and removes it; anyone else's
// files are left alone. Only needed where the user's own name was taken.
void removeLeftovers(int directory, const std::string& base, uid_t user);

// A name of the save's own taken away; one failure is tried again, so that
// a passing fault leaves nothing behind. errno stays as it was: the cause
// of the failure this cleans up after.
void removeName(int directory, const std::string& name);
